#include "loopback.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace loopback {
namespace {

#ifdef _WIN32
// Winsock wants its start-up once per process before any socket call.
void start_sockets() {
    // The static is initialised once, on first call, even with several threads.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
using socklen_t = int;
constexpr int kNoSignal = 0;
#else
void start_sockets() {}
// A send to a peer that has closed then returns an error instead of raising SIGPIPE, which would
// end the test process.
constexpr int kNoSignal = MSG_NOSIGNAL;
#endif

// A socket bound to 127.0.0.1 and a port the system chose; port 0 and an
// invalid socket when any step failed.
Socket bound_socket(int& port) {
    start_sockets();
    // Cleared first so every failing return leaves it 0.
    port = 0;
    const Socket fd = socket(AF_INET, SOCK_STREAM, 0);
    if (!valid(fd)) return fd;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0 from value-initialisation, so bind takes any free port and getsockname
    // reports which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close_socket(fd);
        return static_cast<Socket>(-1);
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

Socket listen_on_free_port(int& port) {
    const Socket fd = bound_socket(port);
    if (valid(fd) && listen(fd, 8) != 0) {
        close_socket(fd);
        port = 0;
        return static_cast<Socket>(-1);
    }
    return fd;
}

int closed_port() {
    int port = 0;
    // Bound but never listening, then closed: connects to it are refused unless another socket
    // takes the port meanwhile.
    close_socket(bound_socket(port));
    return port;
}

Socket accept_one(Socket listener, int seconds) {
    const Socket fd = accept(listener, nullptr, nullptr);
    if (!valid(fd)) return fd;
#ifdef _WIN32
    const DWORD timeout = static_cast<DWORD>(seconds) * 1000;
#else
    // Winsock takes milliseconds (5 gives 5000), POSIX a timeval.
    const timeval timeout{seconds, 0};
#endif
    // Once set, a recv that waits longer fails, and receive_exactly reports false.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    return fd;
}

bool valid(Socket socket) {
    return socket != static_cast<Socket>(-1);
}

void stop(Socket listener) {
#ifdef _WIN32
    closesocket(listener);  // Winsock's accept does not end on shutdown
#else
    // The descriptor stays open, so the caller can join the serving thread before closing it.
    shutdown(listener, SHUT_RDWR);
#endif
}

void close_socket(Socket socket) {
#ifdef _WIN32
    closesocket(socket);
#else
    close(socket);
#endif
}

bool receive_exactly(Socket socket, char* buffer, std::size_t length) {
    while (length > 0) {
        // recv may return fewer bytes than asked, so the loop advances; 0 means the peer closed
        // and a negative value means an error or timeout.
        const auto got = recv(socket, buffer, static_cast<int>(length), 0);
        if (got <= 0) return false;
        buffer += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

void send_all(Socket socket, const std::string& bytes) {
    send(socket, bytes.data(), static_cast<int>(bytes.size()), kNoSignal);
}

}  // namespace loopback
