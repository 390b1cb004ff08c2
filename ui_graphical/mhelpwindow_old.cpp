#include "mhelpwindow_old.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

bool is_html(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "html" || suffix == "htm";
}

// A dialog-type window: only those get a transient-for hint on X, and without
// it a window manager may stack the readme below the window that opened it.
// It keeps a main window's frame buttons.
constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                         Qt::WindowCloseButtonHint;

}  // namespace

MHelpWindow::MHelpWindow(QWidget *parent) : QMainWindow(parent, kWindowFlags) {
  ui.setupUi(this);
  ui.actionE_xit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
  qApp->installEventFilter(this);

  connect(ui.actionBack, &QAction::triggered, ui.helpDoc, &QTextBrowser::backward);
  connect(ui.actionForward, &QAction::triggered, ui.helpDoc, &QTextBrowser::forward);
  connect(ui.actionHome, &QAction::triggered, ui.helpDoc, &QTextBrowser::home);
  connect(ui.actionE_xit, &QAction::triggered, this, &QWidget::close);
  connect(ui.action_About, &QAction::triggered, this, &MHelpWindow::about);
  connect(ui.action_Print, &QAction::triggered, this, &MHelpWindow::print);
  connect(ui.helpDoc, &QTextBrowser::backwardAvailable, this, &MHelpWindow::isBackwardAvailable);
  connect(ui.helpDoc, &QTextBrowser::forwardAvailable, this, &MHelpWindow::isForwardAvailable);
  ui.actionBack->setEnabled(ui.helpDoc->isBackwardAvailable());
  ui.actionForward->setEnabled(ui.helpDoc->isForwardAvailable());
}

bool MHelpWindow::isPlainText(const QString &path) {
  return !QFileInfo(path).isDir() && !is_html(path);
}

void MHelpWindow::showPath(const QString &path) {
  const QFileInfo info(path);
  if (info.isDir()) {
    ui.helpDoc->showPage(path, "index.html");
  } else {
    ui.helpDoc->showPage(info.absolutePath(), info.fileName());
  }
}

void MHelpWindow::showText(const QString &text) { ui.helpDoc->showText(text); }

void MHelpWindow::bringToFront() {
  show();
  raise();
  activateWindow();
  wantsKeys = true;
  boxSeen = false;
}

bool MHelpWindow::eventFilter(QObject *watched, QEvent *event) {
  if (!wantsKeys || event->type() != QEvent::WindowActivate || !watched->isWidgetType() ||
      !static_cast<QWidget *>(watched)->isWindow())
    return false;
  if (watched == this) {
    // The keys came back here after a box by themselves.
    if (boxSeen && !QApplication::activeModalWidget()) wantsKeys = boxSeen = false;
  } else if (!isVisible()) {
    wantsKeys = boxSeen = false;
  } else if (QApplication::activeModalWidget()) {
    boxSeen = true;
  } else {
    // Another window has the keys. After a box, the window manager gave
    // them to the window below the box, and the readme opened before the
    // box takes them back; without a box the user chose that window.
    if (boxSeen) {
      raise();
      activateWindow();
    }
    wantsKeys = boxSeen = false;
  }
  return false;
}

void MHelpWindow::goTo(const QString &name) { ui.helpDoc->setSource(QUrl(name)); }

void MHelpWindow::about() {
  QMessageBox::about(this, "About Korvane Installer Help",
                     "The Korvane Installer Help viewer allows you to view help related to the\n"
                     "Korvane Payment Engine utilities.");
}

void MHelpWindow::print() {
  QPrinter printer(QPrinter::ScreenResolution);
  QPrintDialog dialog(&printer, this);
  // Cancel on C, as in every other dialog of the installer.
  if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
    if (QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel)) cancel->setText("&Cancel");
  if (dialog.exec() == QDialog::Accepted) ui.helpDoc->document()->print(&printer);
}

void MHelpWindow::isBackwardAvailable(bool avail) { ui.actionBack->setEnabled(avail); }

void MHelpWindow::isForwardAvailable(bool avail) { ui.actionForward->setEnabled(avail); }
