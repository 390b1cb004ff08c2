// The TCP socket of a connection: through the proxy, or direct with a time limit.
#include "client/conn/client_runtime.h"
#include "client/conn/conn_internal.h"
#include "support/net/route.h"

using namespace korvane::client;
namespace net = korvane::net;

extern "C" int K_ip_connect(K_CONN *conn) {
  _K_CONN *c = record(conn);
  if (!c) return -1;
  net::Failure failure;
  // Opens the socket through the connection's proxy record or directly, with max_conn_time as the
  // limit. Each failure stage puts its own prefix ahead of the detail text in the error.
  korvane::UniqueFd fd = net::open_route(&c->proxy, c->host, c->port, c->max_conn_time, client_runtime(), failure);
  switch (failure.stage) {
    case net::Failure::Stage::none:
      break;
    case net::Failure::Stage::tunnel:
      set_error(c, "Proxy Connect Failed: %s", failure.text.c_str());
      break;
    case net::Failure::Stage::resolve:
      set_error(c, "DNS Lookup Failed: %s", failure.text.c_str());
      break;
    case net::Failure::Stage::socket:
      set_error(c, "socket() failed, could not get fd: %s", failure.text.c_str());
      break;
    case net::Failure::Stage::connect:
      set_error(c, "IP Connection failed: %s", failure.text.c_str());
      break;
  }
  // The descriptor passes to the caller. K_Connect stores it in c->fd and treats -1 as failure.
  return fd.release();
}
