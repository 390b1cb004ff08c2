/*
 * The main window's construction, its page switches and its button handlers. The buttons never
 * change pages themselves: Next, Prev, Advanced and Have Disk each hand an action code to
 * i_gui_process_action, and the page switches are how the window is told where to go. Next on the
 * login page first stores the typed e-mail and password in the engine's globals. switchStatus
 * remembers the page it covers in savedPage so that switchBack can return to it, and a close asks
 * the user first unless realClose has set reallyClose.
 */
#include "installer_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QScreen>

#include <cstdlib>

#include "mmisc.h"
#include "sharp_pixmap.h"
#include "text.h"
#include "window_keys.h"

namespace {

// Stack pages.
constexpr int kWelcomePage = 0;
constexpr int kLoginPage = 1;
constexpr int kStatusPage = 3;

// A long e-mail address of 40 characters with many wide letters, as
// administrators log in with: the login fields show one of its length whole.
constexpr char kLongAddress[] = "maximilian.mustermann@mywebmail-corp.com";

// The width a line edit needs to show `text` whole, with its frame and the
// two pixels it keeps free on each side of the text.
int width_to_show(const QLineEdit *edit, const QString &text) {
  // The frame option is filled as the line edit's own style would fill it, so sizeFromContents
  // adds the same frame a shown field draws; a field without a frame gets a line width of zero.
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  const QMargins text_margins = edit->textMargins();
  const QMargins contents_margins = edit->contentsMargins();
  // The text's advance, its two free pixels on each side, one more pixel and both pairs of margins
  // make the contents width; the style then wraps it in the frame, and only the resulting width is
  // used.
  const int inner = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + 1 + text_margins.left() +
                    text_margins.right() + contents_margins.left() + contents_margins.right();
  return edit->style()
      ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, edit->sizeHint().height()),
                         edit)
      .width();
}

}  // namespace

KorvaneInstaller::KorvaneInstaller(QWidget *parent) : QMainWindow(parent, Qt::WindowFlags()) {
  // setupUi must come first, since every later line uses the form's widgets.
  ui.setupUi(this);
  // The toolbar is connected and set dark and unfocusable before any product row exists.
  setupToolbar();
  applyInstallerBranding();
  showLogo();
  ui.cvsIdLabel->hide();

  connect(ui.exitBtn, &QPushButton::clicked, this, &QWidget::close);
  connect(ui.nextBtn, &QPushButton::clicked, this, &KorvaneInstaller::nextBtnClicked);
  connect(ui.prevBtn, &QPushButton::clicked, this, &KorvaneInstaller::prevBtnClicked);
  connect(ui.advBtn, &QPushButton::clicked, this, &KorvaneInstaller::advBtnClicked);
  connect(ui.haveDiskBtn, &QPushButton::clicked, this, &KorvaneInstaller::haveDiskBtnClicked);
  connect(ui.emailEdit, &QLineEdit::textChanged, this, &KorvaneInstaller::checkLoginFields);
  connect(ui.passwordEdit, &QLineEdit::textChanged, this, &KorvaneInstaller::checkLoginFields);

  QFont f = font();
  f.setPointSize(f.pointSize() + 1);
  ui.wwwLabel->setFont(f);
  ui.copyrightLabel->setFont(f);
  f.setWeight(QFont::Bold);
  ui.statusLabel->setFont(f);
  f.setPointSize(f.pointSize() + 1);
  ui.appLabel->setFont(f);

  licInit();
  gui::keep_button_keys(this);
  fitLoginFields();

  // Only the width changes, to 330 pixels; the form's position and height are kept.
  const QRect g = geometry();
  setGeometry(g.left(), g.top(), 330, g.height());
  ui.nextBtn->setFocus(Qt::OtherFocusReason);

  // The frame geometry is centred, so the title bar counts, on the primary screen's available
  // area; with no primary screen the window stays where it is.
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void KorvaneInstaller::fitLoginFields() {
  const int width = width_to_show(ui.emailEdit, QString::fromLatin1(kLongAddress));
  ui.emailEdit->setMinimumWidth(width);
  ui.passwordEdit->setMinimumWidth(width);
}

void KorvaneInstaller::showLogo() {
  ui.tovnImageLabel->setPixmap(gui::sharp_pixmap(":/branding/logo-146x100.png",
                                                 ui.tovnImageLabel->devicePixelRatioF()));
}

void KorvaneInstaller::applyInstallerBranding() {
  setWindowTitle("Korvane Installer");
  // Sixteen bytes hold " v" with three numbers and two dots, e.g. " v3.12.7" takes 8 characters
  // plus the terminator.
  char version[16];
  mc_snprintf(version, sizeof version, " v%i.%i.%i", I_INSTALLER_VERSION_MAJOR,
              I_INSTALLER_VERSION_MINOR, I_INSTALLER_VERSION_RELEASE);
  ui.appLabel->setText(QString("Korvane Installer") + gui::from_engine(version));
  ui.buildLabel->setText("<b>build 25216</b>");
  ui.welcomeLabel->setText("Welcome to the Korvane Installer");
  ui.wwwLabel->setText("www.korvane.example");
  ui.copyrightLabel->setText("Copyright Korvane. All rights reserved.");
  ui.contactLabel->setText(
      "For support with this process, please contact support@korvane.example.");
}

void KorvaneInstaller::switchMain() {
  ui.mainStack->setCurrentIndex(kWelcomePage);
  ui.titleFrame->show();
  ui.exitBtn->setEnabled(true);
  ui.nextBtn->setEnabled(true);
  ui.prevBtn->setEnabled(false);
}

void KorvaneInstaller::switchLogin() {
  ui.titleFrame->show();
  ui.mainStack->setCurrentIndex(kLoginPage);
  ui.nextBtn->setEnabled(false);
  ui.prevBtn->setEnabled(false);

  // Both start null and are freed below whether or not the engine found stored credentials, so a
  // failed lookup frees nothing.
  char *user = nullptr;
  char *password = nullptr;
  if (i_installer_retrcredentials(&user, &password, err, sizeof err)) {
    ui.emailEdit->setText(gui::from_engine(user));
    ui.passwordEdit->setText(gui::from_engine(password));
  } else {
    i_debuglog("%s(): unable to retr credentials: %s\r\n", "switchLogin", err);
  }
  std::free(user);
  std::free(password);

  ui.prevBtn->setEnabled(true);
  // Next follows the fields as filled: a stored pair enables it and gives it the focus, otherwise
  // the focus goes to the e-mail field.
  checkLoginFields(QString());
  if (!ui.emailEdit->text().isEmpty() && !ui.passwordEdit->text().isEmpty()) {
    ui.nextBtn->setFocus(Qt::OtherFocusReason);
  } else {
    ui.emailEdit->setFocus(Qt::OtherFocusReason);
  }
  ui.exitBtn->setEnabled(true);
}

void KorvaneInstaller::checkLoginFields(const QString &) {
  ui.nextBtn->setEnabled(!ui.emailEdit->text().isEmpty() && !ui.passwordEdit->text().isEmpty());
}

void KorvaneInstaller::nextBtnClicked() {
  // On the login page the typed credentials replace the engine's copies, the old ones freed first,
  // and the source is set before Next is dispatched; on any other page Next only sends the action.
  if (ui.mainStack->currentIndex() == kLoginPage) {
    i_globals_t *g = i_global();
    std::free(g->username);
    std::free(g->password);
    g->username = gui::to_engine(ui.emailEdit->text());
    g->password = gui::to_engine(ui.passwordEdit->text());
    g->source = I_SOURCE_INTERNET;
  }
  i_gui_process_action(I_GUI_ACTION_NEXT, 0);
}

void KorvaneInstaller::prevBtnClicked() {
  i_gui_process_action(I_GUI_ACTION_BACK, 0);
  ui.exitBtn->setEnabled(true);
}

void KorvaneInstaller::advBtnClicked() { i_gui_process_action(I_GUI_ACTION_ADVANCED, 0); }

void KorvaneInstaller::haveDiskBtnClicked() { i_gui_process_action(I_GUI_ACTION_HAVEDISK, 0); }

void KorvaneInstaller::switchStatus(const QString &text, int percent) {
  ui.titleFrame->hide();
  // Only a page other than the status page is remembered, so repeated updates keep the page from
  // before the first one: welcome (0), then status twice, and switchBack returns to 0.
  if (ui.mainStack->currentIndex() != kStatusPage) savedPage = ui.mainStack->currentIndex();
  ui.statusLabel->setText(text);
  ui.progressBar->setValue(percent);
  ui.mainStack->setCurrentIndex(kStatusPage);
  ui.exitBtn->setEnabled(false);
  ui.nextBtn->setEnabled(false);
  ui.prevBtn->setEnabled(false);
  // Pending events get up to 10 ms so the new text and bar are drawn while the caller goes on
  // working.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void KorvaneInstaller::switchBack() {
  ui.mainStack->setCurrentIndex(savedPage);
  ui.exitBtn->setEnabled(true);
  // Prev stays dark only on the welcome page, as switchMain leaves it.
  ui.prevBtn->setEnabled(ui.mainStack->currentIndex() != kWelcomePage);
}

void KorvaneInstaller::closeEvent(QCloseEvent *event) {
  if (reallyClose) {
    event->accept();
    return;
  }
  // While Exit is dark, as on the status page, a close is dropped without asking.
  if (!ui.exitBtn->isEnabled()) {
    event->ignore();
    return;
  }
  // A Yes answer does not close here: it sends the exit action, and the event is ignored either
  // way; only realClose lets a close through.
  if (MQuestMsgBox(this, "Are you sure you want to quit?",
                   "Are you sure you want to quit the installer?") == QMessageBox::Yes) {
    i_gui_process_action(I_GUI_ACTION_EXIT, 0);
  }
  event->ignore();
}

void KorvaneInstaller::realClose() {
  // The flag is set before close() so that the closeEvent this triggers accepts at once.
  reallyClose = 1;
  close();
}
