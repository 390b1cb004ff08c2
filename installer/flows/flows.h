// The package-action flows on a product list the caller holds.
#pragma once

#include <string>

#include "i_license_list.h"
#include "installer/session/session.h"

namespace korvane::flows {

using korvane::session::ListLease;

// Versions: valid when no part is negative and not all are 0.
bool valid_version(const int v[3]);
// <0, 0, >0 comparing major, then minor, then release.
int compare_versions(const int a[3], const int b[3]);

// The name a row is shown by: display name, else product, else "".
std::string shown_name(const i_license_list &row);

// Asks a confirmation question; from quiet level 1 on the answer is yes
// without asking, so an unattended run never waits for a person.
bool confirmed(const std::string &question);

// The globals the flows hand on to the combined operations.
struct Account {
  int online;
  const char *user;
  const char *password;
  const char *offline_dir;
};
Account account();

// A flow that fails shows `text` (with i_message_box, or at `quiet_level`
// when it is not 0) and keeps it as the reason of the command-line action;
// answers -1.
int failed(const std::string &text, int quiet_level = 0);

// The reason the release query gave, or where to look when it gave none (the
// package operations fill in their own).
std::string reason_or_log(const char *reason);

// Refuses (with a message) a row index that is not in the list.
bool row_in_list(const ListLease &list, int row);

// 1 done, 0 declined or cancelled, -1 refused or failed.
int install(const ListLease &list, int row);
int upgrade(const ListLease &list, int row);
int uninstall(const ListLease &list, int row);
int reinstall(const ListLease &list, int row);
int choose_version(i_license_list *rows, int count, int row, int version[3]);

// "A change has been made to this product..." and the end of the run.
[[noreturn]] void restart_after_installer_change();

}  // namespace korvane::flows
