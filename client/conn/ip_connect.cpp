// The TCP socket of a connection: through the proxy, or direct with a time limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client/conn/client_runtime.h"
#include "client/conn/conn_internal.h"
#include "support/proxy/proxy_layer.h"

using namespace korvane::client;
namespace proxy = korvane::proxy;

extern "C" int K_ip_connect(K_CONN *conn) {
  _K_CONN *c = record(conn);
  if (!c) return -1;
  const korvane::CRuntime &rt = client_runtime();
  char err[255] = "";
  if (proxy::tunnel_check(&c->proxy, c->host, c->port)) {
    int fd = proxy::tunnel_connect(&c->proxy, c->host, c->port, err, sizeof err, rt);
    if (fd < 0) set_error(c, "Proxy Connect Failed: %s", err);
    return fd;
  }
  in_addr address{};
  void *resolved = nullptr;
  int n = proxy::ghbn(c->host, &resolved, err, sizeof err, rt);
  if (n >= static_cast<int>(sizeof address)) {
    std::memcpy(&address, resolved, sizeof address);
  } else if (!strcasecmp(c->host, "localhost")) {
    address.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    K_free(resolved);
    set_error(c, "DNS Lookup Failed: %s", "");
    return -1;
  }
  K_free(resolved);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    set_error(c, "socket() failed, could not get fd: %s", std::strerror(errno));
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(c->port);
  to.sin_addr = address;
  if (!proxy::connect_nonblock(fd, reinterpret_cast<sockaddr *>(&to), sizeof to, c->max_conn_time, err, sizeof err,
                               rt)) {
    close(fd);
    set_error(c, "IP Connection failed: %s", err);
    return -1;
  }
  return fd;
}
