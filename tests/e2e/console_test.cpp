// The console in a terminal (tmux), as a user drives it.
#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

class ConsoleSession : public ProgramTest {
 protected:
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
  EXPECT_NE(screen.find("|101|Demo Server |MacOSX-ppc|upg avail|1.0.0 |1.1.0 |\n"), std::string::npos)
      << screen;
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
  drive(*t, {
                {"(A) advanced (proxy settings)", "a"},
                {"Proxy type (NONE,SOCKS5,WEB)", "ftp"},
                {"Invalid entry", "web"},
                {"Proxy hostname", "proxy.example"},
                {"Proxy port", "0"},
                {"Invalid port", "70000"},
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
  EXPECT_NE(xml.find("<proxy_type>HTTP</proxy_type>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_host>proxy.example</proxy_host>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_port>4464</proxy_port>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_username>alice</proxy_username>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_localnets>localhost,127.0.0.1</proxy_localnets>"), std::string::npos);

  // The next visit shows the stored values as defaults, the password masked.
  auto again = open_console();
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

}  // namespace
}  // namespace korvane::e2e
