/*
 * These tests check the file-safety checks against five rules named after the callers that use
 * them. One of each thing that can stand at a path (files and folders with various write bits, a
 * FIFO, links, a missing name and, when run as root, things with another owner) is judged under
 * every rule. Further tests judge a status record of "/" directly, and map each fault to its text
 * and errno.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../common/temp_folder.h"
#include "platform/file_safety.h"

namespace fs = std::filesystem;
using korvane::FileKind;
using korvane::FileOwner;
using korvane::SafetyFault;
using korvane::SafetyRule;

namespace {

// The rules the program's callers use, by name.
constexpr SafetyRule kModule{FileKind::kRegular, FileOwner::kRootOrUs, true};
// The table shows what the third field does: rules with it true report group- or other-writable
// things as kWritable, while kLog and kInput, with it false, let them pass.
constexpr SafetyRule kLog{FileKind::kRegular, FileOwner::kUs, false};
constexpr SafetyRule kInput{FileKind::kRegular, FileOwner::kAnyone, false};
constexpr SafetyRule kWorkFolder{FileKind::kDirectory, FileOwner::kRootOrUs, true};
constexpr SafetyRule kPrivateFolder{FileKind::kDirectory, FileOwner::kUs, true};

}  // namespace

// One fixture of every kind of thing that can stand at a path, checked
// against every rule: only what the rule allows passes, and a link is never
// followed, whatever it points at.
TEST(FileSafety, EachRuleRefusesWhatItMust) {
  TempFolder tmp;
  // Only root can hand files to another owner, so the expected faults depend on this.
  const bool root = geteuid() == 0;
  auto file = [&](const char *name, mode_t mode) {
    std::ofstream(tmp / name) << "x";
    EXPECT_EQ(chmod((tmp / name).c_str(), mode), 0);
  };
  auto folder = [&](const char *name, mode_t mode) {
    fs::create_directory(tmp / name);
    EXPECT_EQ(chmod((tmp / name).c_str(), mode), 0);
  };
  file("plain", 0644);
  file("group_w", 0664);
  file("other_w", 0646);
  file("foreign", 0644);
  folder("dir", 0755);
  folder("dir_group_w", 0775);
  folder("dir_other_w", 0757);
  // The sticky folder is still reported as writable under the folder rules.
  folder("dir_sticky", 01777);
  folder("dir_foreign", 0755);
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
  fs::create_symlink(tmp / "plain", tmp / "link_file");
  fs::create_symlink(tmp / "dir", tmp / "link_dir");
  if (root) {
    // This gives the two "foreign" things an owner that is neither root nor us.
    ASSERT_EQ(chown((tmp / "foreign").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((tmp / "dir_foreign").c_str(), 65534, 65534), 0);
  }
  // Without root the "foreign" things are ours, and pass as ours would.
  const SafetyFault foreign = root ? SafetyFault::kOwner : SafetyFault::kNone;
  const SafetyFault N = SafetyFault::kNone, K = SafetyFault::kKind, L = SafetyFault::kLink,
                    W = SafetyFault::kWritable;
  // The columns hold the expected fault under kModule, kLog, kInput, kWorkFolder and
  // kPrivateFolder. Links fail under every rule, even one pointing at a passing folder. A wrong
  // kind is reported before the owner. kInput accepts any owner. A missing path counts as the
  // wrong kind.
  struct Case {
    const char *name;
    SafetyFault module, log, input, work, priv;
  } cases[] = {
      {"plain", N, N, N, K, K},
      {"group_w", W, N, N, K, K},
      {"other_w", W, N, N, K, K},
      {"foreign", foreign, foreign, N, K, K},
      {"fifo", K, K, K, K, K},
      {"link_file", L, L, L, L, L},
      {"link_dir", L, L, L, L, L},
      {"dir", K, K, K, N, N},
      {"dir_group_w", K, K, K, W, W},
      {"dir_other_w", K, K, K, W, W},
      {"dir_sticky", K, K, K, W, W},
      {"dir_foreign", K, K, K, foreign, foreign},
      {"missing", K, K, K, K, K},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp / c.name;
    EXPECT_EQ(korvane::check_path(path, kModule), c.module);
    EXPECT_EQ(korvane::check_path(path, kLog), c.log);
    EXPECT_EQ(korvane::check_path(path, kInput), c.input);
    EXPECT_EQ(korvane::check_path(path, kWorkFolder), c.work);
    EXPECT_EQ(korvane::check_path(path, kPrivateFolder), c.priv);
  }
}

// Root owns what an administrator installed: it passes where root or us may
// own it, and only there.
TEST(FileSafety, RootOwnedPassesOnlyWhereRootMayOwnIt) {
  struct stat st {};
  // Root owns "/", and lstat gives its status for the check without going through a path.
  ASSERT_EQ(lstat("/", &st), 0);
  ASSERT_EQ(st.st_uid, 0u);
  EXPECT_EQ(korvane::check_status(st, kWorkFolder), SafetyFault::kNone);
  // kUs accepts root's ownership only when the test itself runs as root.
  EXPECT_EQ(korvane::check_status(st, kPrivateFolder),
            geteuid() == 0 ? SafetyFault::kNone : SafetyFault::kOwner);
}

TEST(FileSafety, FaultsInWordsAndErrno) {
  // The text depends on the rule as well as the fault: a link under kModule reads as not a regular
  // file, and an owner fault names the owners that rule allows. kNone gives empty text and errno
  // 0.
  struct Case {
    SafetyFault fault;
    SafetyRule rule;
    const char *text;
    int err;
  } cases[] = {
      {SafetyFault::kNone, kModule, "", 0},
      {SafetyFault::kLink, kModule, "not a regular file", ELOOP},
      {SafetyFault::kKind, kWorkFolder, "not a directory", EINVAL},
      {SafetyFault::kOwner, kModule, "not owned by root or the effective user", EPERM},
      {SafetyFault::kOwner, kLog, "not owned by the effective user", EPERM},
      {SafetyFault::kWritable, kPrivateFolder, "writable by group or others", EPERM},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(korvane::fault_text(c.fault, c.rule), c.text);
    EXPECT_EQ(korvane::fault_errno(c.fault), c.err) << c.text;
  }
}
