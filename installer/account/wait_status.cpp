#include "installer/account/wait_status.h"

#include <string>

#include "i_gui.h"

namespace korvane::account {

namespace {

// Per thread, as the idle hook that shows it is.
thread_local int shown_percent = 0;

void show_wait(const char *awaited) {
  const std::string text = std::string("Waiting for the account server (") + awaited + ")...";
  i_update_statusbar(text.c_str(), shown_percent);
}

}  // namespace

WaitStatus::WaitStatus(int percent) : outer_percent_(shown_percent), hook_(show_wait) { shown_percent = percent; }

WaitStatus::~WaitStatus() { shown_percent = outer_percent_; }

void WaitStatus::at(int percent) { shown_percent = percent; }

}  // namespace korvane::account
