// A connection record wired to one end of a socket pair, so that tests write
// and read the exact bytes the payment server would see.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "korvane_client.h"

struct SocketPairConn {
  K_CONN conn = nullptr;
  int server = -1;

  SocketPairConn() {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    K_InitConn(&conn);
    K_SetIP(&conn, "127.0.0.1", 9);
    conn->fd = sv[0];
    conn->connected = 1;
    server = sv[1];
  }
  ~SocketPairConn() {
    if (conn) K_DestroyConn(&conn);
    if (server >= 0) close(server);
  }
  // Everything the client has written so far.
  std::string sent() {
    K_Monitor(&conn);
    std::string out;
    char buf[4096];
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(server, &set);
      timeval tv{0, 20000};
      if (select(server + 1, &set, nullptr, nullptr, &tv) <= 0) break;
      ssize_t n = read(server, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void reply(const std::string &bytes) {
    (void)!write(server, bytes.data(), bytes.size());
    K_Monitor_ex(&conn, 20000);
  }
  unsigned long sent_trans() {
    unsigned long t = K_TransNew(&conn);
    K_TransSend(&conn, t);
    return t;
  }
};

inline std::string frame(unsigned long long id, const std::string &body) {
  return "\x02" + std::to_string(id) + "\x1c" + body + "\x03";
}
