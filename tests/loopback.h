// TCP on 127.0.0.1 for the tests' own peers (a silent listener, a hostile
// server), the same on POSIX sockets and Winsock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace loopback {

#ifdef _WIN32
using Socket = std::uintptr_t;  // SOCKET
#else
using Socket = int;
#endif

// A socket listening on 127.0.0.1 and a port the system chose; `port` gets
// it, or 0 when the socket could not be made.
Socket listen_on_free_port(int& port);
// A loopback port with nothing listening: bound a moment ago, now released;
// 0 when none could be bound.
int closed_port();
// The next connection, with reads that give up after `seconds`; or -1 cast
// to Socket once the listener was shut down.
Socket accept_one(Socket listener, int seconds);
bool valid(Socket socket);
// Ends an accept waiting on the listener.
void stop(Socket listener);
void close_socket(Socket socket);

bool receive_exactly(Socket socket, char* buffer, std::size_t length);
void send_all(Socket socket, const std::string& bytes);

}  // namespace loopback
