// The stored proxy settings applied to an account-server connection.
#include "client/conn/proxy_apply.h"
#include "i_globals.h"
#include "installer_account.h"
#include "support/net/proxy_settings.h"

extern "C" void i_setup_proxy(K_CONN *conn) {
  // Nothing to report: a proxy that cannot be set leaves the connection direct.
  korvane::client::apply_proxy(conn, korvane::net::ProxySettings::from_globals(*i_global()));
}
