// The engine's one session and the exported variables that mirror it.
#include "installer/session/session.h"

#include "i_actions.h"
#include "i_globals.h"
#include "installer/session/failure_line.h"
#include "installer_licenses.h"

extern "C" {
// These mirror the session for the C modules; replace_list updates the list pair together.
int i_gui_currentstep = 0;
i_license_list *global_licenses = nullptr;
int global_num_licenses = 0;
}

namespace korvane::session {

ProductList::~ProductList() {
  if (rows_) i_retrieve_licenses_free(rows_, count_);
}

void Session::replace_list(i_license_list *rows, int count) {
  // Null rows force a count of 0. The previous list is freed only when its last lease is released.
  list_ = std::make_shared<const ProductList>(rows, rows ? count : 0);
  global_licenses = list_->rows();
  global_num_licenses = list_->count();
}

// The step lives in the exported variable, so a C module that sets it directly is seen here.
int Session::step() const { return i_gui_currentstep; }
void Session::set_step(int step) { i_gui_currentstep = step; }

Session &current() {
  static Session session;
  return session;
}

void note_failure(const std::string &reason) { current().failure_reason = reason; }

// The action's own result wins. Without one, a run that asked for no action ends with 0.
int exit_status() {
  const Session &s = current();
  if (s.globalaction_result) return *s.globalaction_result;
  if (i_global()->action == I_ACTION_NONE) return 0;
  print_failure_line("the command-line action did not run: no product source was chosen");
  return 1;
}

}  // namespace korvane::session

// This gives -1 while no command-line action has produced a result.
extern "C" int i_gui_globalaction_result(void) {
  const auto &result = korvane::session::current().globalaction_result;
  return result ? *result : -1;
}
