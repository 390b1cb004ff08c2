// The four image buttons above the product table. Each shows one of four
// images and acts only while its flag is set.
#include <QPixmap>

#include "installer_main.h"
#include "mbutton.h"
#include "sharp_pixmap.h"

namespace {

// Each image path is ":/" plus a name plus a suffix, e.g. the uninstall tool in its hover look
// gives ":/uninstall_mouseover.png"; both arrays follow the order of the Tool and Look enums.
const char *const kToolNames[] = {"install", "reinstall", "uninstall", "upgrade"};
const char *const kLookSuffixes[] = {"_disabled.png", "_mouseout.png", "_mouseover.png",
                                     "_pressed.png"};

}  // namespace

MButton *KorvaneInstaller::toolButton(Tool tool) const {
  // Indexed by Tool in the enum's order; kToolCount is past the end, so only the four real tools
  // may be passed.
  MButton *const buttons[] = {ui.licInstallBtn, ui.licReinstallBtn, ui.licUninstallBtn,
                              ui.licUpgradeBtn};
  return buttons[tool];
}

void KorvaneInstaller::showLook(Tool tool, Look look) {
  MButton *button = toolButton(tool);
  // The image is loaded again for the button's current device pixel ratio at every change of look.
  button->setPixmap(gui::sharp_pixmap(QString(":/") + kToolNames[tool] + kLookSuffixes[look],
                                      button->devicePixelRatioF()));
}

void KorvaneInstaller::setToolFlag(Tool tool, int flag) {
  // buttonEnabled, not the image shown, decides whether the button's slots act; toolEvent and
  // toolReleased both check it.
  buttonEnabled[tool] = flag;
  toolButton(tool)->setFocusPolicy(flag ? Qt::StrongFocus : Qt::NoFocus);
}

void KorvaneInstaller::enableTool(Tool tool) {
  showLook(tool, kIdle);
  setToolFlag(tool, 1);
}

void KorvaneInstaller::toolEvent(Tool tool, Look look) {
  // Hover, leave and press only repaint an active button, so a dark one keeps its disabled image
  // whatever the mouse does.
  if (buttonEnabled[tool]) showLook(tool, look);
}

void KorvaneInstaller::toolReleased(Tool tool) {
  // A release on an active button shows the hover image again and runs the row action for the
  // selected row; the kToolCount case only completes the switch.
  if (!buttonEnabled[tool]) return;
  showLook(tool, kHover);
  switch (tool) {
    case kInstallTool: licInstall(); break;
    case kReinstallTool: licReinstall(); break;
    case kUninstallTool: licUninstall(); break;
    case kUpgradeTool: licUpgrade(); break;
    case kToolCount: break;
  }
}

void KorvaneInstaller::setupToolbar() {
  struct Slots {
    void (KorvaneInstaller::*enter)(int);
    void (KorvaneInstaller::*leave)(int);
    void (KorvaneInstaller::*pressed)(int);
    void (KorvaneInstaller::*released)(int);
  };
  // Row t of this table belongs to tool t, so the connections below follow the same order as
  // toolButton.
  const Slots table[kToolCount] = {
      {&KorvaneInstaller::installBtnEnter, &KorvaneInstaller::installBtnLeave,
       &KorvaneInstaller::installBtnPressed, &KorvaneInstaller::installBtnReleased},
      {&KorvaneInstaller::reinstallBtnEnter, &KorvaneInstaller::reinstallBtnLeave,
       &KorvaneInstaller::reinstallBtnPressed, &KorvaneInstaller::reinstallBtnReleased},
      {&KorvaneInstaller::uninstallBtnEnter, &KorvaneInstaller::uninstallBtnLeave,
       &KorvaneInstaller::uninstallBtnPressed, &KorvaneInstaller::uninstallBtnReleased},
      {&KorvaneInstaller::upgradeBtnEnter, &KorvaneInstaller::upgradeBtnLeave,
       &KorvaneInstaller::upgradeBtnPressed, &KorvaneInstaller::upgradeBtnReleased},
  };
  for (int t = 0; t < kToolCount; ++t) {
    MButton *button = toolButton(static_cast<Tool>(t));
    connect(button, &MButton::buttonEnter, this, table[t].enter);
    connect(button, &MButton::buttonLeave, this, table[t].leave);
    connect(button, &MButton::buttonPressed, this, table[t].pressed);
    connect(button, &MButton::buttonReleased, this, table[t].released);
    // Every button starts dark and unfocusable until licTableClicked enables the ones the selected
    // row offers.
    showLook(static_cast<Tool>(t), kDisabled);
    setToolFlag(static_cast<Tool>(t), 0);
  }
}

// The int argument of MButton's signals is unused; each slot only names its tool and the look or
// release it stands for.
void KorvaneInstaller::installBtnEnter(int) { toolEvent(kInstallTool, kHover); }
void KorvaneInstaller::installBtnLeave(int) { toolEvent(kInstallTool, kIdle); }
void KorvaneInstaller::installBtnPressed(int) { toolEvent(kInstallTool, kPressed); }
void KorvaneInstaller::installBtnReleased(int) { toolReleased(kInstallTool); }
void KorvaneInstaller::reinstallBtnEnter(int) { toolEvent(kReinstallTool, kHover); }
void KorvaneInstaller::reinstallBtnLeave(int) { toolEvent(kReinstallTool, kIdle); }
void KorvaneInstaller::reinstallBtnPressed(int) { toolEvent(kReinstallTool, kPressed); }
void KorvaneInstaller::reinstallBtnReleased(int) { toolReleased(kReinstallTool); }
void KorvaneInstaller::uninstallBtnEnter(int) { toolEvent(kUninstallTool, kHover); }
void KorvaneInstaller::uninstallBtnLeave(int) { toolEvent(kUninstallTool, kIdle); }
void KorvaneInstaller::uninstallBtnPressed(int) { toolEvent(kUninstallTool, kPressed); }
void KorvaneInstaller::uninstallBtnReleased(int) { toolReleased(kUninstallTool); }
void KorvaneInstaller::upgradeBtnEnter(int) { toolEvent(kUpgradeTool, kHover); }
void KorvaneInstaller::upgradeBtnLeave(int) { toolEvent(kUpgradeTool, kIdle); }
void KorvaneInstaller::upgradeBtnPressed(int) { toolEvent(kUpgradeTool, kPressed); }
void KorvaneInstaller::upgradeBtnReleased(int) { toolReleased(kUpgradeTool); }
