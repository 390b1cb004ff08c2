// The common widgets and the dialogs on their own, on the offscreen platform.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QFileDialog>
#include <QImage>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_choosers.h"
#include "mbutton.h"
#include "mdirdialog.h"
#include "meuladialog.h"
#include "mhelpwindow_old.h"
#include "mmisc.h"
#include "mproxydialog.h"
#include "proxy_fields.hpp"
#include "mselectversion.h"
#include "mtablewidget.h"
#include "mtextentrybox.h"
#include "qt_helpers.h"

namespace {

// Fixture shared by every widget test: it only makes sure one QApplication exists before any test
// of the suite runs; HelpWindowTest builds on it.
class WidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so both live in static
    // storage rather than on this function's stack.
    static int argc = 1;
    static char name[] = "widgets_test";
    static char *argv[] = {name, nullptr};
    // The third argument 0 leaves a platform already chosen in the environment as it is; only when
    // none is set do the tests run offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // One application serves the whole process: a later suite finds qApp set and makes none. The
    // object is never deleted and lives until the process exits.
    if (!qApp) new QApplication(argc, argv);
  }
};

// --- MButton -----------------------------------------------------------

struct Recorder {
  // Each entry is the signal's short name followed by the state it carried, e.g. "pressed0" or
  // "leave1", so a whole sequence compares as one vector.
  std::vector<std::string> seen;
  // Hooks all five MButton signals to add(); it must be called after the button exists and before
  // the events the test wants to see.
  void watch(MButton *b) {
    QObject::connect(b, &MButton::buttonPressed, [this](int s) { add("pressed", s); });
    QObject::connect(b, &MButton::buttonClicked, [this](int s) { add("clicked", s); });
    QObject::connect(b, &MButton::buttonReleased, [this](int s) { add("released", s); });
    QObject::connect(b, &MButton::buttonEnter, [this](int s) { add("enter", s); });
    QObject::connect(b, &MButton::buttonLeave, [this](int s) { add("leave", s); });
  }
  void add(const char *what, int state) { seen.push_back(what + std::to_string(state)); }
};

// Two press and release cycles, first with the left and then with the right mouse button: the
// expected vector shows one order of signals per cycle and a state that goes from 0 in the first
// cycle to 1 in the second.
TEST_F(WidgetTest, ButtonReportsPressAndReleaseWithAFlippingState) {
  Recorder r;  // outlives the button, whose signals it records
  MButton button;
  r.watch(&button);
  // QTest sends the press and release straight to the widget, so no window has to be shown for
  // this test.
  QTest::mousePress(&button, Qt::LeftButton);
  QTest::mouseRelease(&button, Qt::LeftButton);
  QTest::mousePress(&button, Qt::RightButton);
  QTest::mouseRelease(&button, Qt::RightButton);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"pressed0", "clicked0", "released0", "pressed1",
                                              "clicked1", "released1"}));
}

// Keys need a real focus chain, so the button sits in a shown window next to a line edit that Tab
// can move to.
TEST_F(WidgetTest, ButtonKeysWorkLikeTheMouseAndOtherKeysPassOn) {
  Recorder r;  // outlives the button: it reports losing the focus as it goes
  QWidget window;
  auto *button = new MButton(&window);
  auto *edit = new QLineEdit(&window);
  auto *layout = new QHBoxLayout(&window);
  layout->addWidget(button);
  layout->addWidget(edit);
  window.show();
  QApplication::setActiveWindow(&window);
  // Key events and focus changes are only meaningful once the window is active; the test stops
  // here if it never becomes so.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  settle();

  r.watch(button);
  // Each key must give a full pressed, something, released sequence of three entries; only the
  // first and last names are checked, not the states or the middle entry.
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    r.seen.clear();
    QTest::keyPress(button, key);
    QTest::keyRelease(button, key);
    // ASSERT rather than EXPECT: the indexing below would read past the end if fewer than three
    // signals came.
    ASSERT_EQ(r.seen.size(), 3u) << key;
    EXPECT_EQ(r.seen[0].substr(0, 7), "pressed");
    EXPECT_EQ(r.seen[2].substr(0, 8), "released");
  }
  r.seen.clear();
  // An ordinary letter makes the button emit nothing.
  QTest::keyClick(button, Qt::Key_A);
  EXPECT_TRUE(r.seen.empty());

  // Tab is not the button's: the focus moves on, and the button reports
  // the focus leaving as the pointer leaving.
  QTest::keyClick(button, Qt::Key_Tab);
  EXPECT_TRUE(edit->hasFocus());
  // After the three key cycles the state the button reports is 1, and losing the focus is reported
  // as a leave with that state.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"leave1"}));
  r.seen.clear();
  // Getting the focus back by tab is reported as an enter, with the state unchanged.
  button->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"enter1"}));
}

// --- MTableWidget ------------------------------------------------------

struct TableCase {
  std::vector<QString> headers;
  std::vector<std::vector<QString>> rows;
  int checkable_column = -1;
};

// Natural width of each column as the widget measures it (before spreading).
std::vector<int> natural_widths(const MTableWidget &t) {
  const QFontMetrics m(t.font());
  std::vector<int> widths;
  for (int c = 0; c < t.columnCount(); ++c) {
    // Header width is the text's advance plus 4; for example a header measuring 40 pixels starts
    // the column at 44.
    int w = m.horizontalAdvance(t.horizontalHeaderItem(c)->text()) + 4;
    for (int r = 0; r < t.rowCount(); ++r) {
      const QTableWidgetItem *it = t.item(r, c);
      // A checkable cell counts as a fixed 23 pixels whatever its text; any other cell counts its
      // text's advance.
      const int cell = (it->flags() & Qt::ItemIsUserCheckable) ? 23 : m.horizontalAdvance(it->text());
      w = std::max(w, cell);
    }
    // 8 pixels of padding go on top of the widest entry: with the header at 44 and the widest cell
    // at 55 the column's natural width is 63.
    widths.push_back(w + 8);
  }
  return widths;
}

// Builds the table from a TableCase; every row must have one string per header, since the loop
// indexes rows by column count without checks.
void fill(MTableWidget &t, const TableCase &tc) {
  t.setColumnCount(static_cast<int>(tc.headers.size()));
  t.setRowCount(static_cast<int>(tc.rows.size()));
  // Header items and cells are handed to the table, which owns them from then on.
  for (int c = 0; c < t.columnCount(); ++c)
    t.setHorizontalHeaderItem(c, new QTableWidgetItem(tc.headers[static_cast<size_t>(c)]));
  for (int r = 0; r < t.rowCount(); ++r) {
    for (int c = 0; c < t.columnCount(); ++c) {
      auto *item = new QTableWidgetItem(tc.rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
      // Qt's default item flags include user-checkable; the product table's
      // cells are only selectable and enabled.
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled |
                     (c == tc.checkable_column ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
      t.setItem(r, c, item);
    }
  }
}

// Width left over once the columns' natural total, both frame sides, the scroll bar and one pixel
// are taken from 350; for example a total of 200, a frame of 1 and a bar of 16 leave
// 350-200-2-16-1 = 131.
int spare_for(const MTableWidget &t, int total) {
  int scroll = t.verticalScrollBar()->width();
  // A scroll bar reporting more than 50 pixels is counted as 16 instead.
  if (scroll > 50) scroll = 16;
  return 350 - total - 2 * t.frameWidth() - scroll - 1;
}

// Three plain columns narrow enough to leave spare room: the extra width each gets over its
// natural width must add up to exactly the spare computed above.
TEST_F(WidgetTest, TableSpreadsSpareWidthFromTheFirstColumnOn) {
  MTableWidget t;
  fill(t, {{"License", "Product", "Status"}, {{"12345", "Payment server", "Installed"}, {"1", "2", "3"}}});
  const std::vector<int> natural = natural_widths(t);
  // Natural widths were taken before this call, so the difference afterwards is only what the
  // spreading added.
  t.resizeColumnsToContents();
  const int total = natural[0] + natural[1] + natural[2];
  const int spare = spare_for(t, total);
  // With three pixels or fewer the ordering checks below would say little, so the test requires
  // more.
  ASSERT_GT(spare, 3);
  std::vector<int> extra;
  for (int c = 0; c < 3; ++c) extra.push_back(t.columnWidth(c) - natural[static_cast<size_t>(c)]);
  EXPECT_EQ(extra[0] + extra[1] + extra[2], spare);
  // One pixel at a time from column 0: earlier columns get the odd pixels.
  EXPECT_GE(extra[0], extra[1]);
  EXPECT_GE(extra[1], extra[2]);
  // With 131 spare pixels the extras come out as 44, 44 and 43: at most one pixel apart, and never
  // larger in a later column.
  EXPECT_LE(extra[0] - extra[2], 1);
}

// Three separate tables: one too wide to spread, one with a checkable first column, and one where
// both columns are checkable.
TEST_F(WidgetTest, TableKeepsContentWidthsWhenTooWideAndSkipsCheckableColumns) {
  {
    MTableWidget t;
    // 80 'W' characters in each column leave no spare width, so each column stays exactly at its
    // natural width.
    const QString wide(80, 'W');
    fill(t, {{"A", "B"}, {{wide, wide}}});
    const std::vector<int> natural = natural_widths(t);
    t.resizeColumnsToContents();
    EXPECT_EQ(t.columnWidth(0), natural[0]);
    EXPECT_EQ(t.columnWidth(1), natural[1]);
  }
  {
    MTableWidget t;
    fill(t, {{"", "Name"}, {{"", "n"}}, 0});
    t.resizeColumnsToContents();
    EXPECT_EQ(t.columnWidth(0), 23 + 8);  // checkable: content width, nothing more
    // The plain column next to a checkable one receives all the spare width.
    EXPECT_GT(t.columnWidth(1), natural_widths(t)[1]);
  }
  {
    // Every column checkable: the spreading has nobody to give to and ends.
    MTableWidget t;
    fill(t, {{"", ""}, {{"", ""}}, 0});
    // fill() marks only column 0 checkable, so column 1's cell is made checkable here by hand.
    t.item(0, 1)->setFlags(t.item(0, 1)->flags() | Qt::ItemIsUserCheckable);
    t.resizeColumnsToContents();
    // 31 is the fixed 23 of a checkable cell plus the 8 of padding; both columns stay at it.
    EXPECT_EQ(t.columnWidth(0), 31);
    EXPECT_EQ(t.columnWidth(1), 31);
  }
}

// Row counts on both sides of 1000 and well past it: every row, first, middle and last, must get
// the same height.
TEST_F(WidgetTest, TableGivesEveryRowOneHeightWhateverTheCount) {
  // The height wanted is the table font's line height plus 4.
  const int wanted = QFontMetrics(MTableWidget().font()).height() + 4;
  for (int rows : {300, 999, 1000, 3000}) {
    MTableWidget t;
    t.setColumnCount(1);
    t.setRowCount(rows);
    t.setHorizontalHeaderItem(0, new QTableWidgetItem("H"));
    for (int r = 0; r < rows; ++r) t.setItem(r, 0, new QTableWidgetItem("x"));
    // The last row must differ from the wanted height before resizing, otherwise the check after
    // resizeColumnsToContents would prove nothing.
    ASSERT_NE(t.rowHeight(rows - 1), wanted);
    t.resizeColumnsToContents();
    // Row heights are set as a side effect of resizeColumnsToContents, not by adding rows.
    for (int r : {0, rows / 2, rows - 1}) EXPECT_EQ(t.rowHeight(r), wanted) << rows << " rows, row " << r;
    // A table refilled with more rows keeps the height for the new ones.
    t.setRowCount(rows + 5);
    EXPECT_EQ(t.rowHeight(rows + 4), wanted) << rows;
  }
}

// --- MTextEntryBox and message boxes -----------------------------------

TEST_F(WidgetTest, TextEntryWithConfirmationMasksBothAndRefusesDifferentTexts) {
  // With both trailing numeric arguments at 1 the box shows two masked fields, both filled with
  // the text passed in.
  MTextEntryBox box(nullptr, "New password", "secret", 1, 1, "Title");
  auto *entry = box.findChild<QLineEdit *>("entryEdit");
  auto *again = box.findChild<QLineEdit *>("againEdit");
  EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
  EXPECT_EQ(again->echoMode(), QLineEdit::Password);
  EXPECT_EQ(entry->text(), "secret");
  EXPECT_EQ(again->text(), "secret");
  EXPECT_EQ(box.windowTitle(), "Title");

  // Different texts: the first Ok must be refused with a warning box while the entry box stays
  // open.
  again->setText("other");
  QString warned;
  // The entry box is itself modal during exec(), so it is passed as the window to skip; the
  // handler fires only for the warning box on top of it.
  when_modal([&](QWidget *w) {
    warned = w->windowTitle() + "|" + static_cast<QMessageBox *>(w)->text();
    static_cast<QDialog *>(w)->accept();
    // The entry box stays open; equal texts then close it as accepted.
    again->setText("secret");
    // The second click is queued, not made at once, so it runs after the warning box has closed
    // and its nested loop has returned.
    QTimer::singleShot(0, [&] { box.findChild<QPushButton *>("okBtn")->click(); });
  }, &box);
  // Queued before exec() starts; it runs inside exec's event loop with the texts still different.
  QTimer::singleShot(0, [&] { box.findChild<QPushButton *>("okBtn")->click(); });
  EXPECT_EQ(box.exec(), QDialog::Accepted);
  EXPECT_EQ(warned, "Text Entry Error|Fields do not match");
  // getText hands back a heap buffer that the caller owns and releases with free.
  char *text = box.getText();
  EXPECT_STREQ(text, "secret");
  std::free(text);
}

TEST_F(WidgetTest, TextEntryWithoutConfirmationHasOneFieldAndAlwaysAccepts) {
  // With both numeric arguments 0 and no title, only one unmasked field is used and the default
  // title applies.
  MTextEntryBox box(nullptr, "Name", nullptr, 0, 0, nullptr);
  box.show();
  // The box must be shown first, since isVisible is false for any child of a hidden window.
  EXPECT_FALSE(box.findChild<QLineEdit *>("againEdit")->isVisible());
  EXPECT_EQ(box.findChild<QLineEdit *>("entryEdit")->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(box.windowTitle(), "Text Entry Box");
  box.findChild<QLineEdit *>("entryEdit")->setText("Zoë");
  QTimer::singleShot(0, [&] { box.findChild<QPushButton *>("okBtn")->click(); });
  EXPECT_EQ(box.exec(), QDialog::Accepted);
  char *text = box.getText();
  EXPECT_STREQ(text, "Zo\xc3\xab");  // UTF-8
  std::free(text);
}

// Each case answers the question box one way; a plain Return must give No, so No is the box's
// default button.
TEST_F(WidgetTest, QuestionBoxDefaultsToNo) {
  struct Case {
    const char *name;
    std::function<void(QMessageBox *)> act;
    int answer;
  };
  const std::vector<Case> cases = {
      {"return", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, QMessageBox::No},
      {"yes", [](QMessageBox *b) { b->button(QMessageBox::Yes)->click(); }, QMessageBox::Yes},
      {"no", [](QMessageBox *b) { b->button(QMessageBox::No)->click(); }, QMessageBox::No},
  };
  for (const Case &c : cases) {
    // No widget to skip here: the question box is the only modal window while MQuestMsgBox runs.
    when_modal([&](QWidget *w) { c.act(static_cast<QMessageBox *>(w)); });
    EXPECT_EQ(MQuestMsgBox(nullptr, "T", "Q"), c.answer) << c.name;
  }
}

// --- Dialogs -----------------------------------------------------------

TEST_F(WidgetTest, DirectoryDialogNeedsTextAndKeepsItWhenBrowseIsCancelled) {
  // An empty starting path leaves Ok disabled until the field holds at least one character.
  MDirDialog dialog(nullptr, "Pick", "");
  auto *edit = dialog.findChild<QLineEdit *>("dirEdit");
  auto *ok = dialog.findChild<QPushButton *>("okBtn");
  EXPECT_EQ(dialog.windowTitle(), "Pick");
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClicks(edit, "/");
  EXPECT_TRUE(ok->isEnabled());
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_FALSE(ok->isEnabled());
  edit->setText("/typed");
  dialog.show();
  // The dialog is shown and excluded, so the handler cancels only the browse chooser that
  // browseBtn opens on top of it.
  when_modal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); }, &dialog);
  dialog.findChild<QPushButton *>("browseBtn")->click();
  // The cancelled chooser leaves the typed text untouched.
  EXPECT_EQ(dialog.getDir(), "/typed");
}

// The folder chooser hands back the folder its field names, also when Qt's
// list still has the folder shown selected before the one typed (as Qt 6.4
// leaves it after a path was typed past that folder, when the folder above
// holds many entries); a folder selected in the list, whose name Qt writes
// into the field, or no text, as before.
TEST_F(WidgetTest, FolderChooserHandsBackTheFolderItsFieldNames) {
  // mkdtemp replaces the six X's in the buffer with a unique name and creates the folder, so each
  // run works in a fresh tree that is removed at the end.
  char tmpl[] = "/tmp/korvane_chooser_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::filesystem::path base = tmpl;
  // The tree gives a "disk" folder both one and two levels below "shown", so typed paths of either
  // depth have a target.
  std::filesystem::create_directories(base / "shown/set/disk");
  std::filesystem::create_directories(base / "shown/disk");
  const QString shown = QString::fromStdString((base / "shown").string());
  struct Case {
    const char *name;
    QString typed;     // typed into the field, the folder shown left selected
    QString selected;  // else this folder selected in the list
    QString expected;
  };
  // The first three cases type a path, absolute or relative to the shown folder; the next two
  // select a row; the last leaves the field empty, which must yield the shown folder itself.
  const Case cases[] = {
      {"typed one level down", shown + "/disk", "", shown + "/disk"},
      {"typed two levels down", shown + "/set/disk", "", shown + "/set/disk"},
      {"typed name", "disk", "", shown + "/disk"},
      {"picked in the list", "", shown + "/disk", shown + "/disk"},
      {"the folder shown selected", "", shown, shown},
      {"nothing typed", "", "", shown},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Runs inside the chooser that choose_directory opens; the chooser's own list view, name field
    // and file system model are found by their object names.
    when_modal([&](QWidget *w) {
      auto *chooser = qobject_cast<QFileDialog *>(w);
      auto *list = chooser->findChild<QAbstractItemView *>("listView");
      auto *field = chooser->findChild<QLineEdit *>("fileNameEdit");
      auto *files = qobject_cast<QFileSystemModel *>(list->model());
      QItemSelectionModel *selection = list->selectionModel();
      const auto row = QItemSelectionModel::Select | QItemSelectionModel::Rows;
      // Selecting a row while the list has the focus makes Qt write that folder's bare name into
      // the field, which the check below confirms.
      if (!c.selected.isEmpty()) {
        list->setFocus();
        selection->select(files->index(c.selected), row);
        EXPECT_EQ(field->text(), QFileInfo(c.selected).fileName());
      } else if (!c.typed.isEmpty()) {
        // A relative typed name is resolved against the shown folder to find the row to select.
        const QString path = c.typed.startsWith('/') ? c.typed : shown + "/" + c.typed;
        // Selecting the shown folder first, then the typed one, leaves the list in the state
        // described above the test: the earlier folder still selected next to the typed one.
        selection->select(files->index(shown), row);
        selection->select(files->index(path), row);
        // As typed: the field had the keys, Qt did not write the names there.
        field->setText(c.typed);
      }
      QPushButton *choose =
          chooser->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
      // The chooser's Open button carries the label Ch&oose, so Alt+O presses it.
      EXPECT_EQ(choose->text(), "Ch&oose");
      if (!choose->isEnabled()) chooser->reject();  // fails below, without waiting for ever
      choose->click();
    });
    // choose_directory returns the chosen folder, compared as standard strings so a failure prints
    // both paths readably.
    EXPECT_EQ(gui::choose_directory(nullptr, "Select directory", shown).toStdString(),
              c.expected.toStdString());
  }
  std::filesystem::remove_all(base);
}

// A path typed while the field lacks the keyboard focus (as under a window
// manager for an instant while the list of completions opens or closes):
// Qt's selection handler writes the quoted names of the rows the path passed
// through into the field, and the keys that follow land after them. The
// field keeps what was typed, and the folder typed is the answer, also where
// the path passes through rows of the folder shown that share its prefix.
TEST_F(WidgetTest, FolderChooserKeepsThePathTypedWhileTheFieldLacksTheFocus) {
  // A fresh temporary tree for each run, removed after the cases.
  char tmpl[] = "/tmp/korvane_chooser_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::filesystem::path base = tmpl;
  // Twenty sibling folders c0 to c19 give the shown folder many entries.
  for (int i = 0; i < 20; ++i) std::filesystem::create_directories(base / "shown" / ("c" + std::to_string(i)));
  // The p-folders share prefixes (p4, p40, p400), so typing p400_400 one key at a time passes
  // through rows that each match a prefix of the path.
  for (const char *p : {"p0_0", "p4_4", "p4_40", "p4_400", "p40_4", "p40_40", "p400_4", "p400_40", "p400_400"})
    std::filesystem::create_directories(base / "shown/ch" / p / "shown/set/disk");
  const QString shown = QString::fromStdString((base / "shown").string());
  const QString disk = shown + "/ch/p400_400/shown/set/disk";
  // The typed forms: absolute, absolute with a trailing slash, a relative path through the prefix
  // rows, and a relative name that stops at p400_40.
  const QString cases[] = {disk, disk + "/", "ch/p400_400/shown/set/disk", "ch/p400_40"};
  for (const QString &typed : cases) {
    SCOPED_TRACE(typed.toStdString());
    QStringList rewrites;
    when_modal([&](QWidget *w) {
      auto *chooser = qobject_cast<QFileDialog *>(w);
      auto *field = chooser->findChild<QLineEdit *>("fileNameEdit");
      // Records every text Qt writes into the field that starts with a quote, the form of the
      // names Qt writes there; the chooser is the context so the connection goes away with it.
      QObject::connect(field, &QLineEdit::textChanged, chooser, [&](const QString &text) {
        if (text.startsWith('"')) rewrites << text;
      });
      // Before each key, any open completion list is closed and the field loses the focus, so
      // every key reaches a field that does not have the keyboard focus.
      for (const QChar key : typed) {
        if (QWidget *completions = QApplication::activePopupWidget()) completions->close();
        field->clearFocus();
        QTest::keyClick(field, key.toLatin1());
      }
      // The field must end up holding exactly the characters typed, with none of Qt's quoted names
      // left before them.
      EXPECT_EQ(field->text().toStdString(), typed.toStdString());
      chooser->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open)->click();
      // When Open did not close the chooser it is cancelled here.
      if (chooser->isVisible()) chooser->reject();  // fails below, without waiting for ever
    });
    // cleanPath drops the trailing slash and resolves the relative forms, so "disk/" and "disk"
    // expect the same folder.
    const QString expected = QDir::cleanPath(typed.startsWith('/') ? typed : shown + "/" + typed);
    EXPECT_EQ(QDir::cleanPath(gui::choose_directory(nullptr, "Select directory", shown)).toStdString(),
              expected.toStdString());
    // The fault was there to keep out: Qt did write names into the field.
    EXPECT_FALSE(rewrites.isEmpty());
  }
  std::filesystem::remove_all(base);
}

// The constructor's type number picks the combo entry: 0 NONE, 1 WEB, 2 SOCKS5, and an unknown 7
// falls back to NONE; host, port, user and password fields are enabled for any type but NONE.
TEST_F(WidgetTest, ProxyDialogSelectsTheStoredTypeAndEnablesFieldsByType) {
  struct Case {
    int type;
    QString shown;
    bool enabled;
  };
  for (const Case &c : std::vector<Case>{{0, "NONE", false}, {1, "WEB", true}, {2, "SOCKS5", true},
                                         {7, "NONE", false}}) {
    MProxyDialog dialog(nullptr, c.type, "proxy.local", 1080, "u", "pw");
    EXPECT_EQ(dialog.getType(), c.shown) << c.type;
    for (const char *field : {"proxyHostEdit", "proxyPortSpin", "proxyUserEdit", "proxyPassEdit"})
      EXPECT_EQ(dialog.findChild<QWidget *>(field)->isEnabled(), c.enabled) << c.type << field;
    EXPECT_EQ(dialog.getPort(), 1080);
    EXPECT_EQ(dialog.getHost(), "proxy.local");
    // A stored password is never shown in clear.
    EXPECT_EQ(dialog.findChild<QLineEdit *>("proxyPassEdit")->echoMode(), QLineEdit::Password);
  }
  MProxyDialog dialog(nullptr, 0, "", 8080, "", "");
  auto *spin = dialog.findChild<QSpinBox *>("proxyPortSpin");
  // 65535 is the top of the valid range and is kept as set.
  spin->setValue(65535);
  EXPECT_EQ(dialog.getPort(), 65535);
  // A port out of range never wraps: the one the dialog opened with stays.
  for (int out_of_range : {70000, 65536, 0}) {
    spin->setValue(out_of_range);
    EXPECT_EQ(dialog.getPort(), 8080) << out_of_range;
  }
}

// Each case types a host and a port, picks the type and presses Ok: a refusal must show its
// message and keep the dialog open, an acceptance must store the port.
TEST_F(WidgetTest, ProxyDialogChecksHostAndPortAsTheConsoleDoes) {
  struct Case {
    int type;  // combo index: 0 NONE, 1 SOCKS5, 2 WEB
    const char *host;
    const char *port;      // typed into the port field
    const char *refusal;   // the box's text, or nullptr when Ok accepts
    int stored_port;
  };
  const Case cases[] = {
      {2, "proxy.local", "0", korvane::kInvalidProxyPort, 0},
      {2, "proxy.local", "70000", korvane::kInvalidProxyPort, 0},
      {2, "proxy.local", "65536", korvane::kInvalidProxyPort, 0},
      {1, "proxy local", "1080", korvane::kInvalidProxyHost, 0},
      {2, " proxy.local", "3128", korvane::kInvalidProxyHost, 0},
      {2, "proxy.local", "65535", nullptr, 65535},
      {1, "10.0.0.1", "1", nullptr, 1},
      {0, "", "0", nullptr, 8080},  // no proxy: nothing is checked, nothing wraps
  };
  for (const Case &c : cases) {
    // A fresh dialog per case starts at NONE with port 8080, which is the port stored when nothing
    // is checked.
    MProxyDialog dialog(nullptr, 0, "", 8080, "", "");
    dialog.show();
    auto *type = dialog.findChild<QComboBox *>("proxyTypeBox");
    // Under NONE the fields are disabled and would take no keys, so an enabled type is chosen
    // while typing and the real type is set afterwards.
    type->setCurrentIndex(c.type == 0 ? 2 : c.type);  // fields on while typing
    QTest::keyClicks(dialog.findChild<QLineEdit *>("proxyHostEdit"), c.host);
    // The spin box's inner line edit is typed into, so text outside the range reaches the field as
    // typed instead of being set through setValue.
    auto *port = dialog.findChild<QSpinBox *>("proxyPortSpin")->findChild<QLineEdit *>();
    // Selecting everything first makes the typed digits replace the 8080 already there.
    port->selectAll();
    QTest::keyClicks(port, c.port);
    EXPECT_EQ(port->text(), c.port) << "the field holds what was typed";
    type->setCurrentIndex(c.type);
    QString refused;
    // A polling timer rather than when_modal: when no box appears it simply stops as it goes out
    // of scope, so no handler is left waiting to catch the next case's box.
    QTimer answer;  // ends with the case, box or not
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        refused = box->text();
        box->accept();
      }
    });
    answer.start(5);
    dialog.findChild<QPushButton *>("okBtn")->click();
    // Lets the click and any box the timer answers finish before the results are read.
    settle();
    // The dialog was shown, not run with exec(), so on refusal it must still be visible, and on
    // acceptance result() tells what Ok did.
    if (c.refusal) {
      EXPECT_EQ(refused, c.refusal) << c.host << " " << c.port;
      EXPECT_TRUE(dialog.isVisible()) << c.host << " " << c.port;
    } else {
      EXPECT_EQ(refused, "") << c.host << " " << c.port;
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.host << " " << c.port;
      EXPECT_EQ(dialog.getPort(), c.stored_port) << c.host << " " << c.port;
    }
  }
}

// WEB with an empty host must be refused with the "Empty hostname" box; the dialog stays open with
// its values.
TEST_F(WidgetTest, ProxyDialogRefusesAProxyWithoutHost) {
  MProxyDialog dialog(nullptr, 0, "", 8080, "", "");
  auto *type = dialog.findChild<QComboBox *>("proxyTypeBox");
  auto *ok = dialog.findChild<QPushButton *>("okBtn");
  type->setCurrentIndex(2);  // WEB
  EXPECT_TRUE(dialog.findChild<QLineEdit *>("proxyHostEdit")->isEnabled());
  QString refused;
  // The dialog is skipped because it is modal itself during exec(); only the refusal box on top
  // reaches the handler.
  when_modal([&](QWidget *w) {
    refused = w->windowTitle() + "|" + static_cast<QMessageBox *>(w)->text();
    static_cast<QDialog *>(w)->accept();
    // Still open with its values; back to NONE, Ok accepts.
    EXPECT_TRUE(dialog.isVisible());
    type->setCurrentIndex(0);
    // The retry is queued so it runs after the refusal box's loop has returned to the dialog's.
    QTimer::singleShot(0, ok, &QPushButton::click);
  }, &dialog);
  // This first click runs inside exec() with WEB chosen and no host.
  QTimer::singleShot(0, ok, &QPushButton::click);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(refused, "Empty hostname|Please enter a hostname for the proxy");
  // After switching to NONE the accepted dialog reports NONE.
  EXPECT_EQ(dialog.getType(), "NONE");
}

// Only the first setVersions call fills the list; later calls with a count of 0 or a null array
// must leave the two entries in place.
TEST_F(WidgetTest, VersionChoiceListsTheVersionsFirstCurrent) {
  MSelectVersion dialog(nullptr);
  const char *versions[] = {"1.0.19", "1.0.20"};
  dialog.setVersions(versions, 2);
  dialog.setVersions(versions, 0);
  dialog.setVersions(nullptr, 3);
  auto *box = dialog.findChild<QComboBox *>("versionBox");
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(1), "1.0.20");
  // getVersion returns the selected index, which is 0 before any choice.
  EXPECT_EQ(dialog.getVersion(), 0);
  box->setCurrentIndex(1);
  EXPECT_EQ(dialog.getVersion(), 1);
}

// Closing the window rejects, and the Decline button is the default, so Return would decline too.
TEST_F(WidgetTest, AgreementDeclinesByDefaultAndOnClose) {
  {
    MEulaDialog dialog(nullptr, "");
    EXPECT_TRUE(dialog.findChild<QTextEdit *>("eulaText")->toPlainText().isEmpty());
    EXPECT_TRUE(dialog.findChild<QTextEdit *>("eulaText")->isReadOnly());
    EXPECT_TRUE(dialog.findChild<QPushButton *>("declineBtn")->isDefault());
    // close() is queued so it runs inside exec()'s loop, where closing a dialog ends it as
    // rejected.
    QTimer::singleShot(0, &dialog, &QWidget::close);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  }
  {
    MEulaDialog dialog(nullptr, "<b>Terms</b>");
    // Markup passed in is shown as literal text, not rendered as HTML.
    EXPECT_EQ(dialog.findChild<QTextEdit *>("eulaText")->toPlainText(), "<b>Terms</b>");
    QTimer::singleShot(0, dialog.findChild<QPushButton *>("acceptBtn"), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  }
}

// --- Help window -------------------------------------------------------

class HelpWindowTest : public WidgetTest {
 protected:
  // Builds a readme folder whose index links to a page inside it, a page one level up, a web
  // address and an absolute file, and a symlink inside the folder that points outside it.
  void SetUp() override {
    char tmpl[] = "/tmp/korvane_help_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    base = tmpl;
    std::filesystem::create_directory(base / "readme");
    write("readme/index.html",
          "<html><body><p>Index</p><a href='page2.html'>next</a>"
          "<a href='../outside.html'>out</a><a href='http://example.invalid/x'>web</a>"
          "<a href='/etc/hostname'>abs</a></body></html>");
    write("readme/page2.html", "<html><body><p>Second</p></body></html>");
    write("outside.html", "<html><body><p>Outside</p></body></html>");
    write("readme/notes.txt", "a <b>plain</b> line\nsecond line\n");
    // link.html sits inside readme but points to outside.html, so a check by name alone would
    // accept it.
    std::filesystem::create_symlink(base / "outside.html", base / "readme/link.html");
  }
  void TearDown() override { std::filesystem::remove_all(base); }
  void write(const std::string &name, const std::string &text) {
    std::ofstream(base / name) << text;
  }
  // The readme folder as a QString, the form showPath takes.
  QString folder() const { return QString::fromStdString((base / "readme").string()); }
  std::filesystem::path base;
};

// Navigation inside the folder: Back becomes available only once a page has been followed, and
// Home returns to the folder's index.
TEST_F(HelpWindowTest, FollowsLinksInsideTheFolderWithHistory) {
  MHelpWindow window(nullptr);
  window.showPath(folder());
  MHelpBrowser *doc = window.browser();
  auto *back = window.findChild<QAction *>("actionBack");
  auto *home = window.findChild<QAction *>("actionHome");
  EXPECT_TRUE(doc->toPlainText().contains("Index"));
  EXPECT_FALSE(back->isEnabled());
  EXPECT_FALSE(window.findChild<QAction *>("actionForward")->isEnabled());

  // A relative URL resolves against the page shown, here the index inside readme.
  doc->setSource(QUrl("page2.html"));
  EXPECT_TRUE(doc->toPlainText().contains("Second"));
  EXPECT_TRUE(back->isEnabled());
  home->trigger();
  EXPECT_TRUE(doc->toPlainText().contains("Index"));

  // The Go menu must hold exactly Home, Back and Forward, in that order.
  const QList<QAction *> go = window.findChild<QMenu *>("menu_Go")->actions();
  ASSERT_EQ(go.size(), 3);
  EXPECT_EQ(go[0]->text(), "&Home");
  EXPECT_EQ(go[1]->text(), "&Back");
  EXPECT_EQ(go[2]->text(), "&Forward");
}

// Each link leaving the folder, by parent path, web address, absolute path, symlink or file URL,
// must leave the index shown, and loadResource must return an invalid value for it.
TEST_F(HelpWindowTest, FollowsNoLinkOutOfTheFolder) {
  MHelpWindow window(nullptr);
  window.showPath(folder());
  MHelpBrowser *doc = window.browser();
  for (const char *link : {"../outside.html", "http://example.invalid/x", "/etc/hostname",
                           "link.html", "file:///etc/passwd"}) {
    doc->setSource(QUrl(link));
    EXPECT_TRUE(doc->toPlainText().contains("Index")) << link;
    EXPECT_FALSE(doc->loadResource(QTextDocument::HtmlResource, QUrl(link)).isValid()) << link;
  }
  // A page inside the folder still loads, so the refusals above are not a refusal of everything.
  EXPECT_TRUE(doc->loadResource(QTextDocument::HtmlResource, QUrl("page2.html")).isValid());
}

TEST_F(HelpWindowTest, ShowsAPlainTextReadmeAsText) {
  MHelpWindow window(nullptr);
  window.showText("a <b>plain</b> line\nsecond line\n");
  // Text given to showText is shown as written: its markup stays literal characters.
  EXPECT_EQ(window.browser()->toPlainText(), "a <b>plain</b> line\nsecond line\n");
  EXPECT_EQ(window.windowTitle(), "Korvane Help");
  // Only folders and HTML pages are the window's to read.
  EXPECT_TRUE(MHelpWindow::isPlainText(folder() + "/notes.txt"));
  // A device file counts as plain text too, since it is neither a folder nor an HTML page.
  EXPECT_TRUE(MHelpWindow::isPlainText("/dev/zero"));
  EXPECT_FALSE(MHelpWindow::isPlainText(folder()));
  EXPECT_FALSE(MHelpWindow::isPlainText(folder() + "/page2.html"));
}

// A text readme shown after a link was followed by keys takes nothing of
// the link's look: no line is a link, underlined or coloured.
TEST_F(HelpWindowTest, TextAfterAFollowedLinkIsPlain) {
  // A followed link can leave the browser's cursor inside anchor formatting; this test checks that
  // the text shown next does not inherit it.
  MHelpWindow window(nullptr);
  MHelpBrowser *doc = window.browser();
  window.showPath(folder());
  // Tab moves the browser's cursor to the first link, "next", whose format the assertion confirms
  // is an anchor.
  QTest::keyClick(doc, Qt::Key_Tab);  // onto the first link, "next"
  ASSERT_TRUE(doc->textCursor().charFormat().isAnchor());
  // Return follows the focused link, which opens page2.
  QTest::keyClick(doc, Qt::Key_Return);
  ASSERT_TRUE(doc->toPlainText().contains("Second"));

  window.showText("first line\nsecond line\n");
  EXPECT_EQ(doc->toPlainText(), "first line\nsecond line\n");
  int fragments = 0;
  // Walks every fragment of every block; none may be an anchor, underlined or carry its own
  // foreground colour.
  for (QTextBlock block = doc->document()->begin(); block.isValid(); block = block.next())
    for (auto part = block.begin(); !part.atEnd(); ++part, ++fragments) {
      const QTextCharFormat look = part.fragment().charFormat();
      EXPECT_FALSE(look.isAnchor()) << part.fragment().text().toStdString();
      EXPECT_FALSE(look.fontUnderline()) << part.fragment().text().toStdString();
      EXPECT_FALSE(look.hasProperty(QTextFormat::ForegroundBrush))
          << part.fragment().text().toStdString();
    }
  // Two lines give two fragments, one per line; the empty block after the final newline has none.
  // A third would mean a line was split into runs of different formats.
  EXPECT_EQ(fragments, 2);
  EXPECT_FALSE(doc->textCursor().charFormat().isAnchor());
}

// The window is reused: each readme shows its own page, its relative links
// and images taken from its own folder, and nothing of the one before stays
// reachable (not by a link, not by Home).
TEST_F(HelpWindowTest, EachReadmeInTheSameWindowShowsItsOwnFolder) {
  // A second readme folder with its own index, a page, an image, and a link to page2.html, which
  // exists only in the first folder.
  std::filesystem::create_directory(base / "second");
  write("second/index.html",
        "<html><body><p>Second readme</p><img src='logo.png'><a href='more.html'>more</a>"
        "<a href='page2.html'>theirs</a></body></html>");
  write("second/more.html", "<html><body><p>More of the second</p></body></html>");
  QImage logo(4, 4, QImage::Format_RGB32);
  logo.fill(Qt::red);
  // The image is written with QImage so it is a readable PNG; the test stops if saving fails.
  ASSERT_TRUE(logo.save(QString::fromStdString((base / "second/logo.png").string())));
  const QString second = QString::fromStdString((base / "second").string());

  // The first readme is opened once by its folder and once by one of its pages; both must give way
  // fully to the second.
  for (const QString &first : {folder(), folder() + "/page2.html"}) {
    MHelpWindow window(nullptr);
    MHelpBrowser *doc = window.browser();
    window.showPath(first);
    ASSERT_FALSE(doc->toPlainText().isEmpty()) << first.toStdString();
    window.showPath(second);
    EXPECT_TRUE(doc->toPlainText().contains("Second readme")) << first.toStdString();
    // Relative images now resolve against the second folder.
    EXPECT_TRUE(doc->loadResource(QTextDocument::ImageResource, QUrl("logo.png")).isValid());
    // The link names a page that exists only in the first readme, so following it must leave the
    // second readme's index in place.
    doc->setSource(QUrl("page2.html"));  // the first readme's page, not this one's
    EXPECT_TRUE(doc->toPlainText().contains("Second readme")) << first.toStdString();
    doc->setSource(QUrl("more.html"));
    EXPECT_TRUE(doc->toPlainText().contains("More of the second"));
    // Home leads to the second readme's index, not the first's.
    window.findChild<QAction *>("actionHome")->trigger();
    EXPECT_TRUE(doc->toPlainText().contains("Second readme"));

    // The same folder again, and a text after it: Home leads to neither.
    window.showPath(second);
    EXPECT_TRUE(doc->toPlainText().contains("Second readme"));
    // After a plain text, Home shows the text again, the folder's image no longer loads, and Back
    // has nothing to return to.
    window.showText("Just text\n");
    window.findChild<QAction *>("actionHome")->trigger();
    EXPECT_EQ(doc->toPlainText(), "Just text\n");
    EXPECT_FALSE(doc->loadResource(QTextDocument::ImageResource, QUrl("logo.png")).isValid());
    EXPECT_FALSE(window.findChild<QAction *>("actionBack")->isEnabled());
  }
}

}  // namespace

// --- Keys of the dialogs' buttons ----------------------------------------

namespace keys {

// Shows the widget and waits until it is the active window, so key events go where a user's keys
// would; the calling test stops if that never happens.
void activate(QWidget *w) {
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// For each dialog, Alt with the underlined letter presses the button (C cancels, O accepts), and
// Esc rejects without any button.
TEST_F(WidgetTest, EveryUnderlinedLetterPressesItsButtonAndEscStillCancels) {
  struct Case {
    const char *what;
    std::function<QDialog *()> make;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int result;
  };
  const char *versions[] = {"1.0.19", "1.0.20"};
  // Each case builds its own dialog, so no state carries over from one key to the next.
  auto version_choice = [&] {
    auto *d = new MSelectVersion(nullptr);
    d->setVersions(versions, 2);
    return d;
  };
  auto proxy = [] { return new MProxyDialog(nullptr, 0, "", 8080, "", ""); };
  auto text_entry = [] { return new MTextEntryBox(nullptr, "Name", "x", 0, 0, "Title"); };
  // A path already filled in keeps Ok enabled, so Alt+O can accept.
  auto path = [] { return new MDirDialog(nullptr, "Install path", "/opt/x"); };
  const Case cases[] = {
      {"version Alt+C", version_choice, Qt::Key_C, Qt::AltModifier, QDialog::Rejected},
      {"version Alt+O", version_choice, Qt::Key_O, Qt::AltModifier, QDialog::Accepted},
      {"version Esc", version_choice, Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
      {"proxy Alt+C", proxy, Qt::Key_C, Qt::AltModifier, QDialog::Rejected},
      {"proxy Alt+O", proxy, Qt::Key_O, Qt::AltModifier, QDialog::Accepted},
      {"proxy Esc", proxy, Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
      {"text entry Alt+C", text_entry, Qt::Key_C, Qt::AltModifier, QDialog::Rejected},
      {"text entry Alt+O", text_entry, Qt::Key_O, Qt::AltModifier, QDialog::Accepted},
      {"path Alt+C", path, Qt::Key_C, Qt::AltModifier, QDialog::Rejected},
      {"path Alt+O", path, Qt::Key_O, Qt::AltModifier, QDialog::Accepted},
  };
  for (const Case &c : cases) {
    // The dialogs have no parent, so the unique_ptr owns each and deletes it at the end of its
    // case.
    std::unique_ptr<QDialog> dialog(c.make());
    activate(dialog.get());
    QTest::keyClick(dialog.get(), c.key, c.modifiers);
    settle(300);  // a letter clicks the button as a visible click does
    // The dialog must close and report the result that the key's button gives.
    EXPECT_FALSE(dialog->isVisible()) << c.what;
    EXPECT_EQ(dialog->result(), c.result) << c.what;
  }
}

// The letter of a dark button does nothing: it neither acts nor reaches the
// field with the keys as typed text. The buttons that act still take theirs.
TEST_F(WidgetTest, LetterOfADarkButtonDoesNothing) {
  // An empty path leaves Ok disabled, which is the dark button.
  MDirDialog path(nullptr, "Install path", "");
  activate(&path);
  auto *field = path.findChild<QLineEdit *>("dirEdit");
  auto *ok = path.findChild<QPushButton *>("okBtn");
  field->setFocus();
  ASSERT_FALSE(ok->isEnabled());
  // Alt+O with the field focused: the disabled Ok must not act, and the letter must not be
  // inserted as text.
  QTest::keyClick(field, Qt::Key_O, Qt::AltModifier);
  settle(300);
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(path.isVisible());
  EXPECT_FALSE(ok->isEnabled());
  // Typed as text, the same letter still is one.
  QTest::keyClicks(field, "/o");
  EXPECT_EQ(field->text(), "/o");
  QTest::keyClick(field, Qt::Key_O, Qt::AltModifier);
  settle(300);
  EXPECT_FALSE(path.isVisible());
  EXPECT_EQ(path.result(), QDialog::Accepted);
  EXPECT_EQ(path.getDir(), "/o");
}

// Both dialogs with a drop-down: Esc while its list is open must close only the list, and the
// dialog closes only on a second Esc.
TEST_F(WidgetTest, EscWithADropDownOpenClosesOnlyTheDropDown) {
  const char *versions[] = {"1.0.19", "1.0.20"};
  MSelectVersion version_choice(nullptr);
  version_choice.setVersions(versions, 2);
  MProxyDialog proxy(nullptr, 0, "", 8080, "", "");
  for (auto [dialog, combo] : {std::pair<QDialog *, const char *>{&version_choice, "versionBox"},
                               {&proxy, "proxyTypeBox"}}) {
    activate(dialog);
    auto *box = dialog->findChild<QComboBox *>(combo);
    box->setFocus();
    // Alt+Down opens the combo box's list as a popup.
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    settle();
    // The open list is the active popup widget; the test stops for this dialog if none opened.
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup) << combo;
    // Esc is sent to the popup itself, as a real key would go to it while it is open.
    QTest::keyClick(popup, Qt::Key_Escape);
    settle(300);
    EXPECT_FALSE(QApplication::activePopupWidget()) << combo;
    EXPECT_TRUE(dialog->isVisible()) << combo << ": the dialog stays open";
    // Closing the list with Esc leaves the selection at the first entry.
    EXPECT_EQ(box->currentIndex(), 0) << combo;
    // The next Esc, with the drop-down closed, cancels.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle(300);
    EXPECT_FALSE(dialog->isVisible()) << combo;
    EXPECT_EQ(dialog->result(), QDialog::Rejected) << combo;
  }
}

}  // namespace keys
