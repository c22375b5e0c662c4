/*
 * Checks whether a connection's socket has been closed by the other side, and sets how long a
 * silent connection may last, with one version for Windows and one for POSIX. socket_closed waits
 * for nothing: any readiness it sees counts as closed. bound_silence turns on keepalive probes and
 * limits how long sent data may go unacknowledged. An invalid socket is never reported closed and
 * gets no options.
 */
#include "socket.h"

#ifdef _WIN32
#include <winsock2.h>  // before the headers that build on it

#include <mstcpip.h>
#include <ws2tcpip.h>
#ifndef TCP_MAXRT
#define TCP_MAXRT 5  // ws2ipdef.h of newer SDKs: seconds of retransmission before giving up
#endif
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace sabrel {
namespace {

// On POSIX with every option present, a silent peer is dropped after 10 s idle plus 3 unanswered
// probes 5 s apart, about 25 s.
constexpr int kIdleSeconds = 10;
constexpr int kProbeIntervalSeconds = 5;
constexpr int kProbes = 3;
constexpr int kUnacknowledgedSeconds = 15;

#ifdef _WIN32
bool valid(my_socket socket) {
    return socket != INVALID_SOCKET;
}
#else
bool valid(my_socket socket) {
    return socket >= 0;
}
#endif

}  // namespace

#ifdef _WIN32

bool socket_closed(my_socket socket) {
    if (!valid(socket)) return false;
    // select, as the client library itself uses here: WSAPoll misses failed
    // connections on some Windows versions.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval now = {0, 0};
    // The zero timeout makes select return at once; a closed connection, an error or data waiting
    // all make the socket readable.
    return select(0, &readable, nullptr, nullptr, &now) > 0 && FD_ISSET(socket, &readable);
}

void bound_silence(my_socket socket) {
    if (!valid(socket)) return;
    const BOOL on = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    // The fields are on, idle time and interval, both in milliseconds; Windows keeps its own probe
    // count.
    tcp_keepalive keepalive = {1, kIdleSeconds * 1000, kProbeIntervalSeconds * 1000};
    DWORD returned = 0;
    WSAIoctl(socket, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned,
             nullptr, nullptr);
    const DWORD max_retransmission = kUnacknowledgedSeconds;
    setsockopt(socket, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char*>(&max_retransmission),
               sizeof max_retransmission);
}

#else

bool socket_closed(my_socket socket) {
    if (!valid(socket)) return false;
    pollfd entry = {socket, POLLIN | POLLPRI, 0};
    // POLLHUP and POLLERR are reported without being asked for, so revents is tested for them too.
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLPRI | POLLHUP | POLLERR));
}

void bound_silence(my_socket socket) {
    if (!valid(socket)) return;
    // A Unix socket refuses the TCP options; it needs none of them.
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
    // Return values are ignored, so a refused option keeps the system default.
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &kIdleSeconds, sizeof kIdleSeconds);
#endif
#ifdef TCP_KEEPINTVL
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &kProbeIntervalSeconds,
               sizeof kProbeIntervalSeconds);
#endif
#ifdef TCP_KEEPCNT
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &kProbes, sizeof kProbes);
#endif
#ifdef TCP_USER_TIMEOUT
    // This option takes milliseconds, so 15 s becomes 15000.
    const unsigned int milliseconds = kUnacknowledgedSeconds * 1000;
    setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds, sizeof milliseconds);
#endif
}

#endif

}  // namespace sabrel
