// The action dispatcher: wizard steps, the product-list step, the command
// line, the exits, and re-entry from inside a window.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "i_actions.h"
#include "i_globals.h"
#include "i_installer_db.h"
#include "installer/session/session.h"
#include "offline_site.h"

namespace {

using Texts = std::vector<std::string>;

// Builds one product row for the offline site. The default platform is the one the note test
// expects to be reported as the current OS, so every product added without a platform counts as
// installable here.
Product product(int id, const std::string &name, std::vector<Release> releases,
                const std::string &opsys = "MacOSX-ppc") {
  Product p;
  p.id = id;
  p.product = name;
  p.releases = std::move(releases);
  p.opsys = opsys;
  return p;
}

// Runs `body` in a child process; its exit status, or -1 when it returned or
// did not exit normally.
int exit_status_of(const std::function<void()> &body) {
  // Flushes every stdio buffer before forking; otherwise text still buffered in the parent would
  // be written a second time when the child flushes or exits.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // Status 100 marks "body returned without exiting". `_exit` leaves the child without running
    // the parent's atexit handlers or flushing its copied stdio buffers. A body that itself exits
    // with 100 reads as -1 too.
    _exit(100);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal death or the sentinel both give -1, so callers use -1 to assert "the run went on".
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

// Each test gets a fresh offline site holding base and gw at 1.0.0 and web at 2.0.0, with ids 1, 2
// and 3. It also gets a FakeUi that records windows, lists, messages and questions and answers
// yes/no from `yesno_answers`.
class Dispatcher : public ::testing::Test {
 protected:
  OfflineSite site;
  FakeUi ui;

  void SetUp() override {
    setenv("KORVANE_ACCOUNT_SERVER", "127.0.0.1:1", 1);  // never off this machine
    site.add(product(1, "base", {{{1, 0, 0}}}));
    site.add(product(2, "gw", {{{1, 0, 0}}}));
    site.add(product(3, "web", {{{2, 0, 0}}}));
    // The re-entry test sets this to 0 to reach the version-window callback; every other test
    // keeps 1.
    i_global()->latest = 1;
    i_gui_currentstep = 0;
  }
  void TearDown() override {
    // Drops the session's license list and the stored command-line result, so the next test starts
    // with no list and `i_gui_globalaction_result()` at -1, as
    // CommandLineResultAfterAWindowIsTheExitStatus expects.
    korvane::session::current().replace_list(nullptr, 0);
    korvane::session::current().globalaction_result.reset();
    i_gui_currentstep = 0;
  }
  // Index of the row whose product name matches exactly, or -1 when it is absent. Rows with a null
  // product are skipped. Call it again after any step that rebuilds the list, because indexes are
  // only valid for the current `global_licenses`.
  int row(const std::string &name) {
    for (int i = 0; i < global_num_licenses; ++i)
      if (global_licenses[i].product && name == global_licenses[i].product) return i;
    return -1;
  }
  std::string installed(const std::string &name, const Version &v) {
    // Any name other than base or gw maps to id 3, matching the ids given in SetUp.
    const int id = name == "base" ? 1 : name == "gw" ? 2 : 3;
    // The archive name uses only the major number: {1, 0, 0} for gw gives "gw-1.0.0.marc", and
    // minor and patch are always written as 0.
    return package_entry(id, name, v, site.install_dir(name), name + "-" + std::to_string(v[0]) + ".0.0.marc");
  }
  void break_offline_dir() {
    // The globals own heap strings, so the old one is freed before the replacement is stored.
    // Pointing at a subfolder that does not exist makes fetching the list fail.
    std::free(i_global()->offline_dir);
    i_global()->offline_dir = strdup((site.root / "missing").c_str());
  }
};

// Each case reads: from `step`, action `action` returns -1, leaves the wizard at `after` and shows
// `window` once. For example, {2, 3, 4, "list"} fetches and shows the product list, while {4, 3,
// 4, ""} on the list step shows nothing. Actions -1, 13, 9 and 11 change nothing.
TEST_F(Dispatcher, StepTable) {
  struct Case {
    int step, action, after;
    const char *window;  // shown slot, "list" for the product list, "" for none
  } cases[] = {
      {0, 1, 3, "havedisk"}, {4, 1, 3, "havedisk"}, {2, 2, 5, "advanced"}, {0, 2, 5, "advanced"},
      {1, 3, 2, "login"},    {5, 3, 2, "login"},    {2, 3, 4, "list"},     {3, 3, 4, "list"},
      {4, 3, 4, ""},         {0, 3, 0, ""},         {4, 4, 2, "login"},    {2, 4, 1, "welcome"},
      {3, 4, 2, "login"},    {5, 4, 2, "login"},    {1, 4, 1, ""},         {0, 4, 0, ""},
      {2, -1, 2, ""},        {2, 13, 2, ""},        {2, 9, 2, ""},         {4, 11, 4, ""},
  };
  for (const auto &c : cases) {
    // Cleared per case so a window shown by an earlier case is not counted.
    ui.windows.clear();
    ui.lists_shown.clear();
    i_gui_currentstep = c.step;
    EXPECT_EQ(i_gui_process_action(c.action, 0), -1) << c.step << "/" << c.action;
    EXPECT_EQ(i_gui_currentstep, c.after) << c.step << "/" << c.action;
    const std::string window = c.window;
    if (window == "list") {
      EXPECT_EQ(ui.lists_shown.size(), 1u) << c.step << "/" << c.action;
      EXPECT_TRUE(ui.windows.empty());
    } else if (window.empty()) {
      EXPECT_TRUE(ui.windows.empty() && ui.lists_shown.empty()) << c.step << "/" << c.action;
    } else {
      // The map counts shows per slot, so this demands exactly one show of that window and no
      // other.
      EXPECT_EQ(ui.windows, (std::map<std::string, int>{{window, 1}})) << c.step << "/" << c.action;
    }
  }
}

// When the fetch fails, action 3 falls back to the window that led there: step 3 goes back to the
// offline-directory window and step 2 to the login. Each failure gives one prefixed message and
// leaves zero rows.
TEST_F(Dispatcher, FailedFetchGoesBackToTheWindowThatLeadsToTheList) {
  break_offline_dir();
  struct Case {
    int step, after;
    const char *window;
  } cases[] = {{3, 3, "havedisk"}, {2, 2, "login"}};
  for (const auto &c : cases) {
    ui.windows.clear();
    ui.messages.clear();
    i_gui_currentstep = c.step;
    EXPECT_EQ(i_gui_process_action(3, 0), -1);
    EXPECT_EQ(i_gui_currentstep, c.after);
    EXPECT_EQ(ui.windows, (std::map<std::string, int>{{c.window, 1}}));
    ASSERT_EQ(ui.messages.size(), 1u);
    // `rfind(prefix, 0) == 0` is a starts-with test; the rest of the message carries the reason.
    EXPECT_EQ(ui.messages[0].rfind("Failed to retrieve license list: ", 0), 0u);
    EXPECT_EQ(global_num_licenses, 0);
  }
  // From the product list itself (after a package action): the login.
  ui.windows.clear();
  i_gui_currentstep = 4;
  // From the list step itself, the failure returns 1 and moves to step 2 with the login window.
  EXPECT_EQ(i_gui_licenselist(1), 1);
  EXPECT_EQ(i_gui_currentstep, 2);
  EXPECT_EQ(ui.windows, (std::map<std::string, int>{{"login", 1}}));
}

// The Installer product has releases 1.0.20 and 1.0.21, so the list offers a self-update.
// Answering 0 makes `i_gui_licenselist` return 0 and show no list.
TEST_F(Dispatcher, InstallerUpdateDeclinedAcceptedAndFailed) {
  site.add(product(100, "Installer", {{{1, 0, 20}}, {{1, 0, 21}}}));
  const std::string update_question =
      "An update to this installer is available. You must\r\nupgrade this installer before continuing.";
  i_gui_currentstep = 4;
  ui.yesno_answers = {0};
  EXPECT_EQ(i_gui_licenselist(1), 0);
  EXPECT_EQ(ui.questions, Texts{update_question});
  EXPECT_TRUE(ui.lists_shown.empty());

  // Continue, but the upgrade fails (no archive of the installed version):
  // the message, and the list is shown all the same.
  const std::string installed_archive = site.offline() + "/Installer-1.0.20.marc";
  // Moving the installed version's archive away makes the upgrade fail. It is moved back before
  // the third call.
  std::filesystem::rename(installed_archive, installed_archive + ".away");
  ui.questions.clear();
  // A failed upgrade still returns 1 and shows the list, with the reinstall hint in the message.
  EXPECT_EQ(i_gui_licenselist(1), 1);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages[0].rfind("upgrade package failed: ", 0), 0u) << ui.messages[0];
  EXPECT_NE(ui.messages[0].find(" (perhaps try reinstall of current version before upgrading)\r\n"),
            std::string::npos);
  EXPECT_EQ(ui.lists_shown.size(), 1u);

  // With the installed version's archive there, the upgrade runs.
  std::filesystem::rename(installed_archive + ".away", installed_archive);
  ui.messages.clear();
  // A successful upgrade returns 0 without a list, and the installed tool now carries the 1.0.21
  // content.
  EXPECT_EQ(i_gui_licenselist(1), 0);
  EXPECT_EQ(ui.messages.back(), "Success!\r\nYou must restart this program before continuing");
  EXPECT_EQ(read_text(site.root / "opt/installer/bin/tool"), "tool 1.0.21");
}

// With nothing installed, all three products are offered at once. The count in the question comes
// from the three products added in SetUp. After they are installed, each row's `install_state` is
// 1, and a second call asks nothing.
TEST_F(Dispatcher, InitialPackagesOfferedOnceAndNotAgain) {
  i_gui_currentstep = 4;
  ASSERT_EQ(i_gui_licenselist(1), 1);
  EXPECT_EQ(ui.questions, Texts{"There are 3 programs ready to be installed.\r\nWould you like to install all of them now?\r\n"
                                "(note: this will use the default installation\r\npaths for each one, and install the most recent versions)"});
  EXPECT_EQ(ui.messages, Texts{"3 Programs installed successfully!"});
  ASSERT_EQ(ui.lists_shown.size(), 1u);
  for (const char *name : {"base", "gw", "web"}) {
    EXPECT_TRUE(exists(site.install_dir(name) + "/bin/tool")) << name;
    EXPECT_EQ(global_licenses[row(name)].install_state, 1) << name;
  }
  ui.questions.clear();
  ASSERT_EQ(i_gui_licenselist(1), 1);
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(Dispatcher, InitialPackagesWithFailuresEndEvenWhenAnsweredByTheCommandLine) {
  // "bad" is the product whose install fails, as the "(1 failed)" text shows. `accept_install`
  // answers the offer from the command line, and the single queued yes goes to the question asked
  // after the failure. The result still counts three successes out of four and shows the list.
  site.add(product(4, "bad", {{{1, 0, 0}, false, "", "", true}}));
  i_global()->accept_install = 1;
  i_gui_currentstep = 4;
  ui.yesno_answers = {1};  // install the next package after the failure
  ASSERT_EQ(i_gui_licenselist(1), 1);
  EXPECT_EQ(ui.messages.back(), "3 Programs installed successfully (1 failed)");
  EXPECT_EQ(ui.lists_shown.size(), 1u);
}

TEST_F(Dispatcher, NoteWhenNoRowIsForThisPlatform) {
  // The site's own settings are rewritten, and the offline directory is pointed at a second site
  // whose only product is built for Linux-x86, so no row matches this platform.
  site.write_installer_xml("", false);
  OfflineSite other;  // an offline directory of another platform only
  other.add(product(9, "linuxonly", {{{1, 0, 0}}}, "Linux-x86"));
  std::free(i_global()->offline_dir);
  i_global()->offline_dir = strdup(other.offline().c_str());
  setenv("KORVANE_ROOT", site.root.path().c_str(), 1);
  // Quiet mode drops the note but not the list: the foreign row is shown either way.
  for (int quiet : {0, 1}) {
    i_global()->quiet = quiet;
    ui.messages.clear();
    ui.lists_shown.clear();
    EXPECT_EQ(i_gui_licenselist(1), 1);
    EXPECT_EQ(ui.messages, quiet ? Texts{} : Texts{"No licenses which match your current OS (MacOSX-ppc) were found"});
    EXPECT_EQ(ui.lists_shown, (std::vector<Texts>{{"linuxonly"}}));
  }
}

TEST_F(Dispatcher, RowStatusAndLookups) {
  i_license_list rows[4]{};
  char mac[] = "macosx-PPC", linux_[] = "Linux-x86", p0[] = "a", p1[] = "B";
  auto set = [](i_license_list &r, char *opsys, int state, Version installed, Version release, Version beta) {
    r.opsys = opsys;
    r.install_state = state;
    for (int i = 0; i < 3; ++i) {
      r.installed_version[i] = installed[i];
      r.max_release[i] = release[i];
      r.max_beta[i] = beta[i];
    }
  };
  set(rows[0], linux_, 1, {1, 0, 0}, {2, 0, 0}, {0, 0, 0});
  set(rows[1], mac, 0, {0, 0, 0}, {1, 0, 0}, {0, 0, 0});
  set(rows[2], mac, 1, {1, 0, 0}, {0, 0, 0}, {1, 1, 0});
  set(rows[3], mac, 2, {1, 2, 0}, {1, 2, 0}, {-1, 5, 0});
  // The four rows give distinct status codes from their platform, install state and
  // installed/release/beta versions; only these values are pinned here.
  EXPECT_EQ((std::vector<int>{i_determine_status(rows, 0), i_determine_status(rows, 1),
                              i_determine_status(rows, 2), i_determine_status(rows, 3)}),
            (std::vector<int>{7, 4, 2, 6}));
  rows[0].id = 5;
  rows[1].id = 5;
  rows[0].product = p0;
  rows[1].product = p1;
  // `i_resolve_num` returns the first row with id 5, and -1 when the row count is 0.
  // `i_resolve_product` matches names without regard to case ("b" finds "B").
  EXPECT_EQ(i_resolve_num(rows, 4, 5), 0);
  EXPECT_EQ(i_resolve_num(rows, 0, 5), -1);
  EXPECT_EQ(i_resolve_product(rows, 4, "b"), 1);
  EXPECT_EQ(i_resolve_product(rows, 4, "c"), -1);
  // Row 1's "macosx-PPC" is accepted while Linux-x86 is not, so the platform comparison also
  // ignores case.
  EXPECT_EQ(i_validate_opsys(rows, 0), 0);
  EXPECT_EQ(i_validate_opsys(rows, 1), 1);
  // No row is named Installer yet. Once row 3 is named "INSTALLER" and its release becomes 1.2.1
  // against installed 1.2.0, row 3 is reported; with a count of 0 the result is -1.
  EXPECT_EQ(i_installer_checkforselfupdate(rows, 4), -1);
  rows[3].product = const_cast<char *>("INSTALLER");
  rows[3].max_release[2] = 1;
  EXPECT_EQ(i_installer_checkforselfupdate(rows, 4), 3);
  EXPECT_EQ(i_installer_checkforselfupdate(rows, 0), -1);
}

TEST_F(Dispatcher, CommandLineActions) {
  site.add(product(8, "linuxonly", {{{1, 0, 0}}}, "Linux-x86"));
  // gw is recorded as installed at 1.0.0, and its archive and checksum are placed in the radiv
  // folder, which the later uninstall of id 2 needs.
  site.write_installer_xml(installed("gw", {1, 0, 0}));
  std::filesystem::copy(site.offline() + "/gw-1.0.0.marc", site.radiv());
  std::filesystem::copy(site.offline() + "/gw-1.0.0.marc.md5", site.radiv());
  struct Case {
    int action;
    int id;
    const char *product;
    int result;
    const char *message;  // "" for none
  } cases[] = {
      {1, 0, nullptr, 1, "License not found to be installed"},
      {1, 0, "nosuch", 1, "Unable to find match for requested license/product"},
      {1, 77, "base", 1, "Unable to find match for requested license/product"},
      {1, 0, "LINUXONLY", 1, "License requested does not match your OS"},
      {1, 1, nullptr, 0, "package successfully installed"},
      {6, 0, "web", 1, "License must be installed to upgrade"},
      {6, 0, nullptr, 1, "License not found to be upgraded"},
      {2, 0, nullptr, 1, "License not found to be uninstalled"},
      {2, 0, "web", 1, "Unable to find match for requested license/product"},
      {2, 2, nullptr, 0, "package successfully uninstalled"},
      {5, 0, nullptr, 1, ""},  // base is installed now: no offer, no question
      {9, 0, nullptr, 1, "This transaction type is not currently supported"},
  };
  // With quiet off, every result message reaches the FakeUi and can be compared.
  i_global()->quiet = 0;
  for (const auto &c : cases) {
    i_globals_t *g = i_global();
    g->action = c.action;
    g->license_id = c.id;
    // Frees the previous case's string before storing this one, since the globals own it.
    std::free(g->product);
    g->product = c.product ? strdup(c.product) : nullptr;
    ui.messages.clear();
    ui.questions.clear();
    // Each case may answer at most one question, always with yes.
    ui.yesno_answers = {1};
    EXPECT_EQ(i_gui_process_globalaction(), c.result) << c.action << "/" << c.id;
    EXPECT_EQ(ui.messages, *c.message ? Texts{c.message} : Texts{}) << c.action << "/" << c.id;
  }
  EXPECT_TRUE(exists(site.install_dir("base") + "/bin/tool"));
  EXPECT_FALSE(exists(site.install_dir("gw") + "/bin/tool"));

  // An account run with saved credentials asked for and none stored.
  i_globals_t *g = i_global();
  // Asking for saved credentials on an internet run when none are stored fails with result 1
  // before any connection.
  g->action = 1;
  g->source = I_SOURCE_INTERNET;
  g->use_saved_credentials = 1;
  g->username = strdup("");
  ui.messages.clear();
  EXPECT_EQ(i_gui_process_globalaction(), 1);
  EXPECT_EQ(ui.messages, Texts{"Unable to retrieve stored credentials"});
}

// After a window, the command-line action runs under action 3. Its result is returned and kept,
// and a later exit (action 0) uses it as the process status. "nosuch" gives 1 and "base" gives 0,
// each seen from a forked child.
TEST_F(Dispatcher, CommandLineResultAfterAWindowIsTheExitStatus) {
  i_globals_t *g = i_global();
  g->action = 1;
  g->product = strdup("nosuch");
  i_gui_currentstep = 3;
  EXPECT_EQ(i_gui_globalaction_result(), -1);
  EXPECT_EQ(i_gui_process_action(3, 0), 1);
  EXPECT_EQ(i_gui_globalaction_result(), 1);
  EXPECT_EQ(exit_status_of([] { i_gui_process_action(0, 0); }), 1);
  std::free(g->product);
  g->product = strdup("base");
  EXPECT_EQ(i_gui_process_action(3, 0), 0);
  EXPECT_EQ(i_gui_globalaction_result(), 0);
  EXPECT_EQ(exit_status_of([] { i_gui_process_action(0, 0); }), 0);
}

// Each case runs in a child, so any exit ends only the child. Action 0 exits with 0, action 12
// exits with the command-line action's result, and declining the installer update from step 3 also
// exits with 0.
TEST_F(Dispatcher, ExitsThroughTheCleanup) {
  i_globals_t *g = i_global();
  struct Case {
    const char *what;
    std::function<void()> prepare;
    int action;
    int status;
  } cases[] = {
      {"exit", [] {}, 0, 0},
      {"command-line install", [g] { g->action = 1; g->product = strdup("base"); }, 12, 0},
      {"command-line install of nothing", [g] { g->action = 1; g->product = strdup("nosuch"); }, 12, 1},
      {"installer update declined", [this] {
         site.add(product(100, "Installer", {{{1, 0, 20}}, {{1, 0, 21}}}));
         ui.yesno_answers = {0};
         i_gui_currentstep = 3;
       }, 3, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(exit_status_of([&] {
                c.prepare();
                i_gui_process_action(c.action, 0);
              }),
              c.status)
        << c.what;
  }
  // The installer row: action 6 is refused (the installer does not uninstall
  // itself) and the run goes on; a reinstall through action 8 ends it with
  // the restart message and status 0.
  site.add(product(100, "Installer", {{{1, 0, 20}}}));
  // The installer is recorded as installed at 1.0.20 under id -1, with its archive and checksum in
  // the radiv folder, so the reinstall through action 8 can proceed.
  site.write_installer_xml(package_entry(-1, "Installer", {1, 0, 20}, site.install_dir("Installer"),
                                         "Installer-1.0.20.marc"),
                           false);
  std::filesystem::copy(site.offline() + "/Installer-1.0.20.marc", site.radiv());
  std::filesystem::copy(site.offline() + "/Installer-1.0.20.marc.md5", site.radiv());
  g->accept_install = 0;
  ui.yesno_answers = {0};  // no initial packages
  i_gui_currentstep = 4;
  ASSERT_EQ(i_gui_licenselist(1), 1);
  const int installer = row("Installer");
  ASSERT_GE(installer, 0);
  g->quiet = 1;
  // -1 means the child returned instead of exiting: action 6 on the installer row is refused, and
  // the record is still present afterwards.
  EXPECT_EQ(exit_status_of([&] { i_gui_process_action(6, installer); }), -1);
  EXPECT_NE(site.xml().find("<product>Installer</product>"), std::string::npos);
  // Action 8 ends the process with 0 and keeps the Installer record.
  EXPECT_EQ(exit_status_of([&] { i_gui_process_action(8, installer); }), 0);
  EXPECT_NE(site.xml().find("<product>Installer</product>"), std::string::npos);
}

TEST_F(Dispatcher, RowIndexesFromAModuleAreChecked) {
  i_gui_currentstep = 4;
  ui.yesno_answers = {0};
  ASSERT_EQ(i_gui_licenselist(1), 1);
  for (int action : {5, 6, 7, 8}) {
    // Covers both ends of the range and a far-out value: -1, the count itself and 1 << 30. Each is
    // refused with a message naming the index, and no list is shown.
    for (int bad : {-1, global_num_licenses, 1 << 30}) {
      ui.messages.clear();
      ui.lists_shown.clear();
      EXPECT_EQ(i_gui_process_action(action, bad), -1);
      EXPECT_EQ(ui.messages, Texts{"No product at row " + std::to_string(bad) + " of the list"});
      EXPECT_TRUE(ui.lists_shown.empty());
    }
  }
}

// While gw is being installed, the version-window callback runs action 3, which fetches and
// replaces `global_licenses` under the running install. The install must still finish against the
// rebuilt list.
TEST_F(Dispatcher, ReentryRebuildsTheListUnderAnAction) {
  i_gui_currentstep = 4;
  ui.yesno_answers = {0};
  ASSERT_EQ(i_gui_licenselist(1), 1);
  const i_license_list *before = global_licenses;
  // The version window of the graphical module lets the user pick the
  // offline directory meanwhile, which rebuilds the list under the install.
  i_global()->latest = 0;
  ui.on_select_version = [] {
    i_gui_currentstep = 3;
    i_gui_process_action(3, 0);
  };
  ui.lists_shown.clear();
  ui.messages.clear();
  // One queued No for each of the two list steps: the nested one and the action's own.
  ui.yesno_answers = {0, 0};  // no initial packages in either list step
  EXPECT_EQ(i_gui_process_action(5, row("gw")), -1);
  // The list storage is new, so `row("gw")` below is looked up again in the rebuilt list.
  EXPECT_NE(global_licenses, before);
  EXPECT_EQ(ui.messages, Texts{"package successfully installed"});
  EXPECT_TRUE(exists(site.install_dir("gw") + "/bin/tool"));
  EXPECT_EQ(ui.lists_shown.size(), 2u);  // the nested step's and the action's own
  EXPECT_EQ(global_licenses[row("gw")].install_state, 1);

  // The offline-directory window calls action 3 itself before it returns.
  ui.on_select_version = nullptr;
  // The offline-directory window itself runs action 3 before returning. Action 1 must then not
  // fetch a second time: the run ends on step 4 with a single list shown.
  ui.on_window["havedisk"] = [] { i_gui_process_action(3, 0); };
  ui.lists_shown.clear();
  EXPECT_EQ(i_gui_process_action(1, 0), -1);
  EXPECT_EQ(i_gui_currentstep, 4);
  EXPECT_EQ(ui.lists_shown.size(), 1u);
}

// With no proxy stored, action 3 leaves the current proxy host as it is and logs one message.
TEST_F(Dispatcher, ActionThreeLoadsTheStoredProxySettings) {
  i_globals_t *g = i_global();
  g->source = I_SOURCE_INTERNET;
  g->username = strdup("user");
  g->password = strdup("pass");
  g->proxy_host = strdup("kept");
  // None stored: logged, and the run goes on to the (failing) list.
  i_gui_currentstep = 2;
  EXPECT_EQ(i_gui_process_action(3, 0), -1);
  EXPECT_STREQ(g->proxy_host, "kept");
  EXPECT_EQ(ui.messages.size(), 1u);

  char err[256] = "";
  // Once settings are stored, action 3 copies all of them into the globals. Action 9 makes the
  // command-line path run, and its result, 1, is returned.
  ASSERT_EQ(i_installer_updateproxy(1, "proxy.test", 3128, "pu", "pp", "10.0.0.0/8", err, sizeof err), 1) << err;
  g->action = 9;  // the command-line path after the login window
  i_gui_currentstep = 2;
  EXPECT_EQ(i_gui_process_action(3, 0), 1);
  EXPECT_EQ(g->proxy_type, 1);
  EXPECT_STREQ(g->proxy_host, "proxy.test");
  EXPECT_EQ(g->proxy_port, 3128);
  EXPECT_STREQ(g->proxy_username, "pu");
  EXPECT_STREQ(g->proxy_password, "pp");
  EXPECT_STREQ(g->proxy_localnets, "10.0.0.0/8");
}

// A run that goes straight to its command-line action connects through the
// stored proxy as well: a listener standing in for the proxy sees the
// connection.
TEST_F(Dispatcher, CommandLineActionConnectsThroughTheStoredProxy) {
  // Binds to port 0 on loopback so the kernel picks a free port. `getsockname` then reads that
  // port back, and it is stored as the proxy address.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
  char err[256] = "";
  ASSERT_EQ(i_installer_updateproxy(1, "127.0.0.1", ntohs(addr.sin_port), nullptr, nullptr, nullptr,
                                    err, sizeof err), 1) << err;
  i_globals_t *g = i_global();
  g->source = I_SOURCE_INTERNET;
  g->action = 1;
  g->username = strdup("user");
  g->password = strdup("pass");
  g->product = strdup("base");

  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child closes its copy so that only the parent accepts on the listener.
    close(listener);
    // Action 12 goes straight to the command-line install without any window.
    i_gui_process_action(12, 0);
    _exit(100);
  }
  pollfd p{listener, POLLIN, 0};
  // Waits up to 20 s for the child to connect through the stored proxy.
  const bool connected = poll(&p, 1, 20000) == 1;
  // The connection is accepted and dropped at once, so the child cannot fetch the list and exits
  // with 1.
  if (connected) close(accept(listener, nullptr, nullptr));
  int status = 0;
  waitpid(pid, &status, 0);
  close(listener);
  EXPECT_TRUE(connected);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the list could not be fetched
}

}  // namespace
