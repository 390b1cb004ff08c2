// The console in a terminal (tmux), as a user drives it.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/fixtures/silent_listener.h"

namespace korvane::e2e {
namespace {

class ConsoleSession : public ProgramTest {
 protected:
  // args is appended to the command as one string, so several options go in separated by spaces.
  std::unique_ptr<Tmux> open_console(const std::string &args = "") {
    auto session = std::make_unique<Tmux>(root(), "env KORVANE_ROOT=" + root() + " " +
                                                      installed_program() + " " + args);
    return session;
  }
};

// Each step waits for the text that must be on screen before typing.
struct Step {
  std::string expect;  // shown anew since the last answer
  std::string type;
};

// An ASSERT failing here returns from drive only; the calling test goes on, and its next check
// fails with the screen.
void drive(Tmux &t, const std::vector<Step> &steps) {
  for (const auto &s : steps) {
    ASSERT_TRUE(t.wait_next(s.expect)) << "waiting for '" << s.expect << "'\n" << t.screen();
    t.line(s.type);
  }
}

TEST_F(ConsoleSession, OfflineInstallUpgradeReinstallUninstall) {
  self_install();
  auto t = open_console();
  ASSERT_TRUE(t->started());
  const std::string table_prompt = "Please choose a license (ID) (or Q to Quit)";
  const std::string row_prompt = "Please choose a function to perform (or X to exit)";
  // Rejected answers come first. An empty main-menu answer, licence 7 and version 9.9 each bring
  // an Invalid message, while u on a row without an upgrade only shows the row menu again.
  drive(*t, {
                {"Welcome to the Korvane Installer v1.0.20!", ""},
                {"**Invalid choice!**", "o"},
                {"Please choose a directory where offline_licenses.xml exists", offline()},
                {"Would you like to install all of them now?", "n"},
                {table_prompt, "7"},
                {"**Invalid Choice!**", "101"},
                {"(I) : Install", "u"},  // not offered on this row: the menu again
                {"(I) : Install", "i"},
                {"Please choose a version (or C to cancel)", "9.9"},
                {"**Invalid Choice!**", "1.0"},  // 1.0 is 1.0.0
                {"Please choose an installation path", ""},
                {"Demo Server 1.0.0: try", ""},
                {"package successfully installed", ""},
                {table_prompt, "101"},
                {"(U) : Upgrade", "u"},
                {"Are you sure you want to upgrade 'Demo Server'?", "y"},
                {"Please choose a version (or C to cancel)", "1.1.0"},
            });
  ASSERT_TRUE(t->wait_for("Demo Server 1.1.0: try", 1)) << t->screen();
  const std::string screen = t->screen();
  EXPECT_NE(screen.find("] 100 %"), std::string::npos) << screen;
  EXPECT_NE(screen.find("|------------------------------------------------|\n"
                        "|ID |PRODUCT     |OS        |STATUS|INST  |LATEST|\n"
                        "|------------------------------------------------|\n"),
            std::string::npos)
      << screen;
  // The screen still holds the table drawn before the upgrade was chosen, where row 101 lists upg
  // avail from 1.0.0 to 1.1.0.
  EXPECT_NE(screen.find("|101|Demo Server |MacOSX-ppc|upg avail|1.0.0 |1.1.0 |\n"), std::string::npos)
      << screen;
  // The reinstall answers n to re-fetching. The uninstall leaves only the installer installed, so
  // the install-all offer returns before q quits.
  drive(*t, {{"Demo Server 1.1.0: try", ""},
             {"package successfully", ""},
             {table_prompt, "101"},
             {"(R) : Reinstall", "r"},
             {"Are you sure you want to reinstall", "y"},
             {"re-fetch the installation packages", "n"},
             {"Demo Server 1.1.0: try", ""},
             {"Press enter to continue", ""},
             {table_prompt, "101"},
             {"(N) : Uninstall", "n"},
             {"Are you sure you want to uninstall", "y"},
             {"Press enter to continue", ""},
             // Only the installer is left installed: the offer comes back.
             {"Would you like to install all of them now?", "n"},
             {table_prompt, "q"}});
  ASSERT_TRUE(t->wait_for("EXIT=0")) << t->screen();
  EXPECT_EQ(mode_of(root() + "/opt/demo-server/bin/demo-server"), -1);
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0) << installer_xml();
}

TEST_F(ConsoleSession, ProxyWindowStoresItsSettings) {
  self_install();
  auto t = open_console();
  ASSERT_TRUE(t->started());
  // Each invalid answer is followed by the same prompt: ftp is no proxy type, 0 and 70000 are
  // refused ports, and only then is 4464 taken.
  drive(*t, {
                {"(A) advanced (proxy settings)", "a"},
                {"Proxy type (NONE,SOCKS5,WEB)", "ftp"},
                {"Invalid entry", "web"},
                {"Proxy hostname", "proxy.example"},
                {"Proxy port", "0"},
                {"Invalid port", "70000"},  // not taken modulo 65536
                {"Invalid port", "4464"},
                {"Proxy username", "alice"},
                {"Proxy password", "s3cret"},
                {"[localhost,127.0.0.1]:", ""},
                {"(X) exit", "x"},
            });
  ASSERT_TRUE(t->wait_for("EXIT=0")) << t->screen();
  const std::string screen = t->screen();
  // The password typed at the terminal was not echoed.
  EXPECT_EQ(screen.find("s3cret"), std::string::npos) << screen;
  const std::string xml = installer_xml();
  // web, typed at the prompt, is stored as HTTP; the next visit shows it as WEB.
  EXPECT_NE(xml.find("<proxy_type>HTTP</proxy_type>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_host>proxy.example</proxy_host>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_port>4464</proxy_port>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_username>alice</proxy_username>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_localnets>localhost,127.0.0.1</proxy_localnets>"), std::string::npos);

  // The next visit shows the stored values as defaults, the password masked.
  auto again = open_console();
  // Every answer here is empty, taking each default shown in brackets. The password is still
  // stored afterwards, so an empty answer at the masked prompt keeps the stored one.
  drive(*again, {{"(A) advanced (proxy settings)", "a"},
                 {"[WEB]:", ""},
                 {"[proxy.example]:", ""},
                 {"[4464]:", ""},
                 {"[alice]:", ""},
                 {"[********]:", ""},
                 {"[localhost,127.0.0.1]:", ""},
                 {"(X) exit", "x"}});
  ASSERT_TRUE(again->wait_for("EXIT=0")) << again->screen();
  EXPECT_NE(installer_xml().find("<proxy_password>s3cret</proxy_password>"), std::string::npos);
}


// A missing log counts as size 0, so the growth check also works for a case run before the log
// exists.
long size_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// The end of input ends every run at once: no prompt is asked again, the log
// grows by a few lines, and an install path nobody confirmed installs nothing.
TEST_F(ConsoleSession, EndOfInputEndsEveryRunAtOnce) {
  self_install();
  const std::string log = root() + "/var/log/korvaneinstaller/installdebug.txt";
  const std::string empty = root() + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  // Quiet flags without -l or -o; each case adds the options that lead to its prompt.
  const std::vector<std::string> quiet{"-q", "-q", "-e", "-r"};
  // a is taken by value and returned with b appended, so quiet itself stays the same for every
  // case.
  auto with = [](std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // What the engine answers for a command-line action that never ran, as when
  // the login menu ends at the end of input.
  const RunResult login_quit = run_installed(with(quiet, {"-l", "-I", "-V", "-P", "demo-server"}));
  ASSERT_NE(login_quit.out.find("(X) exit"), std::string::npos) << login_quit.out;
  const std::string directory_prompt = "Please choose a directory where offline_licenses.xml exists";
  const std::string path_prompt = "Please choose an installation path";
  const std::string cancelled = "User cancelled installation";
  // to_table answers the main menu with o, the directory prompt with the offline folder and the
  // install-all offer with n, which reaches the licence table.
  const std::string to_table = "o\n" + offline() + "\nn\n";
  // Two cases expect their prompt twice. The empty folder has no offline_licenses.xml, so the run
  // reports a failure and asks for the directory again before input ends. The 5000-character line
  // is refused under the 1022-character limit, and the option prompt comes back.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string prompt;  // shown exactly `times` times
    int times;
    std::string shown;
  } cases[] = {
      {"-o", {"-o"}, "", 0, directory_prompt, 1, ""},
      {"empty folder", {}, "o\n" + empty + "\n", 0, directory_prompt, 2, "Failed to retrieve license list"},
      {"-o without -d", with(quiet, {"-l", "-o", "-I", "-V", "-P", "demo-server"}), "", login_quit.status,
       directory_prompt, 1, ""},
      {"install path, command line", with(quiet, {"-o", "-d", offline(), "-I", "-V", "-P", "demo-server"}),
       "", 1, path_prompt, 1, cancelled},
      {"install path", {}, to_table + "101\ni\n1.0.0\n", 0, path_prompt, 1, cancelled},
      {"version, command line", with(quiet, {"-l", "-o", "-d", offline(), "-I", "-P", "demo-server"}), "",
       1, "Please choose a version (or C to cancel)", 1, ""},
      {"row menu", {}, to_table + "101\n", 0, "Please choose a license (ID)", 1, "(I) : Install"},
      {"internet login", {}, "i\n", 0, "Please enter your username", 1, ""},
      {"proxy window", {}, "a\nweb\nproxy.example\n", 0, "Proxy port", 1, ""},
      {"long line", {}, std::string(5000, 'o') + "\n", 0, "Please choose an option", 2,
       "Entry too long (at most 1022 characters)!"},
  };
  const std::string xml_before = installer_xml();
  for (const auto &c : cases) {
    const long log_before = size_of(log);
    RunOptions o = options(c.input);
    o.limit = std::chrono::milliseconds(20000);  // a loop fails the case, not the suite
    // run is called directly, rather than run_installed, so that the case's time limit applies.
    const RunResult r = run(installed_program(), c.args, o);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out.substr(0, 3000);
    EXPECT_EQ(count(r.out, c.prompt), c.times) << c.name << "\n" << r.out.substr(0, 3000);
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.name << "\n" << r.out.substr(0, 3000);
    // No case may show an Invalid message: the end of input must not be read as a wrong answer.
    EXPECT_EQ(count(r.out, "**Invalid"), 0) << c.name << "\n" << r.out.substr(0, 3000);
    // 16 KiB of log growth is the bound for a run that ends at once.
    EXPECT_LT(size_of(log) - log_before, 16 * 1024) << c.name;
    // No case may create the product folder, not even the two that reach the install path.
    EXPECT_EQ(mode_of(root() + "/opt/demo-server"), -1) << c.name;
  }
  EXPECT_EQ(installer_xml(), xml_before) << "nothing stored: no product, no proxy, no account";
}

// Ctrl-D at the terminal ends the offline-directory prompt like the end of a
// pipe: the run ends at once.
TEST_F(ConsoleSession, ControlDAtTheDirectoryPromptEndsTheRun) {
  self_install();
  auto t = open_console("-o");
  ASSERT_TRUE(t->started());
  ASSERT_TRUE(t->wait_for("Please choose a directory where offline_licenses.xml exists")) << t->screen();
  t->key("C-d");
  // The longer 10-second wait leaves time for the run to end after the key.
  ASSERT_TRUE(t->wait_for("EXIT=0", 1, std::chrono::milliseconds(10000))) << t->screen();
  // A single directory prompt shows that Ctrl-D ended the run instead of the prompt being asked
  // again.
  EXPECT_EQ(count(t->screen(), "Please choose a directory"), 1) << t->screen();
}

// An account server that accepts and never answers: the status bar names
// the wait, redrawn in place, so that the terminal shows it once and does
// not fill with a line per turn.
TEST_F(ConsoleSession, SilentAccountServerIsNamedOnceInPlace) {
  self_install();
  test::SilentListener server;
  Tmux t(root(), "env KORVANE_ACCOUNT_SERVER=" + server.address() + " KORVANE_ROOT=" + root() + " " +
                     installed_program());
  ASSERT_TRUE(t.started());
  drive(t, {
               {"(I) perform internet installation", "i"},
               {"Please enter your username (usually your e-mail) for authentication", "me@example.org"},
               {"Please enter your password for authentication", "secret"},
           });
  const std::string waiting = "Waiting for the account server (secure connection)...";
  ASSERT_TRUE(t.wait_for(waiting, 1, std::chrono::milliseconds(5000))) << t.screen();
  // Two seconds let the status bar be redrawn. A single copy of the wait text and of the 5 % bar
  // shows that each redraw overwrote the one before.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const std::string screen = t.screen();
  EXPECT_EQ(count(screen, waiting), 1) << screen;
  EXPECT_EQ(count(screen, "] 5 %"), 1) << screen;
  // The wait must be named only by the account-server line, never by the connecting text.
  EXPECT_EQ(count(screen, "Retrieve Licenses: Connecting to server"), 0) << screen;
}

// The README's unattended form, as written, works in a root shell (which on
// a fresh system has no sudo).
TEST_F(ConsoleSession, ReadmeUnattendedFormRunsAsRoot) {
  std::ifstream readme(source_dir() + "/README.md");
  std::string line, command;
  bool after = false;
  // The scan starts at the line holding 'The same without questions'. The command begins at the
  // next line indented by four spaces, skipping blank lines, and continues while a line ends in a
  // backslash, which is dropped as the pieces are joined.
  while (std::getline(readme, line)) {
    if (line.find("The same without questions") != std::string::npos) after = true;
    if (!after || (command.empty() && line.rfind("    ", 0) != 0)) continue;
    if (command.empty() && line.find_first_not_of(' ') == std::string::npos) continue;
    const bool more = !line.empty() && line.back() == '\\';
    command += line.substr(line.find_first_not_of(' '), more ? line.size() - line.find_first_not_of(' ') - 1
                                                             : std::string::npos);
    if (!more) break;
  }
  ASSERT_FALSE(command.empty());
  // rfind at position 0 checks only whether the command starts with sudo.
  EXPECT_NE(command.rfind("sudo", 0), 0u) << command;
  // The README names the demo folder $PWD/demo.
  const std::string demo = root() + "/demo";
  // This test does not call self_install. It makes a second demo tree at root()/demo and
  // self-installs there, with KORVANE_ROOT pointed at that tree.
  RunResult r = run("/bin/bash", {source_dir() + "/scripts/make_demo.sh", out_dir() + "/..", demo}, {});
  ASSERT_EQ(r.status, 0) << r.out;
  RunOptions self;
  self.env = {"KORVANE_ROOT=" + demo};
  self.cwd = root();
  r = run(demo + "/installer/korvaneinstaller_console", {"-q", "-q", "-l", "-S"}, self);
  ASSERT_EQ(r.status, 0) << r.out;
  RunOptions shell;
  shell.cwd = root();
  // PWD is set to root(), so $PWD/demo in the command names the tree made above. No KORVANE_ROOT
  // is given to the shell here.
  shell.env = {"PWD=" + root()};
  r = run("/bin/sh", {"-c", command}, shell);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.out;
  EXPECT_EQ(mode_of(demo + "/opt/demo-server/bin/demo-server"), 0755) << command;
}

}  // namespace
}  // namespace korvane::e2e
