// The engine functions this module calls. The module links no engine code:
// each name is bound from the program that loads the module.
#pragma once

#include "encodings.h"
#include "i_globals.h"
#include "i_installer_db.h"
#include "i_license_list.h"
#include "installer_common.h"

extern "C" {
// The action dispatcher and the row status of the product list.
int i_gui_process_action(int action, int row);
int i_determine_status(i_license_list *rows, int index);
}

namespace gui {

// Action codes the window hands to the dispatcher.
enum Action : int {
  kExit = 0,
  kHaveDisk = 1,
  kAdvanced = 2,
  kNext = 3,
  kBack = 4,
  kInstall = 5,
  kUninstall = 6,
  kUpgrade = 7,
  kReinstall = 8,
};

// Row statuses of i_determine_status.
enum Status : int {
  kUpgradeAvailable = 2,
  kNotInstalled = 4,
  kCurrent = 6,
  kOtherPlatform = 7,
};

}  // namespace gui
