// The runtime through which the connection path uses the support library's
// proxy layer and HTTP message object: K_malloc blocks, the library's own
// formatter and its socket read, generated texts grown in zeroed 1024-byte
// steps, and a resolver that empties the caller's message buffer first.
#pragma once

#include "support/http/c_runtime.h"

namespace korvane::client {

const CRuntime &client_runtime();

}  // namespace korvane::client
