// The stored proxy settings applied to an account-server connection.
#include "i_globals.h"
#include "installer_account.h"

extern "C" void i_setup_proxy(K_CONN *conn) {
  const i_globals_t *g = i_global();
  if (g->proxy_type == I_PROXY_NONE) return;
  K_SetProxyHost(conn, g->proxy_host, g->proxy_port,
                 g->proxy_type == I_PROXY_SOCKS5 ? "SOCKS5" : "HTTP");
  K_SetProxyUser(conn, g->proxy_username, g->proxy_password);
  K_SetProxyLocalNets(conn, g->proxy_localnets, nullptr, 0);
}
