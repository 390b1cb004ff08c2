// Start-up checks that the program runs can not easily reach: the EGD
// socket and the random-generator question, and the install-path check.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "i_globals.h"
#include "installer/startup/startup_steps.h"
#include "installer_init.h"
#include "tests/fixtures/servers.h"
#include "tests/package/fake_ui.h"

namespace {

using korvane::startup::egd_seed;

// A one-connection EGD daemon: reads the two request bytes, then answers
// `reply` and closes.
class EgdServer {
 public:
  // Binds and listens on the Unix socket path before starting the thread, so a client can connect
  // at once. `strncpy` stops at `sun_path` minus one, and the zeroed address keeps the final
  // terminator.
  EgdServer(const std::string &path, std::string reply) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    listen(fd_, 4);
    // Serves exactly one connection. `reply` is captured by value, so the thread owns its copy.
    thread_ = std::thread([this, reply] {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      unsigned char req[2] = {0, 0};
      // The request is recorded only when both bytes arrive; otherwise `request` keeps -1, -1.
      if (read(c, req, 2) == 2) {
        request[0] = req[0];
        request[1] = req[1];
      }
      (void)!write(c, reply.data(), reply.size());
      close(c);
    });
  }
  ~EgdServer() {
    // Shutting down the listening socket lets a thread still blocked in `accept` return, so the
    // join below does not hang when no client connected.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int request[2] = {-1, -1};

 private:
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
};

class StartupChecks : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KORVANE_ROOT", dir.path().c_str(), 1); }
  // Restores the seeding hook so later tests do not see this test's lambda.
  void TearDown() override { korvane::startup::generator_seeded = nullptr; }
  korvane::test::TempDir dir;
};

// An EGD reply is one count byte followed by that many bytes. `egd_seed` returns the count when
// all bytes follow: 32 and 255 succeed. A count of 0, 40 announced with 10 sent, or an immediate
// close all give -1. Each request must be command 1 asking for 255 bytes.
TEST_F(StartupChecks, EgdProtocol) {
  struct Case {
    std::string reply;
    int want;
  } cases[] = {
      {std::string(1, char(32)) + std::string(32, 'x'), 32},
      {std::string(1, char(255)) + std::string(255, 'y'), 255},
      {std::string(1, char(0)), -1},                        // no entropy
      {std::string(1, char(40)) + std::string(10, 'z'), -1},  // fewer bytes than said
      {"", -1},                                             // closed at once
  };
  for (const auto &c : cases) {
    // A name unique per case, e.g. "egd-3233" for the first case, so no socket file is reused.
    const std::string path = dir.file("egd-" + std::to_string(c.want) + std::to_string(c.reply.size()));
    int got = 0;
    {
      EgdServer server(path, c.reply);
      got = egd_seed(path);
      if (!c.reply.empty()) {
        EXPECT_EQ(server.request[0], 1) << "read entropy";
        EXPECT_EQ(server.request[1], 255);
      }
    }
    EXPECT_EQ(got, c.want) << c.reply.size();
  }
  // A missing socket and an empty path both give -1 without a server.
  EXPECT_EQ(egd_seed(dir.file("no-such-socket")), -1);
  EXPECT_EQ(egd_seed(""), -1);
}

// The question is asked only when `generator_seeded` returns 0. A No opens no browser. A Yes opens
// the browser, and a path with no daemon brings the retry question. A live daemon seeds at the
// first try, with one browser call and no retry.
TEST_F(StartupChecks, RandomGeneratorQuestion) {
  const std::string path = dir.file("egd-pool");
  FakeUi ui;
  // Seeded: nothing is asked.
  korvane::startup::generator_seeded = [] { return 1; };
  korvane::startup::check_random_generator();
  EXPECT_TRUE(ui.questions.empty());

  korvane::startup::generator_seeded = [] { return 0; };
  // Declined.
  ui.yesno_answers = {0};
  korvane::startup::check_random_generator();
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.browser_calls, 0);

  // A socket that is not there: the retry question, answered No.
  ui.questions.clear();
  ui.browser_answer = dir.file("nowhere");
  ui.yesno_answers = {1, 0};
  korvane::startup::check_random_generator();
  ASSERT_EQ(ui.questions.size(), 2u);
  EXPECT_EQ(ui.questions[1], "An invalid EGD-pool location was specified,\r\nwould you like to try again?");

  ui.questions.clear();
  ui.yesno_answers = {1};
  ui.browser_answer = path;
  const int before = ui.browser_calls;
  {
    EgdServer server(path, std::string(1, char(16)) + std::string(16, 'e'));
    korvane::startup::check_random_generator();
  }
  EXPECT_EQ(ui.browser_calls, before + 1);
  EXPECT_EQ(ui.questions.size(), 1u) << "seeded at the first try";
}

// Without an InstallPath in installer.xml, the check returns 0 and leaves the flag alone (7 stays
// 7). With one, it returns 1 and sets the flag. The program's folder must equal InstallPath after
// "./", "../" and doubled slashes are normalised; a subfolder, the parent folder or a bare name
// gives 0.
TEST_F(StartupChecks, RunningFromInstallPath) {
  std::filesystem::create_directories(dir.file("etc/korvane"));
  auto write_xml = [&](const std::string &install) {
    std::ofstream(dir.file("etc/korvane/installer.xml"))
        << "<?xml version=\"1.0\"?>\n<Installer>" << install << "</Installer>\n";
  };
  write_xml("");
  i_global()->running_from_installpath = 7;
  EXPECT_EQ(i_init_runningfrominstallpath("/opt/k/korvaneinstaller"), 0);
  EXPECT_EQ(i_global()->running_from_installpath, 7) << "left unchanged";

  write_xml("<InstallPath>/opt/k</InstallPath>");
  struct Case {
    std::string program;
    int want;
  } cases[] = {
      {"/opt/k/korvaneinstaller_console", 1},   {"/opt/k/korvaneinstaller", 1},
      {"/opt/k/./korvaneinstaller", 1},         {"/opt/x/../k/korvaneinstaller", 1},
      {"//opt//k/korvaneinstaller_console", 1}, {"/opt/k/bin/korvaneinstaller", 0},
      {"/opt/korvaneinstaller", 0},             {"korvaneinstaller", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(i_init_runningfrominstallpath(c.program.c_str()), 1);
    EXPECT_EQ(i_global()->running_from_installpath, c.want) << c.program;
  }
  // A relative program path is taken from the current directory.
  const std::string cwd = std::filesystem::current_path();
  write_xml("<InstallPath>" + cwd + "/sub</InstallPath>");
  // The relative path is resolved from the current directory to cwd/sub, which equals the
  // InstallPath.
  EXPECT_EQ(i_init_runningfrominstallpath("sub/korvaneinstaller_console"), 1);
  EXPECT_EQ(i_global()->running_from_installpath, 1);
}

}  // namespace
