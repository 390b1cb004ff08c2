// The program's entry: module, libraries, command line, start-up checks, then
// the command-line action or the first window and the module's loop.
#include <sys/stat.h>

#include <openssl/ssl.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "i_actions.h"
#include "i_globals.h"
#include "i_gui.h"
#include "installer/session/failure_line.h"
#include "installer/selfinstall/self_package.h"
#include "installer/session/session.h"
#include "installer/startup/startup_steps.h"
#include "installer_init.h"
#include "korvane_client.h"

namespace {

constexpr size_t kErr = 255;

// Each text ends in "\r"; the line end makes it CR LF.
int say(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
  return 1;
}

// Loads and starts the module; falls back to the console after a graphical
// module that fails to start. False when none could be started.
bool start_module(const char *argv0, int *argc, char **argv) {
  const int loaded = i_load_ui(argv0, 1);
  if (!loaded) {
    // A copy that a killed self-installation left without its modules.
    const auto unfinished =
        korvane::self::unfinished_without_package(korvane::startup::program_path(argv0).c_str());
    if (!unfinished) return !say("Unable to load user interface module\r");
    std::string line = *unfinished + "\r";
    line[0] = char(std::toupper(static_cast<unsigned char>(line[0])));
    return !say(line.c_str());
  }
  OPENSSL_init_ssl(0, nullptr);
  K_InitEngine(nullptr);
  if (global_gui->init_application(argc, argv)) return true;
  if (loaded == 1) return !say("UI failed to initialize\r");
  global_gui = nullptr;
  ui_module = nullptr;
  if (!i_load_ui(argv0, 0)) return !say("GUI failed to initialize and can't load console UI\r");
  if (!global_gui->init_application(argc, argv)) return !say("Unable to initialize UI\r");
  return true;
}

bool source_ready(const i_globals_t &g) {
  if (g.source == I_SOURCE_INTERNET) return (g.username && g.password) || g.use_saved_credentials;
  return g.source == I_SOURCE_OFFLINE && g.offline_dir;
}

// The module's loop; a command-line action that ran after a window gives the
// exit status, and one that never ran is a failure.
int run_loop() {
  global_gui->event_loop();
  return korvane::session::exit_status();
}

// A failed start: the box (hidden at quiet level 2) and the line on standard
// error that every failed run leaves.
int fail_start(int quiet_level, const std::string &text) {
  i_message_box_quiet(quiet_level, text.c_str());
  korvane::session::print_failure_line(text);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  umask(022);
  const char *argv0 = argc > 0 ? argv[0] : "korvaneinstaller";
  if (!start_module(argv0, &argc, argv)) return 1;

  char err[kErr + 1] = "";
  const int parsed = i_installer_read_cmdline(argc, argv, err, kErr);
  if (parsed == 0) {
    i_message_box(err);
    i_installer_usage(argv0);
    korvane::session::print_failure_line(err);
    return 1;
  }
  if (parsed == 2) return 1;

  err[0] = '\0';
  switch (i_init_installer(argc, argv, err, kErr)) {
    case I_INIT_FAILED:
      return fail_start(2, std::string("installer failed to initialize: ") + err);
    case I_INIT_NOT_INSTALLED: {
      err[0] = '\0';
      const std::string program = korvane::startup::program_path(argv0);
      if (!install_installer(program.c_str(), err, kErr))
        return fail_start(2, std::string("unable to install installer: ") + err);
      i_message_box_quiet(1, "Korvane Installer/Updater has been installed. Please run it to "
                             "install additional programs");
      K_cleanup_automated(0);
    }
    case I_INIT_DECLINED:
      return 1;
    case I_INIT_UPGRADED:
      i_message_box_quiet(1, "Korvane Installer/Updater has been upgraded. Please run it from "
                             "the installed location to install or upgrade other components");
      K_cleanup_automated(0);
    default:
      break;
  }

  i_globals_t &g = *i_global();
  if (g.action == I_ACTION_SELF_INSTALL) return 2;
  if (g.action == I_ACTION_UNINSTALL) i_gui_process_action(I_GUI_ACTION_GLOBAL, -1);

  if (g.source == I_SOURCE_NONE) {
    if (g.action != I_ACTION_NONE) {
      i_gui_currentstep = I_GUI_STEP_LOGIN;
      global_gui->login_window();
    } else {
      i_gui_currentstep = I_GUI_STEP_WELCOME;
      global_gui->welcome_window();
    }
    return run_loop();
  }
  if (source_ready(g)) {
    if (g.action != I_ACTION_NONE) i_gui_process_action(I_GUI_ACTION_GLOBAL, -1);
    i_gui_currentstep = I_GUI_STEP_LICENSES;
    if (!i_gui_licenselist(1)) K_cleanup_automated(0);
    return run_loop();
  }
  if (g.source == I_SOURCE_INTERNET) {
    i_gui_currentstep = I_GUI_STEP_LOGIN;
    global_gui->login_window();
  } else {
    i_gui_currentstep = I_GUI_STEP_HAVEDISK;
    global_gui->havedisk_window();
  }
  return run_loop();
}
