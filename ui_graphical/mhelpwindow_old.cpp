#include "mhelpwindow_old.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

bool is_html(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "html" || suffix == "htm";
}

}  // namespace

MHelpWindow::MHelpWindow(QWidget *parent, const QString &path) : QMainWindow(parent) {
  ui.setupUi(this);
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

void MHelpWindow::goTo(const QString &name) { ui.helpDoc->setSource(QUrl(name)); }

void MHelpWindow::about() {
  QMessageBox::about(this, "About Korvane Installer Help",
                     "The Korvane Installer Help viewer allows you to view help related to the\n"
                     "Korvane Payment Engine utilities.");
}

void MHelpWindow::print() {
  QPrinter printer(QPrinter::ScreenResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) ui.helpDoc->document()->print(&printer);
}

void MHelpWindow::isBackwardAvailable(bool avail) { ui.actionBack->setEnabled(avail); }

void MHelpWindow::isForwardAvailable(bool avail) { ui.actionForward->setEnabled(avail); }
