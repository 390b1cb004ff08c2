// Attaching a response body to its transaction.
#pragma once

#include "korvane_client.h"

namespace korvane::client {

// True when the body is key/value text: '=' first, or at positions 1 to 25
// before any line break.
bool is_key_value_body(const char *body);

// Stores `body` (NUL-terminated, split in place when key/value text).
void store_response(_K_TRANS *t, char *body);

}  // namespace korvane::client
