// The one main window: a title frame, the welcome, login, product and status
// pages, and Exit, Prev and Next. Its buttons hand action codes to the
// engine's dispatcher, which calls back through the module's slots into the
// page switches below.
#pragma once

#include <QMainWindow>
#include <QString>

#include "engine_calls.h"
#include "ui_installer_main.h"

class MButton;

class KorvaneInstaller : public QMainWindow {
  Q_OBJECT

 public:
  explicit KorvaneInstaller(QWidget *parent = nullptr);

  void switchMain();
  void switchLogin();
  void switchStatus(const QString &text, int percent);
  void switchBack();
  void switchLicense(i_license_list *rows, int count);
  void realClose();
  void applyInstallerBranding();

  // The form's widgets, for the module face and for tests.
  const Ui_installerMain &form() const { return ui; }

 protected:
  void closeEvent(QCloseEvent *event) override;

 private slots:
  void advBtnClicked();
  void haveDiskBtnClicked();
  void nextBtnClicked();
  void prevBtnClicked();
  void checkLoginFields(const QString &);
  void licInstall();
  void licReinstall();
  void licTableClicked();
  void licUninstall();
  void licUpgrade();
  void installBtnEnter(int);
  void installBtnLeave(int);
  void installBtnPressed(int);
  void installBtnReleased(int);
  void reinstallBtnEnter(int);
  void reinstallBtnLeave(int);
  void reinstallBtnPressed(int);
  void reinstallBtnReleased(int);
  void uninstallBtnEnter(int);
  void uninstallBtnLeave(int);
  void uninstallBtnPressed(int);
  void uninstallBtnReleased(int);
  void upgradeBtnEnter(int);
  void upgradeBtnLeave(int);
  void upgradeBtnPressed(int);
  void upgradeBtnReleased(int);

 private:
  // The toolbar buttons in their fixed order, and the four images of each.
  enum Tool { kInstallTool, kReinstallTool, kUninstallTool, kUpgradeTool, kToolCount };
  enum Look { kDisabled, kIdle, kHover, kPressed };

  void setupToolbar();
  // The login fields wide enough for a long e-mail address.
  void fitLoginFields();
  // The logo drawn for the screen's pixel ratio.
  void showLogo();
  void licInit();
  void licClearTable();
  // Makes the row with this id current again (the first row when it is
  // gone), without selecting it.
  void keepCurrentRow(const QString &id);
  MButton *toolButton(Tool tool) const;
  void showLook(Tool tool, Look look);
  void enableTool(Tool tool);
  // Sets the button's flag; only a button that acts takes the keyboard
  // focus, since a dark one shows no sign of having it.
  void setToolFlag(Tool tool, int flag);
  void toolEvent(Tool tool, Look look);
  void toolReleased(Tool tool);
  void rowAction(int action);

  Ui_installerMain ui;
  char err[256] = {};
  int tableBusy = 0;
  int reallyClose = 0;
  int savedPage = 0;
  int buttonEnabled[kToolCount] = {};
};
