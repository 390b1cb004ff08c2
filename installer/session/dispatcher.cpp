// The action dispatcher: wizard steps, package actions, the command line.
#include <string>

#include "i_actions.h"
#include "i_globals.h"
#include "i_gui.h"
#include "installer/flows/flows.h"
#include "installer/session/failure_line.h"
#include "installer/session/session.h"
#include "installer/session/session_steps.h"
#include "installer_common.h"
#include "platform/installer_product.h"

namespace korvane::session {
namespace {

void show(Session &s, int step, int (*i_gui_functions::*slot)()) {
  s.set_step(step);
  if (global_gui && global_gui->*slot) (global_gui->*slot)();
}

// Ends the run when the list cannot be shown any more.
void refresh_list(int from_step) {
  if (!licenselist_step(from_step)) K_cleanup_automated(0);
}

// The command-line action's result is the run's exit status: kept for main
// (and for action 0) when the action ran after a window.
int run_global_action(Session &s) {
  s.failure_reason.clear();
  const int result = global_action();
  s.globalaction_result = result;
  if (result != 0)
    print_failure_line(s.failure_reason.empty() ? "the action was cancelled" : s.failure_reason);
  return result;
}

int next(Session &s) {
  switch (s.step()) {
    case I_GUI_STEP_WELCOME:
    case I_GUI_STEP_ADVANCED:
      show(s, I_GUI_STEP_LOGIN, &i_gui_functions::login_window);
      return I_GUI_CONTINUE;
    case I_GUI_STEP_LOGIN:
    case I_GUI_STEP_HAVEDISK:
      load_proxy_settings();
      if (i_global()->action != I_ACTION_NONE) return run_global_action(s);
      {
        const int from = s.step();
        s.set_step(I_GUI_STEP_LICENSES);
        refresh_list(from);
      }
      return I_GUI_CONTINUE;
    default:
      return I_GUI_CONTINUE;
  }
}

int back(Session &s) {
  switch (s.step()) {
    case I_GUI_STEP_LICENSES:
    case I_GUI_STEP_HAVEDISK:
    case I_GUI_STEP_ADVANCED:
      show(s, I_GUI_STEP_LOGIN, &i_gui_functions::login_window);
      break;
    case I_GUI_STEP_LOGIN:
      show(s, I_GUI_STEP_WELCOME, &i_gui_functions::welcome_window);
      break;
    default:
      break;
  }
  return I_GUI_CONTINUE;
}

// Actions 5 to 8 on a row of the list as last shown. The list is held for
// the whole action: a window that re-enters the dispatcher may rebuild it,
// and this call must not read rows that were freed under it.
int package_action(Session &s, int action, int row) {
  const ListLease list = s.list();
  if (!flows::row_in_list(list, row)) return I_GUI_CONTINUE;
  int answer = 0;
  switch (action) {
    case I_GUI_ACTION_INSTALL:
      flows::install(list, row);
      break;
    case I_GUI_ACTION_UNINSTALL:
      answer = flows::uninstall(list, row);
      break;
    case I_GUI_ACTION_UPGRADE:
      answer = flows::upgrade(list, row);
      break;
    case I_GUI_ACTION_REINSTALL:
      flows::reinstall(list, row);
      break;
  }
  if ((action == I_GUI_ACTION_UNINSTALL || action == I_GUI_ACTION_UPGRADE) && answer == 1 &&
      is_installer_product(list->rows()[row].product))
    flows::restart_after_installer_change();
  refresh_list(s.step());
  return I_GUI_CONTINUE;
}

}  // namespace

int dispatch(int action, int row) {
  Session &s = current();
  switch (action) {
    case I_GUI_ACTION_EXIT:
      K_cleanup_automated(exit_status());
    case I_GUI_ACTION_HAVEDISK:
      show(s, I_GUI_STEP_HAVEDISK, &i_gui_functions::havedisk_window);
      return I_GUI_CONTINUE;
    case I_GUI_ACTION_ADVANCED:
      show(s, I_GUI_STEP_ADVANCED, &i_gui_functions::advanced_window);
      return I_GUI_CONTINUE;
    case I_GUI_ACTION_NEXT:
      return next(s);
    case I_GUI_ACTION_BACK:
      return back(s);
    case I_GUI_ACTION_INSTALL:
    case I_GUI_ACTION_UNINSTALL:
    case I_GUI_ACTION_UPGRADE:
    case I_GUI_ACTION_REINSTALL:
      return package_action(s, action, row);
    case I_GUI_ACTION_GLOBAL:
      // A run that goes straight to its action connects as an interactive
      // one would, through the stored proxy settings.
      load_proxy_settings();
      K_cleanup_automated(run_global_action(s));
    default:
      return I_GUI_CONTINUE;
  }
}

}  // namespace korvane::session

extern "C" int i_gui_process_action(int action, int row) {
  return korvane::session::dispatch(action, row);
}
