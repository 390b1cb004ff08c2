// What the three combined operations share.
#pragma once

#include <string>

#include "i_license_list.h"

namespace korvane::ops {

// Where archives come from, handed on to the downloads unchanged.
struct Source {
  int online;
  const char *user;
  const char *password;
  const char *offline_dir;
};

// Gets the archive pair of row `index` at `version`; the archive's path.
bool fetch_archive(const Source &source, i_license_list *rows, int index, const int version[3],
                   std::string &archive, std::string &message);

// Adds the row's display name and dependencies to its package record; a
// failure is not the operation's.
void append_row_data(const i_license_list &row);

}  // namespace korvane::ops
