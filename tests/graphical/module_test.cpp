// The module loaded through its table, as the program loads it, with the
// engine double answering the names it binds: every slot, the pages, and the
// actions the window sends to the dispatcher.
#include <dlfcn.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module_fixture.h"

namespace {

// Reads the table as 21 consecutive function pointers and requires each one to be set, except the
// slots at indices 11 and 17, which this loop skips.
TEST_F(ModuleTest, TableFillsEverySlotTheEngineCalls) {
  void *const *entries = reinterpret_cast<void *const *>(gui);
  for (int i = 0; i < 21; ++i) {
    if (i == 11 || i == 17) continue;
    EXPECT_TRUE(entries[i]) << "slot " << i;
  }
  // Module-internal slots are not exported; the rest are, by their names.
  EXPECT_FALSE(dlsym(module().handle, "qt_init_application"));
  EXPECT_TRUE(dlsym(module().handle, "qt_advanced_window"));
  // An application object already exists at this point, so a second start must reuse it and still
  // answer 1, not fail.
  EXPECT_EQ(gui->init_application(&app_argc, app_argv), 1);  // again: the same application
}

// The threadsafe death-test style runs the body in a freshly started process, so module() loads
// the library there and qApp is still null, unlike in this process, where the fixture has already
// built an application.
TEST(ModuleStart, AnswersZeroWithoutADisplay) {
  // With every display variable removed, init_application has to answer 0 and leave no application
  // object. An unloaded table gives -1 and therefore exit code 1, and _Exit ends the child without
  // running its exit handlers.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: no application object exists there yet.
  EXPECT_EXIT(
      {
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        Module &m = module();
        const int started = m.table ? m.table->init_application(&app_argc, app_argv) : -1;
        std::_Exit(started == 0 && !qApp ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ModuleTest, MessageBoxWithoutMainWindowHasNoParent) {
  // Only the welcome and login tests create the main window, so this test depends on running
  // before them; once a window exists, the parent check below means nothing.
  ASSERT_FALSE(window()) << "this test must run before any window exists";
  QString seen;
  // The message box is modal, so it is inspected and dismissed from the handler that receives it.
  // The handler records title, text and whether the box has a parent widget in one string.
  when_modal([&](QWidget *w) {
    seen = w->windowTitle() + "|" + static_cast<QMessageBox *>(w)->text() +
           (w->parentWidget() ? "|parent" : "|none");
    static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();
  });
  // UTF-8 text that is not ASCII must reach the box unchanged, and pressing OK makes message_box
  // answer 1.
  EXPECT_EQ(gui->message_box("Done \xe2\x9c\x93"), 1);
  // The expected title is fixed and the suffix is "none" because no main window exists to act as
  // parent.
  EXPECT_EQ(seen, QString::fromUtf8("Korvane Installer: Information Message|Done \xe2\x9c\x93|none"));
}

TEST_F(ModuleTest, YesNoBoxTitleAndAnswers) {
  struct Case {
    const char *yes, *no;
    // The press code selects what is done: 0 clicks the first button, 1 clicks the second, 2
    // presses Return.
    int press;  // 0 first button, 1 second, 2 Return
    const char *title;
    int answer;
  };
  // Null labels fall back to Yes and No in both the title and the buttons. Return picks the first
  // button because it is the default, so it answers 1 just as a click on the first button does.
  const std::vector<Case> cases = {
      {"Install", "Skip", 0, "Korvane Installer: Question Install/Skip?", 1},
      {"Install", "Skip", 1, "Korvane Installer: Question Install/Skip?", 0},
      {nullptr, nullptr, 2, "Korvane Installer: Question Yes/No?", 1},  // first is default
  };
  for (const Case &c : cases) {
    QString title;
    when_modal([&](QWidget *w) {
      auto *box = static_cast<QMessageBox *>(w);
      title = box->windowTitle();
      if (c.press == 2) {
        QTest::keyClick(box, Qt::Key_Return);
      } else {
        box->buttons();
        // Buttons are found by their visible text: the custom label, or Yes/No when the label is
        // null. The loop clicks whichever button carries that text.
        for (QAbstractButton *b : box->buttons()) {
          const QString label = QString(c.press == 0 ? (c.yes ? c.yes : "Yes") : (c.no ? c.no : "No"));
          if (b->text() == label) b->click();
        }
      }
    });
    EXPECT_EQ(gui->yesno_box("Go on?", c.yes, c.no), c.answer) << c.title;
    EXPECT_EQ(title.toStdString(), c.title);
  }
}

TEST_F(ModuleTest, TextEntryTitlesMaskingAndAnswers) {
  // The flag pairs decide the title: password with confirm gives "Enter new password", password
  // alone gives "Enter password", and without password the title is "Text Entry" whatever confirm
  // says.
  struct Case {
    int password, confirm;
    const char *title;
    bool masked;
  };
  const std::vector<Case> cases = {
      {1, 1, "Korvane Installer: Enter new password", true},
      {1, 0, "Korvane Installer: Enter password", true},
      {0, 1, "Korvane Installer: Text Entry", false},
      {0, 0, "Korvane Installer: Text Entry", false},
  };
  for (const Case &c : cases) {
    QString title;
    // Starts at Normal, so a dialog that never opens fails every masked case.
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    when_modal([&](QWidget *w) {
      title = w->windowTitle();
      auto *entry = w->findChild<QLineEdit *>("entryEdit");
      mode = entry->echoMode();
      entry->setText("typed");
      // The confirmation edit is filled only while it is visible, so the same handler serves
      // dialogs that ask twice and dialogs that ask once.
      if (auto *again = w->findChild<QLineEdit *>("againEdit"); again->isVisible()) again->setText("typed");
      w->findChild<QPushButton *>("okBtn")->click();
    });
    // The answer is a heap string owned by the caller, released with free below. Cancelling
    // answers null.
    char *text = gui->textentry_box("Prompt", "default", c.password, c.confirm);
    EXPECT_EQ(title.toStdString(), c.title);
    EXPECT_EQ(mode == QLineEdit::Password, c.masked) << c.title;
    EXPECT_STREQ(text, "typed");
    std::free(text);
  }
  when_modal([](QWidget *w) { w->findChild<QPushButton *>("cancelBtn")->click(); });
  EXPECT_EQ(gui->textentry_box("Prompt", "x", 0, 0), nullptr);
}

TEST_F(ModuleTest, DirectoryBrowserAnswersTheTextOrNull) {
  when_modal([](QWidget *w) {
    // The dialog takes the given title and opens with the default path already in its edit. A
    // UTF-8 path typed there must come back byte for byte.
    EXPECT_EQ(w->windowTitle(), "Install path");
    EXPECT_EQ(w->findChild<QLineEdit *>("dirEdit")->text(), "/opt/k");
    w->findChild<QLineEdit *>("dirEdit")->setText("/opt/k\xc3\xb6rvane");
    w->findChild<QPushButton *>("okBtn")->click();
  });
  char *dir = gui->directory_browser("Install path", "/opt/k", 1);
  EXPECT_STREQ(dir, "/opt/k\xc3\xb6rvane");
  std::free(dir);
  // Rejecting the dialog, as opposed to clicking a button, still answers null. The third argument
  // varies here without changing that.
  when_modal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
  EXPECT_EQ(gui->directory_browser("Install path", "/opt/k", 0), nullptr);
}

TEST_F(ModuleTest, FileBrowserOpensOrSavesByMode) {
  // Mode 1 must open the dialog for opening a file; modes 0 and 2 must open it for saving. Each
  // case is rejected, so every call answers null.
  for (int mode : {1, 0, 2}) {
    QFileDialog::AcceptMode seen = QFileDialog::AcceptOpen;
    when_modal([&](QWidget *w) {
      auto *dialog = qobject_cast<QFileDialog *>(w);
      ASSERT_TRUE(dialog);
      seen = dialog->acceptMode();
      dialog->reject();
    });
    EXPECT_EQ(gui->file_browser("Pick", nullptr, "", mode), nullptr);
    EXPECT_EQ(seen, mode == 1 ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave) << mode;
  }
}

TEST_F(ModuleTest, AgreementAndVersionChoice) {
  when_modal([](QWidget *w) { w->findChild<QPushButton *>("acceptBtn")->click(); });
  // Accept answers 1 and decline answers 0.
  EXPECT_EQ(gui->show_eula("terms"), 1);
  when_modal([](QWidget *w) { w->findChild<QPushButton *>("declineBtn")->click(); });
  EXPECT_EQ(gui->show_eula("terms"), 0);

  const char *versions[] = {"1.0.19", "1.0.20"};
  struct Case {
    int pick;  // -1: cancel
    int answer;
  };
  // Each pick is a pair of (index chosen, answer expected): the answer is the chosen index, and
  // cancel answers -1. The combo always holds both versions and starts at the first.
  for (const Case &c : std::vector<Case>{{0, 0}, {1, 1}, {-1, -1}}) {
    when_modal([&](QWidget *w) {
      auto *box = w->findChild<QComboBox *>("versionBox");
      EXPECT_EQ(box->count(), 2);
      EXPECT_EQ(box->currentIndex(), 0);
      if (c.pick < 0) {
        w->findChild<QPushButton *>("cancelBtn")->click();
      } else {
        box->setCurrentIndex(c.pick);
        w->findChild<QPushButton *>("okBtn")->click();
      }
    });
    EXPECT_EQ(gui->select_version(versions, 2), c.answer);
  }
}

TEST_F(ModuleTest, WelcomeAndLoginPages) {
  // The welcome page is page 0 of mainStack. Exit and Next are enabled there, Prev is not, and the
  // title frame is shown.
  EXPECT_EQ(gui->welcome_window(), 1);
  ASSERT_TRUE(window());
  EXPECT_TRUE(window()->isVisible());
  EXPECT_EQ(page(), 0);
  EXPECT_TRUE(enabled("exitBtn"));
  EXPECT_TRUE(enabled("nextBtn"));
  EXPECT_FALSE(enabled("prevBtn"));
  EXPECT_TRUE(child<QWidget>("titleFrame")->isVisible());
  EXPECT_EQ(child<QLabel>("appLabel")->text(), "Korvane Installer v1.0.20");

  // Next on the welcome page leaves the globals alone.
  child<QPushButton>("nextBtn")->click();
  // Next on the welcome page sends only action 3 with argument 0, and the username and source in
  // the globals stay untouched.
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{3, 0}}));
  EXPECT_EQ(engine().globals.username, nullptr);
  EXPECT_EQ(engine().globals.source, 0);

  // No stored credentials: one log line, the edits keep their text.
  child<QLineEdit>("emailEdit")->clear();
  child<QLineEdit>("passwordEdit")->setText("only");
  // Without stored credentials the engine double's refusal produces exactly one log line. The
  // edits keep what was typed, Next stays disabled while the email is empty, and focus lands on
  // the email edit.
  EXPECT_EQ(gui->login_window(), 1);
  EXPECT_EQ(page(), 1);
  ASSERT_EQ(engine().log.size(), 1u);
  EXPECT_EQ(engine().log[0], "switchLogin(): unable to retr credentials: no stored credentials\r\n");
  EXPECT_EQ(child<QLineEdit>("passwordEdit")->text(), "only");
  EXPECT_FALSE(enabled("nextBtn"));
  EXPECT_TRUE(enabled("prevBtn"));
  EXPECT_EQ(window()->focusWidget(), child<QWidget>("emailEdit"));
  EXPECT_EQ(child<QLineEdit>("passwordEdit")->echoMode(), QLineEdit::Password);

  // Stored credentials fill both edits and put the focus on Next.
  engine().credentials_stored = true;
  engine().stored_user = "ana@example.org";
  engine().stored_password = "p\xc3\xa4ss";
  gui->login_window();
  EXPECT_EQ(child<QLineEdit>("emailEdit")->text(), "ana@example.org");
  EXPECT_TRUE(enabled("nextBtn"));
  EXPECT_EQ(window()->focusWidget(), child<QWidget>("nextBtn"));

  // Next on the login page hands the account to the globals, then action 3.
  engine().actions.clear();
  // Return in the password edit acts like Next: the two edits go to the globals, source becomes 1,
  // and action 3 follows.
  QTest::keyClick(child<QLineEdit>("passwordEdit"), Qt::Key_Return);
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{3, 0}}));
  EXPECT_STREQ(engine().globals.username, "ana@example.org");
  EXPECT_STREQ(engine().globals.password, "p\xc3\xa4ss");
  EXPECT_EQ(engine().globals.source, 1);

  engine().actions.clear();
  child<QPushButton>("advBtn")->click();
  child<QPushButton>("haveDiskBtn")->click();
  child<QPushButton>("prevBtn")->click();
  // Advanced, Have Disk and Prev send actions 2, 1 and 4, each with argument 0, in the order they
  // were clicked.
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{2, 0}, {1, 0}, {4, 0}}));
}

TEST_F(ModuleTest, LoginFieldsShowALongAddressWholeAtTheDefaultSize) {
  gui->login_window();
  // Lets the layout settle so that the edits have their default size before being measured.
  settle();
  for (const char *field : {"emailEdit", "passwordEdit"}) {
    auto *edit = child<QLineEdit>(field);
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps two pixels free on either side of its text.
    const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
    for (const char *address : {"wilhelmina.vanderwoude@email.example.com",
                                "first.name.lastname@payments.example.com",
                                "maximilian.mustermann@mywebmail-corp.com"}) {
      // Every sample is exactly 40 characters, so the check is that a 40-character address fits
      // whole in both the email and password fields.
      ASSERT_EQ(std::strlen(address), 40u);
      EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(address)) << field << " " << address;
    }
  }
}

TEST_F(ModuleTest, ExitByItsLetterAsksAsEscDoes) {
  gui->welcome_window();
  for (auto [key, modifiers] : {std::pair{Qt::Key_X, Qt::AltModifier},
                                std::pair{Qt::Key_Escape, Qt::NoModifier}}) {
    // Keys are delivered only to the active window, so activation is awaited before each key.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QString asked;
    when_modal([&](QWidget *w) {
      asked = w->windowTitle();
      static_cast<QMessageBox *>(w)->button(QMessageBox::No)->click();
    }, window());
    QTest::keyClick(window(), key, modifiers);
    // The question can come up after keyClick returns, so this polls up to 50 times, 10 ms each,
    // until a title is recorded.
    for (int i = 0; i < 50 && asked.isEmpty(); ++i) settle(10);
    EXPECT_EQ(asked, "Are you sure you want to quit?") << key;
    EXPECT_TRUE(window()->isVisible());
    // Answering No to the quit question keeps the window open and sends no action, whether the
    // question came from Alt+X or Esc.
    EXPECT_TRUE(engine().actions.empty());
  }
}

TEST_F(ModuleTest, StatusPageReturnsToThePageBeforeIt) {
  for (int first : {0, 1}) {
    if (first == 0) gui->welcome_window(); else gui->login_window();
    // The status page is page 3, and all three navigation buttons are disabled while it shows.
    EXPECT_EQ(gui->init_statusbar("Downloading", 10), 1);
    EXPECT_EQ(page(), 3);
    EXPECT_FALSE(enabled("exitBtn"));
    EXPECT_FALSE(enabled("nextBtn"));
    EXPECT_FALSE(enabled("prevBtn"));
    gui->update_statusbar("Unpacking \xc3\xa9", 55);
    gui->update_statusbar("Installing", 80);
    // Two updates are made, and only the last value and text remain.
    EXPECT_EQ(child<QProgressBar>("progressBar")->value(), 80);
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), "Installing");
    EXPECT_EQ(gui->destroy_statusbar(), 1);
    // Destroying the status bar returns to the page shown before it. Prev is enabled again only on
    // the login page, and Next stays disabled on both pages.
    EXPECT_EQ(page(), first);
    EXPECT_TRUE(enabled("exitBtn"));
    EXPECT_EQ(enabled("prevBtn"), first != 0);
    EXPECT_FALSE(enabled("nextBtn"));
  }
}

TEST_F(ModuleTest, CloseAsksWhenIdleAndIsIgnoredWhileAStepRuns) {
  gui->welcome_window();
  when_modal([](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "Are you sure you want to quit?");
    static_cast<QMessageBox *>(w)->button(QMessageBox::No)->click();
  });
  // No to the quit question keeps the window and sends nothing. Yes, even through close(), sends
  // action 0.
  child<QPushButton>("exitBtn")->click();
  EXPECT_TRUE(window()->isVisible());
  EXPECT_TRUE(engine().actions.empty());

  when_modal([](QWidget *w) { static_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
  window()->close();
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{0, 0}}));

  engine().actions.clear();
  // While a step runs, close() is ignored outright: no question, no modal widget, and the window
  // stays visible.
  gui->init_statusbar("Working", 1);
  window()->close();  // no question: nothing modal may come up
  settle();
  EXPECT_TRUE(window()->isVisible());
  EXPECT_FALSE(QApplication::activeModalWidget());
  gui->destroy_statusbar();
}

// Four rows: not installed, upgrade, current, other platform.
struct Rows {
  // Rows 0 to 2 use the MacOSX-ppc platform and row 3 another platform. Rows 1 and 2 are
  // installed: row 1 at 1.0.2, below the official 1.0.20, and row 2 at 1.0.20.
  std::vector<i_license_list> rows;
  Rows() {
    const char *names[] = {"alpha", "beta", "gamma", "delta"};
    for (int i = 0; i < 4; ++i) {
      i_license_list r{};
      r.id = 100 + i;
      r.product = const_cast<char *>(names[i]);
      r.display_name = const_cast<char *>("");
      r.opsys = const_cast<char *>(i == 3 ? "Linux-x86" : "MacOSX-ppc");
      r.official_release[0] = 1;
      r.official_release[2] = 20;
      r.install_state = (i == 1 || i == 2) ? 1 : 0;
      r.installed_version[0] = 1;
      r.installed_version[2] = i == 1 ? 2 : 20;
      rows.push_back(r);
    }
    // Gives each row a status from the double: rows 0, 1, 2, 3 get 4, 2, 6, 7, which show as "Not
    // Installed", "Upgrade Available", the third colour, and an N/A latest version.
    engine().statuses = {4, 2, 6, 7};
  }
};

TEST_F(ModuleTest, ProductTableTextsColoursAndToolbar) {
  Rows data;
  EXPECT_EQ(gui->main_window(data.rows.data(), 4), 1);
  // The product table is page 2, which hides the title frame and enables Prev.
  EXPECT_EQ(page(), 2);
  EXPECT_FALSE(child<QWidget>("titleFrame")->isVisible());
  EXPECT_TRUE(enabled("prevBtn"));
  auto *table = child<QTableWidget>("licTable");
  ASSERT_EQ(table->rowCount(), 4);
  ASSERT_EQ(table->columnCount(), 6);
  EXPECT_EQ(table->horizontalHeaderItem(4)->text(), "Ver Inst");
  EXPECT_EQ(table->item(1, 3)->text(), "Upgrade Available");
  // The installed column shows the row's installed version, 1.0.2 here. A row that is not
  // installed shows an empty cell, and status 7 adds "(N/A)" to the latest version.
  EXPECT_EQ(table->item(1, 4)->text(), "1.0.2");
  EXPECT_EQ(table->item(0, 4)->text(), "");
  EXPECT_EQ(table->item(3, 5)->text(), "1.0.20 (N/A)");
  const QColor colours[] = {{247, 201, 201}, {242, 242, 195}, {202, 237, 195}, {224, 224, 224}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(table->item(r, c)->background().color(), colours[r]) << r << "," << c;
      // Every cell takes its row's status colour and is selectable but not editable.
      EXPECT_EQ(table->item(r, c)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
  }

  const char *buttons[] = {"licInstallBtn", "licReinstallBtn", "licUninstallBtn", "licUpgradeBtn"};
  const char *names[] = {"install", "reinstall", "uninstall", "upgrade"};
  auto shows = [&](int b, const char *state) {
    const QImage shown = child<QLabel>(buttons[b])->pixmap().toImage();
    const QImage wanted = QPixmap(QString(":/%1_%2.png").arg(names[b], state)).toImage();
    // Compares the label's pixmap with the resource image for that button and state. If the
    // resource is missing, the check fails instead of two null images matching.
    return !wanted.isNull() && shown == wanted;
  };
  for (int b = 0; b < 4; ++b) EXPECT_TRUE(shows(b, "disabled")) << b;

  // Which buttons light up for each row, and which action a release sends.
  struct Case {
    int row;
    bool lit[4];
  };
  // Expected lit buttons per row: the uninstalled row offers install only, the upgradable row
  // everything except install, the current row reinstall and uninstall, and the other-platform row
  // nothing.
  const std::vector<Case> cases = {{0, {true, false, false, false}},
                                   {1, {false, true, true, true}},
                                   {2, {false, true, true, false}},
                                   {3, {false, false, false, false}}};
  // Action codes by button: install 5, reinstall 8, uninstall 6, upgrade 7. The selected row index
  // is sent as the second value.
  const int codes[] = {5, 8, 6, 7};
  for (const Case &c : cases) {
    table->selectRow(c.row);
    for (int b = 0; b < 4; ++b) {
      EXPECT_TRUE(shows(b, c.lit[b] ? "mouseout" : "disabled")) << c.row << " " << names[b];
      auto *button = child<QLabel>(buttons[b]);
      // A dark button shows no focus, so it takes none.
      EXPECT_EQ(button->focusPolicy(), c.lit[b] ? Qt::StrongFocus : Qt::NoFocus)
          << c.row << " " << names[b];
      engine().actions.clear();
      // A lit button shows "pressed" while held and sends its action on release. It then shows
      // "mouseover" until a Leave event returns it to "mouseout".
      QTest::mousePress(button, Qt::LeftButton);
      if (c.lit[b]) EXPECT_TRUE(shows(b, "pressed"));
      QTest::mouseRelease(button, Qt::LeftButton);
      if (c.lit[b]) {
        EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{codes[b], c.row}}));
        EXPECT_TRUE(shows(b, "mouseover"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_TRUE(shows(b, "mouseout"));
      } else {
        // A dark button ignores the whole press and release, sends nothing, and keeps its disabled
        // image.
        EXPECT_TRUE(engine().actions.empty()) << c.row << " " << names[b];
        EXPECT_TRUE(shows(b, "disabled"));
      }
    }
  }
}

// The engine refuses the installer's own uninstall: its row does not offer
// it; reinstall stays, and other rows keep their uninstall.
TEST_F(ModuleTest, TheInstallersOwnRowOffersNoUninstall) {
  Rows data;
  // Only the product name marks the row as the installer's own. The row's status is still 6, as in
  // the current row above.
  data.rows[2].product = const_cast<char *>("INSTALLER");
  gui->main_window(data.rows.data(), 4);
  auto *table = child<QTableWidget>("licTable");
  auto *uninstall = child<QLabel>("licUninstallBtn");
  auto click = [&](const char *button) {
    engine().actions.clear();
    QTest::mouseClick(child<QLabel>(button), Qt::LeftButton);
    return engine().actions;
  };
  using Actions = std::vector<std::pair<int, int>>;
  // Uninstall takes no focus on that row and sends nothing, while reinstall still sends 8 for row
  // 2. Another row's uninstall still sends 6.
  table->selectRow(2);
  EXPECT_EQ(uninstall->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(click("licUninstallBtn"), Actions{});
  EXPECT_EQ(click("licReinstallBtn"), (Actions{{8, 2}}));
  table->selectRow(1);
  EXPECT_EQ(uninstall->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(click("licUninstallBtn"), (Actions{{6, 1}}));
}

TEST_F(ModuleTest, RowActionsGoToTheFirstRowWithTheSelectedId) {
  Rows data;
  // Row 3 becomes a copy of row 0, and its status is changed to 4 so that install lights up for
  // it.
  data.rows[3] = data.rows[0];  // a second row with id 100
  engine().statuses = {4, 2, 6, 4};
  gui->main_window(data.rows.data(), 4);
  auto *table = child<QTableWidget>("licTable");
  table->selectRow(3);
  engine().actions.clear();
  QTest::mouseClick(child<QLabel>("licInstallBtn"), Qt::LeftButton);
  // The action is sent for row 0, not row 3: the selection is resolved through its id to the first
  // row carrying that id.
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{5, 0}}));

  // The dispatcher rebuilds the list inside the action: an empty one.
  engine().on_action = [this](int, int) { gui->main_window(nullptr, 0); };
  table->selectRow(0);
  QTest::mouseClick(child<QLabel>("licInstallBtn"), Qt::LeftButton);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(table->columnCount(), 6);
  EXPECT_TRUE(table->selectedItems().isEmpty());
}

TEST_F(ModuleTest, RebuildLeavesTheKeysOnTheRowTheyWereOn) {
  Rows data;
  gui->main_window(data.rows.data(), 4);
  auto *table = child<QTableWidget>("licTable");
  // Row 2 is gamma, id 102, and the focus starts on its uninstall button.
  table->selectRow(2);
  child<QWidget>("licUninstallBtn")->setFocus();

  // The action's rebuild lists the rows in another order: the keys go back
  // to the table, at the row with the same id, which is current but not
  // selected, and every toolbar button is dark.
  engine().on_action = [&](int, int) {
    // Swaps rows 0 and 2 together with their statuses, so every id keeps its status and gamma now
    // sits at row 0.
    std::swap(data.rows[0], data.rows[2]);
    engine().statuses = {6, 2, 4, 7};
    gui->main_window(data.rows.data(), 4);
  };
  QTest::mouseClick(child<QLabel>("licUninstallBtn"), Qt::LeftButton);
  ASSERT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{6, 2}}));
  EXPECT_EQ(window()->focusWidget(), table);
  // Focus returns to the table, on row 0 where id 102 now is. The row is current but not selected,
  // so every toolbar button is dark and unfocusable.
  EXPECT_EQ(table->currentRow(), 0);
  EXPECT_EQ(table->item(0, 1)->text(), "gamma");
  EXPECT_TRUE(table->selectedItems().isEmpty());
  for (const char *b : {"licInstallBtn", "licReinstallBtn", "licUninstallBtn", "licUpgradeBtn"})
    EXPECT_EQ(child<QWidget>(b)->focusPolicy(), Qt::NoFocus) << b;

  // A row that is gone leaves the first row current; an empty list leaves
  // nothing in the table to show focus, so the keys go to Prev.
  table->setCurrentCell(3, 0);
  engine().on_action = nullptr;
  gui->main_window(data.rows.data(), 3);
  EXPECT_EQ(table->currentRow(), 0);
  EXPECT_EQ(window()->focusWidget(), table);
  gui->main_window(nullptr, 0);
  // With no rows, focus moves to Prev.
  EXPECT_EQ(window()->focusWidget(), child<QWidget>("prevBtn"));
}

TEST_F(ModuleTest, ProxyWindowShowsStoredSettingsAndStoresWithoutLocalNetworks) {
  // The fields are type, host, port, user, password and local networks. Stored type 2 must show as
  // SOCKS5 in the dialog.
  engine().proxy = {2, "socks.local", 1080, "bob", "hunter2", "10.0.0.0/8"};
  when_modal([](QWidget *w) {
    EXPECT_EQ(w->findChild<QComboBox *>("proxyTypeBox")->currentText(), "SOCKS5");
    EXPECT_EQ(w->findChild<QSpinBox *>("proxyPortSpin")->value(), 1080);
    auto *pass = w->findChild<QLineEdit *>("proxyPassEdit");
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    w->findChild<QComboBox *>("proxyTypeBox")->setCurrentIndex(2);  // WEB
    w->findChild<QPushButton *>("okBtn")->click();
  });
  EXPECT_EQ(gui->advanced_window(), 1);
  ASSERT_EQ(engine().proxy_writes.size(), 1u);
  const StoredProxy &w = engine().proxy_writes[0];
  // Combo index 2, shown as WEB, is stored as type 1. The other fields are written back unchanged,
  // except local networks, which are written empty.
  EXPECT_EQ(w.type, 1);
  EXPECT_EQ(w.host, "socks.local");
  EXPECT_EQ(w.port, 1080);
  EXPECT_EQ(w.user, "bob");
  EXPECT_EQ(w.password, "hunter2");
  EXPECT_EQ(w.localnets, "");
  // Confirming the dialog still leads on with action 3.
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{3, 0}}));
}

TEST_F(ModuleTest, ProxyWindowCancelledOrUnreadableStillLeadsOn) {
  // Cancelling writes nothing but still sends action 3.
  when_modal([](QWidget *w) { w->findChild<QPushButton *>("cancelBtn")->click(); });
  gui->advanced_window();
  EXPECT_TRUE(engine().proxy_writes.empty());
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{3, 0}}));

  engine().actions.clear();
  // With the settings neither readable nor writable, the dialog shows type NONE and port 8080.
  // Each failure adds its own log line, and action 3 is still sent.
  engine().proxy_readable = false;
  engine().proxy_writable = false;
  when_modal([](QWidget *w) {
    EXPECT_EQ(w->findChild<QComboBox *>("proxyTypeBox")->currentText(), "NONE");
    EXPECT_EQ(w->findChild<QSpinBox *>("proxyPortSpin")->value(), 8080);
    w->findChild<QPushButton *>("okBtn")->click();
  });
  gui->advanced_window();
  ASSERT_EQ(engine().log.size(), 2u);
  EXPECT_EQ(engine().log[0],
            "qt_advanced_window(): unable to retrieve proxy settings: installer.xml unreadable\r\n");
  EXPECT_EQ(engine().log[1],
            "qt_advanced_window(): unable to update proxy settings: installer.xml not writable\r\n");
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{3, 0}}));
}

TEST_F(ModuleTest, OfflineDirectoryChosenOrCancelled) {
  // A previous directory and source 1 are set to show what a rejected dialog clears and what it
  // keeps.
  engine().globals.offline_dir = strdup("/old");
  engine().globals.source = 1;
  when_modal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
  // Rejecting answers 0, empties offline_dir, keeps the source, and sends no action.
  EXPECT_EQ(gui->havedisk_window(), 0);
  EXPECT_EQ(engine().globals.offline_dir, nullptr);
  EXPECT_EQ(engine().globals.source, 1);
  EXPECT_TRUE(engine().actions.empty());

  char tmpl[] = "/tmp/korvane_offline_XXXXXX";
  // A real, freshly made directory is needed so that the file dialog can select and accept it.
  ASSERT_TRUE(mkdtemp(tmpl));
  when_modal([&](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Select directory");
    dialog->setDirectory(tmpl);
    dialog->selectFile(tmpl);
    static_cast<QDialog *>(dialog)->accept();
  });
  // Accepting answers 1, stores the chosen path, sets source to 2, and sends action 3.
  EXPECT_EQ(gui->havedisk_window(), 1);
  EXPECT_STREQ(engine().globals.offline_dir, tmpl);
  EXPECT_EQ(engine().globals.source, 2);
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{3, 0}}));
  rmdir(tmpl);
}

TEST_F(ModuleTest, MessageBoxIconsHaveATwiceSizedForm) {
  const std::pair<QStyle::StandardPixmap, const char *> icons[] = {
      {QStyle::SP_MessageBoxInformation, "box_information"},
      {QStyle::SP_MessageBoxQuestion, "box_question"},
      {QStyle::SP_MessageBoxWarning, "box_warning"},
      {QStyle::SP_MessageBoxCritical, "box_critical"}};
  for (const auto &[which, name] : icons) {
    // Each of the four standard message-box icons from the application style must match a resource
    // image.
    const QIcon icon = QApplication::style()->standardIcon(which);
    for (const qreal ratio : {1.0, 2.0}) {
      // As a message box asks for it at its size and the screen's ratio.
      const QPixmap shown = icon.pixmap(QSize(32, 32), ratio);
      const QImage drawn(QString(ratio == 1.0 ? ":/%1.png" : ":/%1@2x.png").arg(name));
      ASSERT_FALSE(drawn.isNull()) << name;
      EXPECT_EQ(shown.size(), QSize(32, 32) * ratio) << name << " " << ratio;
      // Both sides are converted to ARGB32 so that only pixels are compared, not storage formats.
      EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32),
                drawn.convertToFormat(QImage::Format_ARGB32))
          << name << " " << ratio;
    }
  }
}

TEST_F(ModuleTest, ReadmeWindowOpensWithoutWaiting) {
  gui->welcome_window();
  char tmpl[] = "/tmp/korvane_readme_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string text = std::string(tmpl) + "/README.txt";
  const std::string other = std::string(tmpl) + "/OTHER.txt";
  // Each file is written to disk and also entered in the engine double's file table with the same
  // content.
  for (const auto &[file, line] : {std::pair{text, "Read me first\n"}, std::pair{other, "Other\n"}}) {
    FILE *f = std::fopen(file.c_str(), "w");
    std::fputs(line, f);
    std::fclose(f);
  }
  engine().files = {{text, "Read me first\n"}, {other, "Other\n"}};
  const auto readmes = [] {
    std::vector<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == "helpWindow") found.push_back(w);
    return found;
  };
  // A plain-text first argument is shown even though the HTML path does not exist. The call
  // returns 1 at once, with no modal loop, and creates exactly one helpWindow.
  EXPECT_EQ(gui->show_readme(text.c_str(), "/nonexistent/index.html"), 1);
  EXPECT_FALSE(QApplication::activeModalWidget());
  ASSERT_EQ(readmes().size(), 1u);
  QWidget *help = readmes()[0];
  ASSERT_TRUE(help->isVisible());
  EXPECT_EQ(help->findChild<QTextEdit *>("helpDoc")->toPlainText(), "Read me first\n");
  // In front of the window that asked for it, and the one that takes keys:
  // its transient, which a window manager keeps above it.
  EXPECT_TRUE(QTest::qWaitForWindowActive(help));
  EXPECT_EQ(QApplication::activeWindow(), help);
  ASSERT_TRUE(help->windowHandle());
  // The readme window is active and its transient parent is the main window's native window.
  EXPECT_EQ(help->windowHandle()->transientParent(), window()->windowHandle());

  // The next readme, with the first still open or closed by either key,
  // comes in the same window.
  for (auto [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier},
                                std::pair{Qt::Key_W, Qt::ControlModifier}}) {
    // Whether the window is open, or was closed by Esc or Ctrl+W, each new readme reuses the same
    // helpWindow and replaces its text.
    EXPECT_EQ(gui->show_readme(other.c_str(), nullptr), 1);
    ASSERT_EQ(readmes(), std::vector<QWidget *>{help});
    EXPECT_EQ(help->findChild<QTextEdit *>("helpDoc")->toPlainText(), "Other\n");
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help->findChild<QTextEdit *>("helpDoc"), key, modifiers);
    EXPECT_FALSE(help->isVisible()) << key;
    EXPECT_EQ(gui->show_readme(text.c_str(), nullptr), 1);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(readmes(), std::vector<QWidget *>{help});
  }
  help->close();
  // With both paths null the call still answers 1 and leaves the closed window hidden.
  EXPECT_EQ(gui->show_readme(nullptr, nullptr), 1);
  EXPECT_FALSE(help->isVisible());
  std::remove(text.c_str());
  std::remove(other.c_str());
  rmdir(tmpl);
}

// A plain-text readme is read through the engine, as the console reads it;
// one the engine refuses (a device, a FIFO) is not shown: the console's
// message in a box, the reason in the log.
TEST_F(ModuleTest, ReadmeTheEngineRefusesIsNotShown) {
  gui->welcome_window();
  // The plain-text readme is shown with the content the engine double holds for that path.
  engine().files = {{"/srv/k/README.txt", "Readable\n"}};
  ASSERT_EQ(gui->show_readme("/srv/k/README.txt", nullptr), 1);
  QWidget *help = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "helpWindow" && w->isVisible()) help = w;
  ASSERT_TRUE(help);
  help->close();

  // Refused paths go in the second argument. Each is read through the engine exactly once, answers
  // 0, shows the console's message in a box, logs the reason, and leaves the readme window hidden.
  for (const char *refused : {"/dev/zero", "/srv/k/fifo"}) {
    engine().reads.clear();
    engine().log.clear();
    QString box;
    when_modal([&box](QWidget *w) {
      auto *message = qobject_cast<QMessageBox *>(w);
      ASSERT_TRUE(message);
      box = message->text();
      message->accept();
    });
    EXPECT_EQ(gui->show_readme(nullptr, refused), 0) << refused;
    EXPECT_EQ(engine().reads, std::vector<std::string>{refused});
    EXPECT_EQ(box.toStdString(), std::string("could not read readme file ") + refused);
    EXPECT_EQ(engine().log, std::vector<std::string>{std::string("qt_show_readme(): could not read readme file ") +
                                                      refused + ": not a regular file\r\n"});
    EXPECT_FALSE(help->isVisible()) << refused;
  }
  // Neither a folder nor an HTML page is read whole by the engine: the
  // window reads the page's files itself, inside the folder.
  engine().reads.clear();
  // An HTML path in the second argument answers 1 without any engine read.
  EXPECT_EQ(gui->show_readme(nullptr, "/nonexistent/index.html"), 1);
  EXPECT_TRUE(engine().reads.empty());
  help->close();
}

TEST_F(ModuleTest, CleanUpClosesTheWindowWithoutAsking) {
  gui->welcome_window();
  // cleanup(0) answers 1 and hides the window with no question and no action.
  EXPECT_EQ(gui->cleanup(0), 1);
  settle();
  EXPECT_FALSE(window()->isVisible());
  EXPECT_FALSE(QApplication::activeModalWidget());
  EXPECT_TRUE(engine().actions.empty());
  // Showing it again means later tests find a visible window.
  window()->show();  // for any test after this one
}

}  // namespace
