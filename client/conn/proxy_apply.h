// The run's proxy settings onto one connection's own proxy record.
#pragma once

#include "korvane_client.h"
#include "support/net/proxy_settings.h"

namespace korvane::client {

// What K_SetProxyHost, K_SetProxyUser and K_SetProxyLocalNets would set for
// the same settings; false for a NULL connection or a proxy without host or port.
bool apply_proxy(K_CONN *conn, const net::ProxySettings &settings);

}  // namespace korvane::client
