/*
 * Checks how installer.xml rewrites behave when a write fails, how file modes are kept, and what
 * happens when processes edit at once. A full disk is imitated in a forked child by capping file
 * size with RLIMIT_FSIZE. The child's exit status carries the call's result back. The concurrent
 * test forks several writers and counts the records that survive.
 */
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include "db_fixture.h"
#include "platform/replace_file.h"

namespace {

// Runs `fn` in a child whose files may not grow beyond `limit` bytes (the
// disk is "full" there); answers its result.
template <typename Fn>
int in_child_with_file_limit(rlim_t limit, Fn fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of killing the
    // child. _exit skips the parent's exit handlers, which the forked child inherited.
    signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that ended by a signal gives -1, which no call under test answers.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(DbTest, WriteFailingHalfWayKeepsTheOldFileWhole) {
  std::string packages;
  for (int i = 0; i < 50; ++i)
    packages += "<Package><product>P" + std::to_string(i) + "</product><license_id>" +
                std::to_string(i + 1) + "</license_id></Package>";
  write_xml(packages);
  const std::string before = read_xml();
  // With 100 bytes of slack, the rewrite that adds a 4000-byte compname cannot fit. The insert
  // must answer 0.
  const rlim_t limit = before.size() + 100;
  const int rc = in_child_with_file_limit(limit, [] {
    const std::string big(4000, 'x');
    i_productversion pv{const_cast<char *>("Big"), 1, 0, 0};
    char e[256];
    return i_installer_insertpackageinfo(&pv, big.c_str(), 77, "", "", e, sizeof e);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_xml(), before);
  // Only installer.xml may remain, so a failed write leaves no temporary file behind.
  for (const auto &entry : fs::directory_iterator(xml_path().parent_path()))
    EXPECT_EQ(entry.path().filename(), "installer.xml") << "temporary file left behind";
}

// Replacing an existing file keeps its 0640 mode. A new file is created 0600. A missing directory
// fails and fills in the message.
TEST_F(DbTest, ReplaceKeepsModeAndCreatesPrivateFile) {
  write_xml("");
  chmod(xml_path().c_str(), 0640);
  ASSERT_EQ(i_installer_updateproxy(0, "", 0, "", "", "", err, sizeof err), 1) << err;
  struct stat st {};
  ASSERT_EQ(stat(xml_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const std::string fresh = (root_ / "fresh.xml").string();
  std::string e;
  ASSERT_TRUE(korvane::replace_file_contents(fresh, "abc", e)) << e;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(korvane::replace_file_contents((root_ / "no/such/dir/f").string(), "abc", e));
  EXPECT_FALSE(e.empty());
}

// Four processes insert 10 records each, with distinct ids. Exactly 40 Package elements means no
// writer's edit was lost to another's rewrite.
TEST_F(DbTest, ConcurrentEditsLoseNoRecord) {
  write_xml("");
  constexpr int kWriters = 4, kEach = 10;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "W" + std::to_string(w) + "_" + std::to_string(i);
        i_productversion pv{const_cast<char *>(name.c_str()), 1, 0, 0};
        char e[256];
        // Any failed insert gives the child exit status 1, which the parent's check catches.
        if (!i_installer_insertpackageinfo(&pv, "", w * 100 + i + 1, "", "", e, sizeof e)) _exit(1);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string xml = read_xml();
  int n = 0;
  for (size_t at = xml.find("<Package>"); at != std::string::npos; at = xml.find("<Package>", at + 1)) ++n;
  EXPECT_EQ(n, kWriters * kEach);
}
