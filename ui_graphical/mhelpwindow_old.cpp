#include "mhelpwindow_old.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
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

MHelpWindow::MHelpWindow(QWidget *parent, const QString &path) : QMainWindow(parent, kWindowFlags) {
  ui.setupUi(this);
  ui.actionE_xit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
  showPath(path);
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

void MHelpWindow::showPath(const QString &path) {
  // Whatever the path holds, nothing of the readme before stays on show.
  ui.helpDoc->clear();
  const QFileInfo info(path);
  if (info.isDir()) {
    ui.helpDoc->setRoot(path);
    ui.helpDoc->setSource(QUrl("index.html"));
  } else {
    ui.helpDoc->setRoot(info.absolutePath());
    if (is_html(path)) {
      ui.helpDoc->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    } else {
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) ui.helpDoc->setPlainText(QString::fromUtf8(file.readAll()));
    }
  }
  // Back never leads into the readme shown before.
  ui.helpDoc->clearHistory();
}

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
