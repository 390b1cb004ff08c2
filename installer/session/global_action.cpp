// The action the command line asked for, run without the product window.
#include <string>

#include "i_actions.h"
#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer/session/session.h"
#include "installer/session/session_steps.h"
#include "installer_archives.h"
#include "installer_common.h"

namespace korvane::session {
namespace {

// Every message of the command-line action is an error at level 2; the
// action then failed.
int fail(const std::string &message) {
  i_message_box_quiet(2, message.c_str());
  note_failure(message);
  return 1;
}

// A flow answers 1 on success, which becomes exit status 0; every other answer, such as 0 or -1,
// becomes 1.
int flow_result(int answer) { return answer == 1 ? 0 : 1; }

}  // namespace

// The product list is fetched and handed to the session, a row is resolved from the license id or
// the product name, and the matching flow runs on it. The result is 0 when the action succeeded
// and 1 otherwise.
int global_action() {
  Session &s = current();
  i_globals_t *g = i_global();
  char err[255] = "";
  int count = 0;
  i_license_list *rows = nullptr;
  if (g->action == I_ACTION_UNINSTALL) {
    // Uninstalling needs only the installed licenses, so this branch loads no credentials.
    rows = i_combined_getinstalledlicenses(&count, err, sizeof err);
    if (!rows) return fail("Failed to retrive installed license list: " + std::string(err));
  } else {
    // With true, an empty user name or password counts as missing and is read from installer.xml;
    // false here means only that the reading failed.
    if (!load_saved_credentials(true)) return fail("Unable to retrieve stored credentials");
    rows = i_combined_getlicenses(g->source == I_SOURCE_INTERNET, g->username, g->password,
                                  g->offline_dir, &count, err, sizeof err);
    if (!rows) return fail("Failed to retrive license list: " + std::string(err));
  }
  // The session takes ownership of the rows. The lease below keeps them alive even if a flow
  // re-enters the dispatcher and replaces the list.
  s.replace_list(rows, count);
  const ListLease list = s.list();

  int row = -1;
  // The license id wins when both are given, and id 0 means none was given. With neither, the row
  // stays -1, which only the initial-package action accepts.
  if (g->license_id != 0 || g->product) {
    row = g->license_id != 0 ? i_resolve_num(list->rows(), list->count(), g->license_id)
                             : i_resolve_product(list->rows(), list->count(), g->product);
    if (row < 0) return fail("Unable to find match for requested license/product");
    if (!i_validate_opsys(list->rows(), row)) return fail("License requested does not match your OS");
  }
  switch (g->action) {
    case I_ACTION_INSTALL:
      if (row < 0) return fail("License not found to be installed");
      return flow_result(flows::install(list, row));
    case I_ACTION_UNINSTALL:
      if (row < 0) return fail("License not found to be uninstalled");
      // An install_state of 0 means the product is not installed.
      if (list->rows()[row].install_state == 0) return fail("License must be installed to uninstall");
      return flow_result(flows::uninstall(list, row));
    case I_ACTION_UPGRADE:
      if (row < 0) return fail("License not found to be upgraded");
      if (list->rows()[row].install_state == 0) return fail("License must be installed to upgrade");
      return flow_result(flows::upgrade(list, row));
    case I_ACTION_INSTALL_PACKAGE:
      // This action ignores the resolved row and works on the whole list. Any nonzero answer from
      // the offer counts as done, including when some packages failed to install.
      if (i_installer_checkforinitialpackage(list->rows(), list->count(),
                                             g->source == I_SOURCE_INTERNET, g->username,
                                             g->password, g->offline_dir))
        return 0;
      // No message box is shown here; only the reason is recorded for the standard-error line. The
      // listed causes are the checks made by conditions_met and the declined question.
      note_failure("The initial packages were not installed: another product is installed, a "
                   "product is listed twice or for another platform, all are installed, or the "
                   "question was declined");
      return 1;
    default:
      return fail("This transaction type is not currently supported");
  }
}

}  // namespace korvane::session

// The C entry point that the engine calls.
extern "C" int i_gui_process_globalaction(void) { return korvane::session::global_action(); }
