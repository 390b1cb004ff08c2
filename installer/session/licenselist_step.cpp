// The product-list step: fetch, store the account, offer the installer's own
// update and the first installation, show.
#include <cstdio>
#include <string>

#include "i_actions.h"
#include "i_globals.h"
#include "i_gui.h"
#include "i_installer_db.h"
#include "installer/session/session.h"
#include "installer/session/session_steps.h"
#include "installer_archives.h"
#include "installer_combined.h"
#include "installer_common.h"

namespace korvane::session {
namespace {

void show_main_window(const ListLease &list) {
  if (global_gui && global_gui->main_window) global_gui->main_window(list->rows(), list->count());
}

// The run goes back to the window that leads to the list. From the offline-directory step it
// returns there, and from the licenses or login step it goes to the login. From any other step
// only the message is shown and the step stays as it was.
void fetch_failed(const std::string &message, int from_step) {
  i_message_box(("Failed to retrieve license list: " + message).c_str());
  Session &s = current();
  if (from_step == I_GUI_STEP_HAVEDISK) {
    s.set_step(I_GUI_STEP_HAVEDISK);
    if (global_gui && global_gui->havedisk_window) global_gui->havedisk_window();
  } else if (from_step == I_GUI_STEP_LICENSES || from_step == I_GUI_STEP_LOGIN) {
    s.set_step(I_GUI_STEP_LOGIN);
    if (global_gui && global_gui->login_window) global_gui->login_window();
  }
}

// 1 carry on, 0 the run must end.
int offer_self_update(const ListLease &list) {
  // This is the index of an installed installer row with a newer release, or negative when there
  // is none.
  const int index = i_installer_checkforselfupdate(list->rows(), list->count());
  if (index < 0) return 1;
  i_debuglog("update available for installer\r\n");
  if (!i_yesno_box("An update to this installer is available. You must\r\nupgrade this installer "
                   "before continuing.",
                   "Continue", "Exit")) {
    i_debuglog("update was available, but user chose not to update\r\n");
    return 0;
  }
  const i_globals_t *g = i_global();
  // The installer is always upgraded to its newest release, never to a beta.
  const int *to = list->rows()[index].max_release;
  char err[255] = "";
  if (i_combined_upgrade_package(g->source == I_SOURCE_INTERNET, g->username, g->password,
                                 g->offline_dir, list->rows(), index, to[0], to[1], to[2], err,
                                 sizeof err)) {
    // Even a successful upgrade ends the run, because the new installer must be started afresh.
    i_message_box("Success!\r\nYou must restart this program before continuing");
    return 0;
  }
  i_message_box(("upgrade package failed: " + std::string(err) +
                 " (perhaps try reinstall of current version before upgrading)\r\n")
                    .c_str());
  // After a failed upgrade, the old installer goes on to show the list.
  return 1;
}

bool any_row_for_this_platform(const ListLease &list) {
  for (int i = 0; i < list->count(); ++i)
    if (i_validate_opsys(list->rows(), i)) return true;
  return false;
}

}  // namespace

// Each pass fetches the list, stores it and makes the offers. Only a completed initial
// installation starts another pass, so that the list shows the new install states.
int licenselist_step(int from_step) {
  Session &s = current();
  // The first installation is offered once per step: a failed one would
  // otherwise be offered again at once, without end when -y answers it.
  bool initial_offered = false;
  for (;;) {
    // The old list is dropped and the exported globals read null and 0 while the fetch runs. Outer
    // calls that hold a lease keep their rows.
    s.replace_list(nullptr, 0);
    // With false, only a NULL user name or password is read from installer.xml, and the result is
    // ignored: the fetch reports any problem.
    load_saved_credentials(false);
    i_globals_t *g = i_global();
    const int online = g->source == I_SOURCE_INTERNET;
    char err[255] = "";
    int count = 0;
    i_license_list *rows = i_combined_getlicenses(online, g->username, g->password,
                                                  g->offline_dir, &count, err, sizeof err);
    if (!rows) {
      fetch_failed(err, from_step);
      return 1;
    }
    s.replace_list(rows, count);
    const ListLease list = s.list();
    // Credentials are stored only for an online source, and a failure is only logged.
    if (online && !i_installer_updatecredentials(g->username, g->password, err, sizeof err))
      i_debuglog("%s(): unable to update credentials: %s\r\n", kGuiSource, err);
    if (!offer_self_update(list)) return 0;
    if (!initial_offered) {
      initial_offered = true;
      // The second pass skips this offer through initial_offered, so it cannot repeat itself.
      if (i_installer_checkforinitialpackage(list->rows(), list->count(), online, g->username,
                                             g->password, g->offline_dir))
        continue;
    }
    if (!any_row_for_this_platform(list)) {
      char note[128];
      std::snprintf(note, sizeof note, "No licenses which match your current OS (%s-%s) were found",
                    "MacOSX", "ppc");
      // The note is shown at quiet level 1, and the list is shown all the same.
      i_message_box_quiet(1, note);
    }
    show_main_window(list);
    return 1;
  }
}

}  // namespace korvane::session

// The argument is ignored; the current step tells where a failed fetch goes back to.
extern "C" int i_gui_licenselist(int) {
  return korvane::session::licenselist_step(korvane::session::current().step());
}
