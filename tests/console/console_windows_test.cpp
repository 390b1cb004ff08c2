// The console's windows: product table, row menu, version choice, login and
// proxy settings, and what each does at the end of input.
#include <array>
#include <functional>
#include <filesystem>
#include <fstream>

#include "console_fixture.h"
#include "i_installer_db.h"
#include "proxy_fields.hpp"

namespace {

// Builds one license row. The strings are pointed to, not copied, so they must outlive the row.
// `release` fills both `max_release` and `official_release`, and `beta` defaults to zeros.
i_license_list row(int id, const char *product, const char *display, const char *opsys,
                   int state, std::array<int, 3> installed, std::array<int, 3> release,
                   std::array<int, 3> beta = {0, 0, 0}) {
  // Value-initialized, so every field not set below starts as zero or null.
  i_license_list r{};
  r.id = id;
  r.product = const_cast<char *>(product);
  r.display_name = const_cast<char *>(display);
  r.opsys = const_cast<char *>(opsys);
  r.install_state = state;
  for (int i = 0; i < 3; ++i) {
    r.installed_version[i] = installed[i];
    r.max_release[i] = release[i];
    r.official_release[i] = release[i];
    r.max_beta[i] = beta[i];
  }
  return r;
}

// Adds an installer.xml that names only the OS type. Windows that read or write settings then
// start from a known document.
class ConsoleWindows : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    std::filesystem::create_directories(dir_ + "/etc/korvane");
    std::ofstream(dir_ + "/etc/korvane/installer.xml")
        << "<?xml version=\"1.0\"?>\n<Installer><OSType>MacOSX</OSType></Installer>\n";
  }
  // Reads the whole file as it is on disk now, so a test can check what a window stored.
  std::string xml() {
    std::ifstream in(dir_ + "/etc/korvane/installer.xml");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ConsoleWindows, ProductTableAsDrawn) {
  std::vector<i_license_list> rows = {
      row(12, "alpha", "", "MacOSX-ppc", 0, {0, 0, 0}, {2, 0, 5}, {2, 1, 0}),
      row(7, "beta", "Beta Server", "macosx-PPC", 1, {1, 2, 3}, {1, 2, 3}),
      row(301, "gamma", "Gamma", "Linux-x86", 0, {0, 0, 0}, {3, 0, 0}, {-1, 5, 0}),
      row(8, "delta", nullptr, "MacOSX-ppc", 1, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}),
  };
  int chosen = -2;
  const std::string out = over_pipes("8\n", [&] {
    // Answering 8 selects the row whose ID is 8. That row is at index 3, and the window answers
    // the index, not the ID.
    chosen = gui->reserved_11("4 licenses", rows.data(), int(rows.size()));
  });
  EXPECT_EQ(chosen, 3);
  // Each column is as wide as its widest cell or header. PRODUCT takes 11 from "Beta Server" and
  // LATEST takes 6 from its header, so the rules hold 3+11+10+9+5+6 plus 5 inner bars, which is 49
  // dashes. The expected rows show the display name used when it is non-empty and the product name
  // otherwise. They show alpha's higher beta 2.1.0 as latest, N/A for the other OS, and "upg
  // avail" when the installed version is below the release.
  EXPECT_EQ(out,
            "\r\n\r\n4 licenses\r\n"
            "|-------------------------------------------------|\r\n"
            "|ID |PRODUCT    |OS        |STATUS   |INST |LATEST|\r\n"
            "|-------------------------------------------------|\r\n"
            "|12 |alpha      |MacOSX-ppc|-        |     |2.1.0 |\r\n"
            "|7  |Beta Server|macosx-PPC|inst     |1.2.3|1.2.3 |\r\n"
            "|301|Gamma      |Linux-x86 |N/A      |     |3.0.0 |\r\n"
            "|8  |delta      |MacOSX-ppc|upg avail|1.0.0|1.1.0 |\r\n"
            "|-------------------------------------------------|\r\n"
            "\r\n\r\nPlease choose a license (ID) (or Q to Quit)\r\n[]: ");
}

TEST_F(ConsoleWindows, ProductTableAnswers) {
  std::vector<i_license_list> rows = {row(5, "a", "", "MacOSX-ppc", 0, {0, 0, 0}, {1, 0, 0}),
                                      row(5, "b", "", "MacOSX-ppc", 0, {0, 0, 0}, {1, 0, 0}),
                                      row(9, "c", "", "MacOSX-ppc", 0, {0, 0, 0}, {1, 0, 0})};
  // `invalid` counts the refusals the input causes before the window answers `want`.
  struct Case {
    std::string input;
    int want;
    int invalid;
  } cases[] = {
      {"5\n", 0, 0},      // two rows with one id: the first
      {"9\n", 2, 0},      {"x\n9\n", 2, 1}, {"\n9\n", 2, 1},
      {"q\n", -1, 0},     {"Q\n", -1, 0},
      {"", -1, 0},        // end of input quits
      {"4\n", -1, 1},     // no such id, then the end of input
  };
  for (const auto &c : cases) {
    int chosen = -2;
    const std::string out =
        over_pipes(c.input, [&] { chosen = gui->reserved_11("t", rows.data(), int(rows.size())); });
    EXPECT_EQ(chosen, c.want) << c.input;
    EXPECT_EQ(count_of(out, "**Invalid Choice!**\r\n"), c.invalid) << c.input << out;
  }
  // No rows: rules and header only, and every answer but Q is invalid.
  int chosen = -2;
  const std::string out = over_pipes("1\nq\n", [&] { chosen = gui->reserved_11("0 licenses", nullptr, 0); });
  EXPECT_EQ(chosen, -1);
  // With no rows each column takes its header's width. 2+7+2+6+4+6 plus 5 bars gives 32 dashes,
  // and the closing rule follows the header rule directly.
  EXPECT_NE(out.find("|--------------------------------|\r\n|ID|PRODUCT|OS|STATUS|INST|LATEST|\r\n"
                     "|--------------------------------|\r\n|--------------------------------|\r\n"),
            std::string::npos)
      << out;
  // "1" matches no ID and is refused once, then "q" quits.
  EXPECT_EQ(count_of(out, "**Invalid Choice!**"), 1);
}

// The cases match answers as versions rather than as text. "1.0" and "1" both choose 1.0.0 at
// index 2. "2.0" and "9" match nothing and are refused; "c" or the end of input answers -1.
TEST_F(ConsoleWindows, VersionChoice) {
  const char *versions[] = {"1.0.19", "1.0.20", "1.0.0"};
  struct Case {
    std::string input;
    int want;
    int invalid;
  } cases[] = {
      {"1.0.20\n", 1, 0}, {"1.0\n", 2, 0}, {"1\n", 2, 0}, {"c\n", -1, 0},
      {"C\n", -1, 0},     {"2.0\nc\n", -1, 1}, {"", -1, 0}, {"9\n", -1, 1},
  };
  for (const auto &c : cases) {
    int chosen = -2;
    const std::string out = over_pipes(c.input, [&] { chosen = gui->select_version(versions, 3); });
    EXPECT_EQ(chosen, c.want) << c.input;
    EXPECT_EQ(count_of(out, "**Invalid Choice!**\r\n"), c.invalid) << c.input;
    // The list is written first, in the given order. `rfind` from position 0 checks only the
    // prefix.
    EXPECT_EQ(out.rfind("\r\n\r\nVersions available:\r\n1.0.19\r\n1.0.20\r\n1.0.0\r\n", 0), 0u) << out;
  }
}

TEST_F(ConsoleWindows, LoginMenu) {
  struct Case {
    std::string input;
    int invalid;
    int source;
  } cases[] = {
      {"o\n", 0, I_SOURCE_NONE}, {"X\n", 0, I_SOURCE_NONE}, {"a\n", 0, I_SOURCE_NONE},
      {"\nz\nx\n", 2, I_SOURCE_NONE},
      {"", 0, I_SOURCE_NONE},  // end of input is X, not a loop
      {"i\nme@example.com\npw\n", 0, I_SOURCE_INTERNET},
  };
  for (const auto &c : cases) {
    // The login window sets `source`, and the global outlives each case, so it is reset here.
    i_global()->source = I_SOURCE_NONE;
    int rc = 0;
    const std::string out = over_pipes(c.input, [&] { rc = gui->login_window(); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out.rfind("\r\n(I) perform internet installation\r\n(O) perform offline installation\r\n"
                        "(A) advanced (proxy settings)\r\n(X) exit\r\n",
                        0),
              0u)
        << out;
    // A refused answer asks again without writing the menu again.
    EXPECT_EQ(count_of(out, "(X) exit"), 1) << "the menu is written once";
    EXPECT_EQ(count_of(out, "**Invalid choice!**\r\n"), c.invalid) << c.input;
    EXPECT_EQ(i_global()->source, c.source) << c.input;
  }
  // The last case is the only one reaching the username and password questions, so its answers
  // remain in the globals.
  EXPECT_STREQ(i_global()->username, "me@example.com");
  EXPECT_STREQ(i_global()->password, "pw");
}

TEST_F(ConsoleWindows, InternetLoginKeepsStoredCredentialsAndMasksThePassword) {
  char err[256] = "";
  // Stored credentials become the defaults the internet login offers. The two empty lines after
  // "i" accept both.
  ASSERT_EQ(i_installer_updatecredentials("stored@example.com", "hunter2", err, sizeof err), 1) << err;
  const std::string out = over_pipes("i\n\n\n", [&] { gui->login_window(); });
  EXPECT_STREQ(i_global()->username, "stored@example.com");
  EXPECT_STREQ(i_global()->password, "hunter2");
  EXPECT_NE(out.find("[stored@example.com]: "), std::string::npos);
  // The stored password's default is shown as asterisks, and its text appears nowhere in the
  // output.
  EXPECT_NE(out.find("Please enter your password for authentication\r\n[********]: "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
}

// Type -1 and port 0 remain when nothing could be retrieved.
struct StoredProxy {
  int type = -1;
  std::string host;
  uint16_t port = 0;
};

// The retrieved strings are malloc'ed. Host is copied into the answer before all four are freed.
// If retrieval fails, the defaults of StoredProxy are answered.
StoredProxy stored_proxy() {
  int type = -1;
  char *host = nullptr, *user = nullptr, *password = nullptr, *nets = nullptr;
  uint16_t port = 0;
  char err[256] = "";
  StoredProxy out;
  if (i_installer_retrproxy(&type, &host, &port, &user, &password, &nets, err, sizeof err))
    out = {type, host ? host : "", port};
  for (char *p : {host, user, password, nets}) std::free(p);
  return out;
}

TEST_F(ConsoleWindows, ProxyWindow) {
  // Nothing stored, WEB: defaults 1080 and the local networks.
  std::string out = over_pipes("web\n\n8080\n\n\n\n", [&] { gui->advanced_window(); });
  EXPECT_NE(out.find("Proxy type (NONE,SOCKS5,WEB)\r\n[NONE]: "), std::string::npos) << out;
  EXPECT_NE(out.find("Proxy port\r\n[1080]: "), std::string::npos);
  EXPECT_NE(out.find("Proxy local networks\r\n[localhost,127.0.0.1]: "), std::string::npos);
  int type = -1;
  char *host = nullptr, *user = nullptr, *password = nullptr, *nets = nullptr;
  uint16_t port = 0;
  char err[256] = "";
  ASSERT_EQ(i_installer_retrproxy(&type, &host, &port, &user, &password, &nets, err, sizeof err), 1) << err;
  // The WEB answer is stored as `I_PROXY_HTTP`.
  EXPECT_EQ(type, I_PROXY_HTTP);
  EXPECT_EQ(port, 8080);
  EXPECT_STREQ(nets, "localhost,127.0.0.1");
  EXPECT_TRUE(!host || !*host) << "an empty host is taken";
  for (char *p : {host, user, password, nets}) std::free(p);

  // Stored settings, answered NONE: written back unchanged with type none.
  ASSERT_EQ(i_installer_updateproxy(2, "socks.example", 1081, "u", "pw", "10.0.0.0/8", err, sizeof err), 1);
  // The stored type shows as the default `[SOCKS5]`. Answering "none" ends the window after its
  // first question, yet the file changes: the type becomes NONE and the stored host and port stay.
  out = over_pipes("none\n", [&] { gui->advanced_window(); });
  EXPECT_NE(out.find("[SOCKS5]: "), std::string::npos) << out;
  EXPECT_NE(xml().find("<proxy_type>NONE</proxy_type>"), std::string::npos) << xml();
  EXPECT_NE(xml().find("<proxy_host>socks.example</proxy_host>"), std::string::npos) << xml();
  EXPECT_NE(xml().find("<proxy_port>1081</proxy_port>"), std::string::npos) << xml();
}

// Only the digits of 1 to 65535 are a port; a host holds no blanks. Each
// refusal says so and asks again with the same default.
TEST_F(ConsoleWindows, ProxyPortAndHostChecks) {
  // The refusal lines are the shared messages from `proxy_fields.hpp` followed by CRLF.
  const std::string port_refused = std::string(korvane::kInvalidProxyPort) + "\r\n";
  const std::string host_refused = std::string(korvane::kInvalidProxyHost) + "\r\n";
  struct Case {
    std::string host_answers;  // each ends in LF
    std::string port_answers;
    int host_refusals;
    int port_refusals;
    std::string host;
    uint16_t port;
  } cases[] = {
      {"\n", "0\n-5\nabc\n65536\n70000\n8080abc\n1e3\n 80\n+80\n080800\n8080\n", 0, 10, "", 8080},
      {"p.example\n", "1\n", 0, 0, "p.example", 1},
      {"p.example\n", "65535\n", 0, 0, "p.example", 65535},
      {"p.example\n", "\n", 0, 0, "p.example", 1080},  // the default
      {"proxy host\n\tp\np.example\n", "3128\n", 2, 0, "p.example", 3128},
  };
  // In the first case only the last of eleven port answers, 8080, is taken. 0, 65536 and 70000 are
  // out of range. 080800 is all digits but above 65535. -5, abc, 8080abc, 1e3, " 80" and +80 hold
  // a non-digit. "proxy host" and the tab-led "p" are refused as hosts.
  for (const auto &c : cases) {
    char err[256] = "";
    // Each case starts from stored settings with no host and port 1080, so the port prompt always
    // offers 1080.
    ASSERT_EQ(i_installer_updateproxy(0, nullptr, 1080, nullptr, nullptr, nullptr, err, sizeof err), 1);
    const std::string out = over_pipes("web\n" + c.host_answers + c.port_answers + "u\npw\n\n",
                                       [&] { gui->advanced_window(); });
    EXPECT_EQ(count_of(out, port_refused), c.port_refusals) << c.port_answers << out;
    EXPECT_EQ(count_of(out, host_refused), c.host_refusals) << c.host_answers << out;
    // The port question is asked once, plus once more for each refusal.
    EXPECT_EQ(count_of(out, "Proxy port\r\n[1080]: "), c.port_refusals + 1) << out;
    const StoredProxy stored = stored_proxy();
    EXPECT_EQ(stored.type, I_PROXY_HTTP) << c.port_answers;
    EXPECT_EQ(stored.host, c.host) << c.host_answers;
    EXPECT_EQ(stored.port, c.port) << c.port_answers;
  }
}

// The end of input at any question of the window stores nothing and asks
// nothing again, a stored port that is no longer valid included.
TEST_F(ConsoleWindows, ProxyWindowAtTheEndOfInput) {
  char err[256] = "";
  struct Case {
    uint16_t stored_port;
    std::string input;
    const char *last_prompt;
  } cases[] = {
      {1081, "", "Proxy type"},
      {1081, "web\n", "Proxy hostname"},
      {1081, "web\nnew.example\n", "Proxy port"},
      {0, "\n\n\n", "Proxy port"},  // the stored 0 is refused, then the end
      {1081, "\n\n\n\n", "Proxy password"},
      {1081, "\n\n\n\n\n", "Proxy local networks"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(i_installer_updateproxy(2, "socks.example", c.stored_port, "u", "pw", "", err, sizeof err), 1);
    const std::string before = xml();
    const std::string out = over_pipes(c.input, [&] { gui->advanced_window(); });
    EXPECT_EQ(xml(), before) << c.input;
    // The last prompt reached is written once. With a stored port of 0 the port prompt appears
    // twice: the stored 0 is refused, then input ends.
    EXPECT_EQ(count_of(out, c.last_prompt), c.stored_port == 0 ? 2 : 1) << out;
    EXPECT_EQ(out.find("Invalid entry"), std::string::npos) << out;
  }
  // The stored password shows masked.
  const std::string out = over_pipes("\n\n\n\n", [&] { gui->advanced_window(); });
  EXPECT_NE(out.find("Proxy password\r\n[********]: "), std::string::npos) << out;
  EXPECT_EQ(out.find("pw]"), std::string::npos) << out;
}

// At the end of input each window asks its last question once and ends: no
// prompt and no table is written again. A long line is refused once and does
// not answer the questions after it.
TEST_F(ConsoleWindows, EndOfInputAndLongLinesInTheWindows) {
  std::vector<i_license_list> rows = {row(12, "alpha", "", "MacOSX-ppc", 0, {0, 0, 0}, {2, 0, 5}),
                                      row(7, "beta", "", "MacOSX-ppc", 1, {1, 2, 3}, {1, 2, 3})};
  const char *versions[] = {"1.0.0", "1.1.0"};
  // Too long for one answer. If its remainder were read as further answers, prompts would repeat
  // more often or an Invalid message would appear.
  const std::string lots(5000, 'o');
  struct Case {
    const char *name;
    std::function<void()> window;
    std::string input;
    const char *prompt;  // asked once more than the lines typed before it
    int times;
    const char *absent;
  } cases[] = {
      {"login", [&] { gui->login_window(); }, "", "Please choose an option", 1, "Invalid"},
      {"login long", [&] { gui->login_window(); }, lots + "\n", "Please choose an option", 2, "Invalid"},
      {"internet login", [&] { gui->login_window(); }, "i\n", "Please enter your username", 1,
       "Please enter your password"},
      {"password", [&] { gui->login_window(); }, "i\nme\n", "Please enter your password", 1, "Invalid"},
      {"offline directory", [&] { gui->havedisk_window(); }, "", "Please choose a directory", 1, "exist\r"},
      {"offline directory long", [&] { gui->havedisk_window(); }, lots + "\n",
       "Please choose a directory", 2, "does not exist"},
      {"row menu", [&] { gui->main_window(rows.data(), 2); }, "12\n", "(I) : Install", 1, "Invalid"},
      {"table", [&] { gui->main_window(rows.data(), 2); }, "", "|12|alpha", 1, "Invalid"},
      {"table long", [&] { gui->main_window(rows.data(), 2); }, std::string(2000, '7') + "\n",
       "Please choose a license", 2, "Invalid"},
      {"version", [&] { gui->select_version(versions, 2); }, "", "Please choose a version", 1, "Invalid"},
  };
  for (const auto &c : cases) {
    i_global()->source = I_SOURCE_NONE;
    // `source` must stay unset, since no case completes a login or an offline choice.
    const std::string out = over_pipes(c.input, c.window);
    // Only the start of the output is printed, so a failure with the long input stays readable.
    EXPECT_EQ(count_of(out, c.prompt), c.times) << c.name << "\n" << out.substr(0, 2000);
    EXPECT_EQ(out.find(c.absent), std::string::npos) << c.name << "\n" << out.substr(0, 2000);
    EXPECT_EQ(i_global()->source, I_SOURCE_NONE) << c.name;
  }
}

TEST_F(ConsoleWindows, WelcomeAndOfflineDirectory) {
  EXPECT_EQ(over_pipes("", [&] { gui->welcome_window(); }), "Welcome to the Korvane Installer v1.0.20!\r\n\r\n");
  i_global()->source = I_SOURCE_NONE;
  int rc = -1;
  // A missing directory answers 0 and leaves `source` unset. An existing one answers 1, sets
  // `source` to offline and keeps the path.
  over_pipes(dir_ + "/missing\n", [&] { rc = gui->havedisk_window(); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(i_global()->source, I_SOURCE_NONE);
  over_pipes(dir_ + "\n", [&] { rc = gui->havedisk_window(); });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(i_global()->source, I_SOURCE_OFFLINE);
  EXPECT_EQ(std::string(i_global()->offline_dir), dir_);
  // `cleanup` answers 1, and the table's `reserved_17` slot is null.
  EXPECT_EQ(gui->cleanup(0), 1);
  EXPECT_EQ(gui->reserved_17, nullptr);
}

}  // namespace
