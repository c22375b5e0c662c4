// The connection's socket, as far as the bridge touches it: the one place
// that knows POSIX from Winsock.
#pragma once

#include <mysql.h>

namespace sabrel {

// The server has closed the connection, or sent something nobody asked for
// (its last words before closing): nothing may be sent on it. False for a
// socket that is not there.
bool socket_closed(my_socket socket);

// A path that stops carrying packets ends the connection within seconds, as
// a closed one does, instead of after the operating system's minutes or
// hours: keepalive probes after 10 s of silence, and no more than 15 s for
// data that the server's side does not acknowledge. A statement that runs
// long on a live server is never cut: its server acknowledges the probes.
void bound_silence(my_socket socket);

}  // namespace sabrel
