// The steps of the dispatcher, shared by its source files.
#pragma once

namespace korvane::session {

// The source path that the dispatcher's log lines name.
inline constexpr const char *kGuiSource = "../common/c/installer/installer_gui";

// Fills words 11 and 12 from installer.xml when the source is the internet,
// saved credentials are asked for and either is missing (NULL, or also empty
// when `empty_is_missing`). Answers false only when the reading failed.
bool load_saved_credentials(bool empty_is_missing);

// Loads the stored proxy settings into the globals when the source is the
// internet; a failure is logged and the run goes on without them.
void load_proxy_settings();

// The product-list step; 1 shown, 0 the run must end. `from_step` is the
// step the list was asked from: a failed fetch goes back to the window that
// leads to the list from there (the offline directory or the login).
int licenselist_step(int from_step);

// The dispatcher behind i_gui_process_action.
int dispatch(int action, int row);

// The command-line action; 0 done, 1 not.
int global_action();

}  // namespace korvane::session
