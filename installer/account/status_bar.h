// The status bar of a list or release query: opened once, destroyed on every
// path that opened it.
#pragma once

#include "i_gui.h"

namespace korvane::account {

class QueryStatusBar {
 public:
  QueryStatusBar(const char *text, int percent) { i_init_statusbar(text, percent); }
  ~QueryStatusBar() { i_destroy_statusbar(); }
  QueryStatusBar(const QueryStatusBar &) = delete;
  QueryStatusBar &operator=(const QueryStatusBar &) = delete;
  void show(const char *text, int percent) { i_update_statusbar(text, percent); }
};

}  // namespace korvane::account
