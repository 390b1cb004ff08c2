// Extraction's first pass: the archive's payload is decompressed step by step
// into a spool (an uncompressed archive is its own payload),
// and its entries are counted and checked on the way, so nothing is written
// below the target before the whole archive is known to be sound, and memory
// stays the same whatever the archive's size.
#pragma once

#include <cstdint>
#include <string>

#include "radiv.h"
#include "support/radiv/payload_spool_store.h"

namespace korvane::radiv {

struct SpooledPayload {
  SpoolStore store;
  int32_t entries = 0;
};

// Reports "Extracting archive" (10), and for a compressed archive
// "Uncompressing archive" and "Decompressing archive" (25), then "Preparing
// files" (50), with the reader's messages on failure.
bool spool_payload(const char *path, bool compressed, radiv_status_t status, SpooledPayload &out,
                   std::string &msg);

}  // namespace korvane::radiv
