// The install and uninstall sequences with a real package module: which
// callbacks run, in which order, after each failing step.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "fake_ui.h"
#include "i_globals.h"
#include "installer/users/account_backend.h"
#include "installer_package.h"
#include "package_fixture.h"

namespace {

namespace fs = std::filesystem;

// Accounts that exist only in memory; a chosen tool fails.
class FakeAccounts : public korvane::AccountBackend {
 public:
  // Substring matched against argv[0]; empty means every tool call succeeds.
  std::string fail_tool;
  // There are no users or groups, so any account the package names looks new and must be created
  // through run.
  std::optional<std::vector<korvane::Account>> groups() override { return std::vector<korvane::Account>{}; }
  std::optional<std::vector<korvane::Account>> users() override { return std::vector<korvane::Account>{}; }
  std::optional<std::vector<std::string>> members(const std::string &) override { return std::nullopt; }
  bool run(const std::vector<std::string> &argv) override {
    // A call fails only when fail_tool is non-empty and occurs in argv[0]. For example, with
    // fail_tool "useradd", a useradd call returns false while other tools still return true.
    return fail_tool.empty() || argv[0].find(fail_tool) == std::string::npos;
  }
};

class Sequences : public ::testing::Test {
 protected:
  TempRoot root;
  FakeUi ui;
  // Members initialise in declaration order after root, so root / rel already sees the mkdtemp
  // path.
  std::string pkg = root / "new", prev = root / "old", dest = root / "opt/p";
  std::string tmp = root / "tmp", work = root / "work", log = root / "calls.log";
  // Filled by the calls under test; each assertion streams it, so a failure shows the message.
  char err[256] = "";
  // Points into the FakeAccounts after its unique_ptr has moved into set_account_backend. Tests
  // set fail_tool through it, and it dangles once TearDown restores the saved backend.
  FakeAccounts *accounts = nullptr;
  // The backend that was active before SetUp; TearDown must hand it back.
  std::unique_ptr<korvane::AccountBackend> saved;

  // The recording module appends each callback name to the file in KORVANE_TEST_MODULE_LOG.
  // Clearing KORVANE_TEST_MODULE_FAIL starts each test with no failing callback. The i_global
  // flags are shared state that outlives a single test, so they are reset here every time.
  void SetUp() override {
    mkdir(tmp.c_str(), 0700);
    setenv("KORVANE_TEST_MODULE_LOG", log.c_str(), 1);
    unsetenv("KORVANE_TEST_MODULE_FAIL");
    auto fake = std::make_unique<FakeAccounts>();
    accounts = fake.get();
    saved = korvane::set_account_backend(std::move(fake));
    i_global()->accept_eulas = 0;
    i_global()->skip_readme = 1;
  }
  // Restoring the saved backend drops the returned FakeAccounts, so accounts must not be used
  // after this.
  void TearDown() override {
    korvane::set_account_backend(std::move(saved));
    unsetenv("KORVANE_TEST_MODULE_FAIL");
  }

  // Writes an executable bin/tool and app.conf, both carrying the version text, and a package.xml.
  // That XML lists two Dir entries, the tool, and app.conf as a Conf file, owned by the current
  // user so ownership changes succeed without root. `module` names a build in KORVANE_TEST_MODULES
  // that is copied in as package.so; nullptr leaves the package with no module.
  void make_package(const std::string &dir, const std::string &version, const std::string &extra = "",
                    const char *module = "module_recording.so") {
    write_file(dir + "/bin/tool", "tool " + version, 0755);
    write_file(dir + "/app.conf", "shipped " + version);
    write_file(dir + "/package.xml",
               package_xml("<product>demo</product><ver_major>" + version + "</ver_major>" + extra +
                           "<Files><DefaultOwner>" + current_user() +
                           "</DefaultOwner><DefaultFilePerms>644</DefaultFilePerms>" +
                           file_element("bin", "$install_path$", "<Type>Dir</Type>") +
                           file_element("etc", "$install_path$", "<Type>Dir</Type>") +
                           file_element("bin/tool", "$install_path$/bin") +
                           file_element("app.conf", "$install_path$/etc", "<Type>Conf</Type>") + "</Files>"));
    // Removed first, so a nullptr module does not inherit a package.so from an earlier call into
    // the same folder.
    std::remove((dir + "/package.so").c_str());
    if (module) {
      fs::copy_file(std::string(KORVANE_TEST_MODULES) + "/" + module, dir + "/package.so",
                    fs::copy_options::overwrite_existing);
      chmod((dir + "/package.so").c_str(), 0755);
    }
  }
  // Returns the callback names logged so far, one per line, and deletes the log so the next call
  // sees only newer entries. A missing log gives an empty list.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    std::istringstream in(read_text(log));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    std::remove(log.c_str());
    return out;
  }
  // nullptr clears the variable, so no callback fails.
  void fail_callback(const char *name) {
    if (name) setenv("KORVANE_TEST_MODULE_FAIL", name, 1);
    else unsetenv("KORVANE_TEST_MODULE_FAIL");
  }
  // A non-zero mode makes this an upgrade, with prev as the earlier package. Otherwise no previous
  // package is passed.
  int install(const char *path, int mode, char **installed = nullptr) {
    return i_install_package(pkg.c_str(), mode ? prev.c_str() : nullptr, tmp.c_str(), work.c_str(), path,
                             mode, installed, 0, err, sizeof err);
  }
};

using Calls = std::vector<std::string>;

TEST_F(Sequences, InstallRunsTheCallbacksAndHandsBackThePath) {
  make_package(pkg, "2");
  char *installed = nullptr;
  ASSERT_EQ(install(dest.c_str(), 0, &installed), 1) << err;
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(std::string(installed), dest);
  std::free(installed);
  EXPECT_EQ(calls(), (Calls{"pre_install", "post_install"}));
  EXPECT_EQ(read_text(dest + "/bin/tool"), "tool 2");
  // The whole progress trail must match, not just the final 100, so an added or reordered step
  // fails here.
  EXPECT_EQ(ui.percents("InstallPackage: "), (std::vector<int>{0, 5, 10, 20, 70, 80, 90, 92, 95, 100}));

  ASSERT_EQ(i_uninstall_package(pkg.c_str(), tmp.c_str(), work.c_str(), dest.c_str(), 0, err, sizeof err), 1) << err;
  EXPECT_EQ(calls(), (Calls{"pre_uninstall", "post_uninstall"}));
  EXPECT_EQ(ui.percents("UninstallPackage: "), (std::vector<int>{0, 10, 20, 30, 40, 75, 95, 100}));
  // Four records, the folders first: 100 - 3/5*100 and 100 - 4/5*100 as one
  // fused multiply-add, cut toward zero (0.8 is a little above 4/5).
  EXPECT_EQ(ui.percents("Removing: "), (std::vector<int>{40, 19}));
  // The install path and its empty parents go; the first parent holding
  // anything stays.
  EXPECT_FALSE(exists(root / "opt"));
  // The root survives because it still holds new, tmp and the call log.
  EXPECT_TRUE(exists(root.path()));
}

// Which callbacks run after each failing install step, in order.
TEST_F(Sequences, InstallRollbackMatrix) {
  // bad_owner adds a second Files block whose entry is chowned to a user that does not exist, so
  // the file step fails.
  struct Case {
    const char *step;
    const char *fail_callback;
    const char *fail_tool;
    bool bad_owner;
    Calls expected;
  } cases[] = {
      {"pre_install", "pre_install", "", false, {"pre_install"}},
      {"user", nullptr, "useradd", false, {"pre_install"}},
      {"files", nullptr, "", true, {"pre_install", "undo_pre_install"}},
      {"post_install", "post_install", "", false,
       {"pre_install", "post_install", "undo_post_install", "undo_pre_install"}},
  };
  // The expected lists show the rollback order. A failing pre_install or useradd gets no undo
  // call. Later failures undo every earlier callback in reverse order, and in every case bin/tool
  // is left uninstalled.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    std::string extra = "<adduser>demo</adduser>";
    if (c.bad_owner)
      extra += "<Files>" + file_element("bin/tool", "$install_path$/x", "<chown>nosuchuser_kv</chown>") + "</Files>";
    make_package(pkg, "2", extra);
    // Assigned in every case, so an empty string clears the tool failure left by the case before.
    accounts->fail_tool = c.fail_tool;
    fail_callback(c.fail_callback);
    EXPECT_EQ(install(dest.c_str(), 0), 0);
    EXPECT_EQ(calls(), c.expected);
    EXPECT_FALSE(exists(dest + "/bin/tool"));
  }
}

// Each case installs version 1 with the file-only call, which runs no callbacks, then edits the
// config. It then expects the failed upgrade to restore the version-1 binary and the edit.
TEST_F(Sequences, FailedUpgradeStepsBringThePreviousVersionBack) {
  struct Case {
    const char *step;
    const char *fail_callback;
    const char *fail_tool;
    Calls expected;
  } cases[] = {
      {"user", nullptr, "useradd", {"pre_install", "undo_pre_install"}},
      {"post_install", "post_install", "",
       {"pre_install", "post_install", "undo_post_install", "undo_pre_install"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    make_package(prev, "1");
    ASSERT_EQ(i_doinstall_files_easy(prev.c_str(), dest.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
    write_file(dest + "/etc/app.conf", "user edited");
    make_package(pkg, "2", "<adduser>demo</adduser>");
    accounts->fail_tool = c.fail_tool;
    fail_callback(c.fail_callback);
    // Clears backups from the previous case, since later tests show that backups already in the
    // work folder are honoured.
    fs::remove_all(work);
    EXPECT_EQ(install(dest.c_str(), 1), 0);
    // A failed upgrade must not report a merge problem while rolling back.
    EXPECT_EQ(std::string(err).find("merge"), std::string::npos) << err;
    EXPECT_EQ(read_text(dest + "/bin/tool"), "tool 1");
    EXPECT_EQ(read_text(dest + "/etc/app.conf"), "user edited");
    EXPECT_EQ(calls(), c.expected);
  }
}

// A failed upgrade put the files and their backups back, so the backups it
// leaves in the work folder are no longer the only copy: the next upgrade in
// that folder backs up what is installed then, an edit made in between
// included.
TEST_F(Sequences, AnUpgradeAfterAFailedOneBacksUpAfresh) {
  make_package(prev, "1");
  ASSERT_EQ(i_doinstall_files_easy(prev.c_str(), dest.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  const std::string conf = dest + "/etc/app.conf";
  write_file(conf, "first edit");
  make_package(pkg, "2");
  fail_callback("post_install");
  EXPECT_EQ(install(dest.c_str(), 1), 0);
  EXPECT_EQ(read_text(conf), "first edit");
  // The failed upgrade leaves its backup of the edited config in work/configs.
  EXPECT_EQ(read_text(work + "/configs/app.conf"), "first edit");

  write_file(conf, "second edit");
  fail_callback("pre_install");  // fails before the backup: nothing changes
  EXPECT_EQ(install(dest.c_str(), 1), 0);
  fail_callback(nullptr);
  // Only this successful run rewrites the backup, so it must hold the second edit rather than the
  // first.
  ASSERT_EQ(install(dest.c_str(), 1), 1) << err;
  EXPECT_EQ(read_text(work + "/configs/app.conf"), "second edit");
  EXPECT_EQ(read_text(dest + "/bin/tool"), "tool 2");
}

// Backups that an older version kept carry no record of how far its upgrade
// got: they stay the truth, as they were then, over the file installed now
// (which may be the new version's default the killed run put there).
TEST_F(Sequences, BackupsKeptByAnOlderVersionStayTheTruth) {
  make_package(prev, "1");
  ASSERT_EQ(i_doinstall_files_easy(prev.c_str(), dest.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  // Seeds a backup as if an earlier version had left it, with no progress file. The folders are
  // made owner-only before the upgrade reads them.
  write_file(work + "/configs/app.conf", "kept edit", 0600);
  chmod(work.c_str(), 0700);
  chmod((work + "/configs").c_str(), 0700);
  make_package(pkg, "2");
  ASSERT_EQ(install(dest.c_str(), 1), 1) << err;
  EXPECT_EQ(read_text(work + "/configs/app.conf"), "kept edit");
}

// Backups an older version kept name no file, only how far its run got (or
// nothing, from a version before the record): which copy the next upgrade
// takes, so that neither costs an edit the other does not hold.
TEST_F(Sequences, BackupsKeptByAnOlderVersionCountOnlyWhereTheyMayHoldTheOnlyEdit) {
  // Each row fixes the installed config and the progress record, then states which backup the
  // upgrade keeps. With no record, the shipped version-1 text keeps the old backup, but an edit
  // replaces it. With "unchanged" and the config deleted, no backup remains.
  const struct {
    const char *what;
    const char *record;     // the progress file, or none
    const char *installed;  // the installed configuration, or missing
    const char *backup;     // the backup after the upgrade, or none
  } cases[] = {
      {"no record, the package's file", nullptr, "shipped 1", "kept edit"},
      {"no record, an edit", nullptr, "newer edit", "newer edit"},
      {"replacing, the new version's file", "replacing\n", "shipped 2", "kept edit"},
      {"replacing, an edit", "replacing\n", "newer edit", "newer edit"},
      {"removing, missing", "removing\n", nullptr, "kept edit"},
      {"removing, present", "removing\n", "shipped 1", "shipped 1"},
      {"unchanged, deleted since", "unchanged\n", nullptr, nullptr},
  };
  make_package(prev, "1");
  make_package(pkg, "2");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh work and install folders per case, so no backup or record carries over.
    fs::remove_all(work);
    fs::remove_all(dest);
    ASSERT_EQ(i_doinstall_files_easy(prev.c_str(), dest.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
    const std::string conf = dest + "/etc/app.conf";
    if (c.installed)
      write_file(conf, c.installed);
    else
      std::remove(conf.c_str());
    write_file(work + "/configs/app.conf", "kept edit", 0600);
    if (c.record) write_file(work + "/progress", c.record, 0600);
    chmod(work.c_str(), 0700);
    chmod((work + "/configs").c_str(), 0700);
    ASSERT_EQ(install(dest.c_str(), 1), 1) << err;
    if (c.backup)
      EXPECT_EQ(read_text(work + "/configs/app.conf"), c.backup);
    else
      EXPECT_FALSE(exists(work + "/configs/app.conf"));
  }
}

// The expected lists show that uninstall, unlike install, undoes a failing pre_uninstall too. In
// both cases the installed files and the edited config must stay.
TEST_F(Sequences, UninstallRollbackMatrix) {
  struct Case {
    const char *fail;
    Calls expected;
  } cases[] = {
      {"pre_uninstall", {"pre_uninstall", "undo_pre_uninstall"}},
      {"post_uninstall", {"pre_uninstall", "post_uninstall", "undo_post_uninstall", "undo_pre_uninstall"}},
  };
  make_package(pkg, "2");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fail);
    // Cleared first, because the previous case left an uninstall callback set to fail, which would
    // break this install.
    fail_callback(nullptr);
    ASSERT_EQ(install(dest.c_str(), 0), 1) << err;
    write_file(dest + "/etc/app.conf", "user edited");
    // Throws away the install's log lines, so only the uninstall calls are compared.
    calls();
    fs::remove_all(work);
    fail_callback(c.fail);
    EXPECT_EQ(i_uninstall_package(pkg.c_str(), tmp.c_str(), work.c_str(), dest.c_str(), 0, err, sizeof err), 0);
    EXPECT_EQ(calls(), c.expected);
    EXPECT_EQ(read_text(dest + "/bin/tool"), "tool 2");
    EXPECT_EQ(read_text(dest + "/etc/app.conf"), "user edited");
  }
}

// Empty message strings match any error text: rfind("", 0) is 0 and an empty suffix always
// matches. The 1.0.20 module must be refused with a message naming both versions, and a module
// without the entry symbol fails with a DL_SYM prefix.
TEST_F(Sequences, ModuleVersionsAndLoadFailures) {
  struct Case {
    const char *module;
    int ok;
    const char *message_start;
    const char *message_end;
  } cases[] = {
      {"module_api_0_9_99.so", 1, "", ""},
      {"module_recording.so", 1, "", ""},
      {"module_api_1_0_20.so", 0, "Module was linked", "Please upgrade (1.0.20 > 1.0.19)"},
      {"module_no_get_module.so", 0, "DL_SYM: ", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.module);
    make_package(pkg, "2", "", c.module);
    void *handle = nullptr;
    i_package_module *table = nullptr;
    // Cleared so a successful load is checked against a fresh buffer rather than an earlier case's
    // text.
    err[0] = '\0';
    EXPECT_EQ(i_loadmodule(&handle, &table, pkg.c_str(), err, sizeof err), c.ok) << err;
    EXPECT_EQ(handle != nullptr, c.ok == 1);
    std::string e(err);
    EXPECT_EQ(e.rfind(c.message_start, 0), 0u) << e;
    EXPECT_GE(e.size(), std::strlen(c.message_end));
    // std::min keeps substr in range when err is shorter than the suffix; EXPECT_GE has already
    // reported that case.
    EXPECT_EQ(e.substr(e.size() - std::min(e.size(), std::strlen(c.message_end))), c.message_end);
    if (handle) dlclose(handle);
  }
}

// The test expects a world-writable module and a non-library file to be refused at load, with a
// DL_OPEN prefix. Progress stops at 10 percent.
TEST_F(Sequences, UntrustedOrBrokenModuleFilesFailAtTenPercent) {
  make_package(pkg, "2");
  chmod((pkg + "/package.so").c_str(), 0777);
  EXPECT_EQ(install(dest.c_str(), 0), 0);
  EXPECT_EQ(std::string(err).rfind("DL_OPEN: ", 0), 0u) << err;
  EXPECT_EQ(ui.percents("InstallPackage: ").back(), 10);

  write_file(pkg + "/package.so", "not a library", 0755);
  EXPECT_EQ(install(dest.c_str(), 0), 0);
  EXPECT_EQ(std::string(err).rfind("DL_OPEN: ", 0), 0u) << err;
  // A working package-64.so beside a broken package.so is taken instead.
  fs::copy_file(std::string(KORVANE_TEST_MODULES) + "/module_recording.so", pkg + "/package-64.so");
  chmod((pkg + "/package-64.so").c_str(), 0755);
  EXPECT_EQ(install(dest.c_str(), 0), 1) << err;
}

// FORCEDEFAULT takes DefaultInstallPath without the folder browser. A null path opens the browser,
// whose answer here cancels, unless i_global()->install_path is set.
TEST_F(Sequences, InstallPathChoices) {
  make_package(pkg, "2", "<DefaultInstallPath>" + dest + "/default</DefaultInstallPath>", nullptr);
  char *installed = nullptr;
  ASSERT_EQ(install("FORCEDEFAULT", 0, &installed), 1) << err;
  EXPECT_EQ(std::string(installed), dest + "/default");
  std::free(installed);
  EXPECT_EQ(ui.browser_calls, 0);

  EXPECT_EQ(install(nullptr, 0, &installed), 0);
  EXPECT_STREQ(err, "User cancelled installation");
  EXPECT_EQ(installed, nullptr);
  EXPECT_EQ(ui.browser_calls, 1);

  // strdup because the test later frees it with free. It is reset to nullptr so later installs do
  // not inherit it.
  i_global()->install_path = strdup((dest + "/fromcmd").c_str());
  ASSERT_EQ(install(nullptr, 0, &installed), 1) << err;
  EXPECT_EQ(std::string(installed), dest + "/fromcmd");
  std::free(installed);
  std::free(i_global()->install_path);
  i_global()->install_path = nullptr;

  write_file(pkg + "/EULA.txt", "terms");
  // EULA.txt was written first; make_package leaves other files in the folder alone.
  make_package(pkg, "2", "<EULA_File>EULA.txt</EULA_File>", nullptr);
  // An upgrade with an empty path is refused, yet the EULA count shows the EULA is presented
  // before that check.
  EXPECT_EQ(install("", 1), 0);
  EXPECT_STREQ(err, "Upgrade must specify an original installation path");
  EXPECT_EQ(ui.eulas_shown.size(), 1u);
  // A declined EULA fails a plain install with its own message.
  ui.eula_answer = 0;
  EXPECT_EQ(install(dest.c_str(), 0), 0);
  EXPECT_STREQ(err, "User declined EULA");
}

}  // namespace
