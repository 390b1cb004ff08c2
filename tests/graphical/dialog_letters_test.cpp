// Every window and dialog the module shows, walked as a keyboard user meets
// it: no two of its underlined letters are the same, and wherever Cancel
// shows it is Alt+C, and Alt+C cancels.
#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace {

// The key of a text's underlined letter ("Alt+C"), or an empty text.
std::string letter_key(const QString &text) {
  return QKeySequence::mnemonic(text).toString().toStdString();
}

// Underlined letters as (key, the text that shows it).
using Letters = std::vector<std::pair<std::string, std::string>>;

void add(Letters &letters, const QString &text) {
  const std::string key = letter_key(text);
  if (!key.empty()) letters.emplace_back(key, text.toStdString());
}

// The letters of one window: its visible buttons, labels and group titles
// and the menus of its menu bar; and, as groups of their own, the items of
// each of those menus.
std::vector<Letters> letters_of(QWidget *window) {
  std::vector<Letters> groups(1);
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (w->window() != window || !w->isVisible()) continue;
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
      add(groups[0], button->text());
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
      add(groups[0], label->text());
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
      add(groups[0], group->title());
    } else if (auto *bar = qobject_cast<QMenuBar *>(w)) {
      for (QAction *menu : bar->actions()) {
        add(groups[0], menu->text());
        if (!menu->menu()) continue;
        Letters items;
        for (QAction *item : menu->menu()->actions()) add(items, item->text());
        groups.push_back(items);
      }
    }
  }
  return groups;
}

bool shows_cancel(QWidget *window) {
  for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
    if (b->isVisible() && QString(b->text()).remove('&') == "Cancel") return true;
  return false;
}

void expect_own_letters(QWidget *window, const std::string &what) {
  int seen = 0;
  for (const Letters &letters : letters_of(window)) {
    seen += static_cast<int>(letters.size());
    for (std::size_t i = 0; i < letters.size(); ++i)
      for (std::size_t j = i + 1; j < letters.size(); ++j)
        EXPECT_NE(letters[i].first, letters[j].first)
            << what << ": " << letters[i].second << " and " << letters[j].second;
  }
  for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
    if (b->isVisible() && QString(b->text()).remove('&') == "Cancel")
      EXPECT_EQ(letter_key(b->text()), "Alt+C") << what;
  // Not an empty walk: a window whose letters could not be read checks nothing.
  if (shows_cancel(window)) EXPECT_GE(seen, 2) << what;
}

// Checks the next modal window other than `skip` once it shows, then leaves
// it as a keyboard user would: Alt+C where Cancel shows, else No, the only
// button or the window's own way out. `more` runs before that.
void check_next_modal(const std::string &what, QWidget *skip = nullptr,
                      std::function<void(QWidget *)> more = {}) {
  when_modal(
      [what, more](QWidget *w) {
        // Letters act in the window that has the keys; on the offscreen
        // platform a dialog's own late activation may take them back from
        // the chooser it opened, so the keys must stay a moment.
        const auto take_keys = [w, what] {
          for (int i = 0; i < 20; ++i) {
            settle(50);
            if (QApplication::activeWindow() == w) break;
            w->activateWindow();
            QTest::qWaitForWindowActive(w, 500);
          }
          EXPECT_EQ(QApplication::activeWindow(), w) << what;
        };
        take_keys();
        expect_own_letters(w, what);
        if (more) {
          more(w);
          take_keys();
        }
        if (shows_cancel(w)) {
          QTest::keyClick(w, Qt::Key_C, Qt::AltModifier);
          // A letter clicks its button visibly, a moment later; what is still
          // open then did not cancel.
          QTimer::singleShot(3000, w, [w, what] {
            if (!w->isVisible()) return;
            ADD_FAILURE() << what << ": Alt+C left it open";
            static_cast<QDialog *>(w)->reject();
          });
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
          QAbstractButton *out = box->buttons().value(0);
          for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::NoRole) out = b;
          out->click();
        } else {
          static_cast<QDialog *>(w)->reject();
        }
      },
      skip);
}

TEST_F(ModuleTest, EveryDialogHasItsOwnLettersAndAltCCancels) {
  // The main window's pages.
  gui->welcome_window();
  settle();
  expect_own_letters(window(), "welcome page");
  gui->login_window();
  settle();
  expect_own_letters(window(), "login page");
  gui->main_window(nullptr, 0);
  settle();
  expect_own_letters(window(), "product page");

  // The boxes and dialogs, each through the slot that shows it; those with
  // Cancel must answer as cancelled.
  check_next_modal("message box");
  EXPECT_EQ(gui->message_box("Done"), 1);
  check_next_modal("yes/no box");
  EXPECT_EQ(gui->yesno_box("Go on?", nullptr, nullptr), 0);
  check_next_modal("install-all question");
  EXPECT_EQ(gui->yesno_box("Would you like to install all products?", "Yes", "No"), 0);
  gui->welcome_window();
  check_next_modal("quit question");
  window()->close();
  EXPECT_TRUE(engine().actions.empty());

  check_next_modal("new password");
  EXPECT_EQ(gui->textentry_box("Password", "x", 1, 1), nullptr);
  check_next_modal("text entry");
  EXPECT_EQ(gui->textentry_box("Name", "x", 0, 0), nullptr);
  check_next_modal("agreement");
  EXPECT_EQ(gui->show_eula("terms"), 0);
  const char *versions[] = {"1.0.19", "1.0.20"};
  check_next_modal("version choice");
  EXPECT_EQ(gui->select_version(versions, 2), -1);
  check_next_modal("open file");
  EXPECT_EQ(gui->file_browser("Pick", nullptr, "", 1), nullptr);
  check_next_modal("save file");
  EXPECT_EQ(gui->file_browser("Pick", nullptr, "", 0), nullptr);

  // The install path, and the directory chooser its Browse opens: Alt+C
  // there cancels only the chooser, and the typed path stays.
  check_next_modal("install path", nullptr, [](QWidget *path) {
    check_next_modal("install path, Browse", path);
    path->findChild<QPushButton *>("browseBtn")->click();  // returns when the chooser closed
    EXPECT_TRUE(path->isVisible());
    EXPECT_EQ(path->findChild<QLineEdit *>("dirEdit")->text(), "/opt/k");
  });
  EXPECT_EQ(gui->directory_browser("Install path", "/opt/k", 1), nullptr);

  // The proxy settings and the offline directory lead on or not as when
  // cancelled by the mouse.
  check_next_modal("proxy settings");
  EXPECT_EQ(gui->advanced_window(), 1);
  EXPECT_TRUE(engine().proxy_writes.empty());
  EXPECT_EQ(engine().actions, (std::vector<std::pair<int, int>>{{3, 0}}));
  engine().actions.clear();
  check_next_modal("Select directory");
  EXPECT_EQ(gui->havedisk_window(), 0);
  EXPECT_EQ(engine().globals.offline_dir, nullptr);
  EXPECT_TRUE(engine().actions.empty());

  // The readme window with its menus, and its About box.
  char tmpl[] = "/tmp/korvane_letters_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string readme = std::string(tmpl) + "/README.txt";
  if (FILE *f = std::fopen(readme.c_str(), "w")) {
    std::fputs("Read me\n", f);
    std::fclose(f);
  }
  engine().files[readme] = "Read me\n";
  gui->show_readme(readme.c_str(), nullptr);
  settle();
  QWidget *help = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "helpWindow" && w->isVisible()) help = w;
  ASSERT_TRUE(help);
  expect_own_letters(help, "readme window");
  check_next_modal("readme About box");
  help->findChild<QAction *>("action_About")->trigger();
  check_next_modal("readme Print dialog");
  help->findChild<QAction *>("action_Print")->trigger();
  help->close();
  std::remove(readme.c_str());
  rmdir(tmpl);
}

}  // namespace
