// Users and groups: the sequence of account commands against a fake, and the
// real tools against a temporary copy of the account files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "installer/users/account_backend.h"
#include "installer_users.h"
#include "package_fixture.h"

namespace {

using korvane::Account;
using Argv = std::vector<std::string>;

// Stands in for the account tools: groups, users and members come from the public fields, and each
// command is recorded in order instead of run. The tests set the fields, call the installer
// functions and then compare the recorded commands.
class FakeAccounts : public korvane::AccountBackend {
 public:
  std::vector<Account> group_list, user_list;
  std::vector<std::string> member_list;
  bool members_fail = false;
  std::vector<Argv> commands;
  std::string fail_on;  // a word of the command that fails

  std::optional<std::vector<Account>> groups() override { return group_list; }
  std::optional<std::vector<Account>> users() override { return user_list; }
  std::optional<std::vector<std::string>> members(const std::string &) override {
    // With members_fail set the member list cannot be read, so a caller cannot learn that a user
    // already belongs to the group.
    if (members_fail) return std::nullopt;
    return member_list;
  }
  bool run(const Argv &argv) override {
    commands.push_back(argv);
    // An empty fail_on lets every command succeed. Otherwise a command fails when its joined text
    // contains fail_on. For example, "-s /bin/sh" matches only the shell step of a new user.
    return fail_on.empty() || korvane::command_text(argv).find(fail_on) == std::string::npos;
  }
};

// Each test gets a new fake as the account backend. TearDown puts back whatever
// set_account_backend handed out, so commands and lists never carry over from one test to the
// next.
class Users : public ::testing::Test {
 protected:
  TempRoot root;
  FakeAccounts *fake = nullptr;
  std::unique_ptr<korvane::AccountBackend> saved;
  char err[256] = "";
  void SetUp() override {
    auto f = std::make_unique<FakeAccounts>();
    // Ownership moves to the backend setter, so fake is only a pointer for the test body to fill
    // and inspect.
    fake = f.get();
    saved = korvane::set_account_backend(std::move(f));
  }
  void TearDown() override { korvane::set_account_backend(std::move(saved)); }
};

TEST_F(Users, GroupGetsTheLowestFreeIdAndRootAsMember) {
  // The ids in use are 81, 82, 84 and 100. The first gap is 83, so groupadd gets "-g 83" even
  // though the list is not sorted.
  fake->group_list = {{"b", 84}, {"a", 81}, {"c", 82}, {"users", 100}};
  ASSERT_EQ(i_addgroup("demo", err, sizeof err), 1) << err;
  EXPECT_EQ(fake->commands, (std::vector<Argv>{{"/usr/sbin/groupadd", "-g", "83", "demo"},
                                               {"/usr/sbin/usermod", "-a", "-G", "demo", "root"}}));
  fake->commands.clear();
  // With only id 5 in use the answer is 81, not 6. So the search for a free group id starts at 81.
  fake->group_list = {{"low", 5}};
  ASSERT_EQ(i_addgroup("demo", err, sizeof err), 1);
  EXPECT_EQ(fake->commands[0][2], "81");
}

TEST_F(Users, UserIsCreatedSettingBySettingWithItsHome) {
  // Uids 70 and 71 are taken, so useradd gets 72. The "users" group with gid 100 supplies the
  // later "-g 100" step.
  fake->user_list = {{"x", 70}, {"y", 71}};
  fake->group_list = {{"users", 100}};
  ASSERT_EQ(i_adduser("demo", err, sizeof err), 1) << err;
  // useradd runs with -M and -N, and then each setting is applied by its own usermod call in this
  // fixed order: comment, password "*", shell, home and primary group.
  EXPECT_EQ(fake->commands, (std::vector<Argv>{
                                {"/usr/sbin/useradd", "-M", "-N", "-u", "72", "demo"},
                                {"/usr/sbin/usermod", "-c", "demo", "demo"},
                                {"/usr/sbin/usermod", "-p", "*", "demo"},
                                {"/usr/sbin/usermod", "-s", "/bin/sh", "demo"},
                                {"/usr/sbin/usermod", "-d", "/home/demo", "demo"},
                                {"/usr/sbin/usermod", "-g", "100", "demo"},
                            }));
  // The home folder appears under the temporary root, although no recorded command asked for it.
  EXPECT_TRUE(is_dir(root / "home/demo"));
  // Without a "users" group the user gets no group setting.
  fake->commands.clear();
  fake->group_list.clear();
  ASSERT_EQ(i_adduser("other", err, sizeof err), 1);
  // Five commands: useradd and the four usermod calls before the group step, which is dropped when
  // no "users" group exists.
  EXPECT_EQ(fake->commands.size(), 5u);
}

TEST_F(Users, ExistingAccountsAnswerTwoWithoutCommands) {
  // When the group and user already exist, and "admin" is already a member, each call answers 2
  // and runs nothing.
  fake->group_list = {{"demo", 90}};
  fake->user_list = {{"demo", 90}};
  fake->member_list = {"root", "admin"};
  EXPECT_EQ(i_addgroup("demo", err, sizeof err), 2);
  EXPECT_EQ(i_adduser("demo", err, sizeof err), 2);
  EXPECT_EQ(i_adduser_togroup("admin", "demo", err, sizeof err), 2);
  EXPECT_TRUE(fake->commands.empty());
  fake->members_fail = true;
  // When the members cannot be read, the call does not assume membership: it runs usermod -a -G
  // and answers 1.
  EXPECT_EQ(i_adduser_togroup("admin", "demo", err, sizeof err), 1);
  EXPECT_EQ(fake->commands, (std::vector<Argv>{{"/usr/sbin/usermod", "-a", "-G", "demo", "admin"}}));
}

TEST_F(Users, FailuresNameTheCommandAndStop) {
  // Only the fourth command, the shell step, fails. useradd, -c and -p succeed, the call answers 0
  // and writes the failing command into err, and nothing after it runs, so four commands are
  // recorded.
  fake->fail_on = "-s /bin/sh";
  EXPECT_EQ(i_adduser("demo", err, sizeof err), 0);
  EXPECT_STREQ(err, "/usr/sbin/usermod -s /bin/sh demo  failed");
  EXPECT_EQ(fake->commands.size(), 4u);
}

TEST_F(Users, UnsafeNamesAreRefusedBeforeAnyCommand) {
  // Each name breaks the naming rule in its own way: it is empty, holds a space or a semicolon,
  // starts with a dash, has an upper-case letter, is a path, or is 36 characters long.
  for (const char *name : {"", "a b", "x;rm", "-rf", "Upper", "../x", "averyveryveryveryverylongname_over32"}) {
    EXPECT_EQ(i_adduser(name, err, sizeof err), 0) << name;
    EXPECT_EQ(i_addgroup(name, err, sizeof err), 0) << name;
    EXPECT_EQ(i_adduser_togroup(name, "demo", err, sizeof err), 0) << name;
  }
  EXPECT_EQ(i_adduser(nullptr, err, sizeof err), 0);
  // All 22 calls (seven names times three functions, plus the null name) are refused before the
  // fake records any command.
  EXPECT_TRUE(fake->commands.empty());
}

// These lookups read the system's own account database, not the fake. Unknown, empty and null
// names all give -1.
TEST(UserIds, LookupsOfTheSystemDatabase) {
  EXPECT_EQ(i_getuid("root"), 0);
  EXPECT_EQ(i_getgid("root"), 0);
  EXPECT_EQ(i_getuid(nullptr), -1);
  EXPECT_EQ(i_getuid(""), -1);
  EXPECT_EQ(i_getgid("nosuchgroup_kv"), -1);
}

// The real tools on a copy of the account files (root only).
TEST(UserTools, CreateAccountsInACopiedDatabase) {
  // This test needs effective root and an executable useradd, because the real tools write the
  // account files.
  if (geteuid() != 0 || access("/usr/sbin/useradd", X_OK) != 0) GTEST_SKIP() << "needs root and the account tools";
  TempRoot root;
  namespace fs = std::filesystem;
  fs::create_directories(root / "etc");
  // Only the files that exist are copied. The tool backend made with root.path() then edits these
  // copies.
  for (const char *f : {"passwd", "group", "shadow", "gshadow"})
    if (fs::exists(std::string("/etc/") + f)) fs::copy_file(std::string("/etc/") + f, root / (std::string("etc/") + f));
  auto saved = korvane::set_account_backend(korvane::make_tool_backend(root.path()));
  char err[256] = "";
  EXPECT_EQ(i_addgroup("kvdemo", err, sizeof err), 1) << err;
  EXPECT_EQ(i_addgroup("kvdemo", err, sizeof err), 2);
  EXPECT_EQ(i_adduser("kvdemo", err, sizeof err), 1) << err;
  // A second call for the same name answers 2, so the tools' changes are visible through the
  // backend's lookups.
  EXPECT_EQ(i_adduser("kvdemo", err, sizeof err), 2);
  EXPECT_EQ(i_adduser_togroup("kvdemo", "kvdemo", err, sizeof err), 1) << err;
  EXPECT_EQ(i_adduser_togroup("kvdemo", "kvdemo", err, sizeof err), 2);
  std::string passwd = read_text(root / "etc/passwd");
  EXPECT_NE(passwd.find("kvdemo:x:"), std::string::npos);
  EXPECT_NE(passwd.find(":kvdemo:/home/kvdemo:/bin/sh"), std::string::npos);
  EXPECT_NE(read_text(root / "etc/group").find("kvdemo:x:"), std::string::npos);
  // The host's own passwd file must not gain the account, which shows the tools worked only on the
  // copy.
  EXPECT_EQ(read_text("/etc/passwd").find("kvdemo"), std::string::npos);
  korvane::set_account_backend(std::move(saved));
}

}  // namespace
