// The status bar of a list or release query: opened once, destroyed on every
// path that opened it; while the query waits on the network it names what
// it waits for at the percentage last shown.
#pragma once

#include "i_gui.h"
#include "installer/account/wait_status.h"

namespace korvane::account {

class QueryStatusBar {
 public:
  QueryStatusBar(const char *text, int percent) : waiting_(percent) { i_init_statusbar(text, percent); }
  ~QueryStatusBar() { i_destroy_statusbar(); }
  QueryStatusBar(const QueryStatusBar &) = delete;
  QueryStatusBar &operator=(const QueryStatusBar &) = delete;
  void show(const char *text, int percent) {
    waiting_.at(percent);
    i_update_statusbar(text, percent);
  }

 private:
  WaitStatus waiting_;
};

}  // namespace korvane::account
