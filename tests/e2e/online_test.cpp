// Once online, interactively: the payment-server test peer as the account
// server, nginx as the mirror, everything through squid.
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "payment_peer.h"
#include "tests/download/fake_server.h"
#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

// One exchange with the console: the text to wait for on screen, and the line typed once it shows.
struct Step {
  std::string expect;
  std::string type;
};

// Each prompt is looked for only after the previous match, and then its line is typed. If a prompt
// never shows, the assertion returns from drive alone, with the screen in the message; the
// caller's next wait then fails as well.
void drive(Tmux &t, const std::vector<Step> &steps) {
  for (const auto &s : steps) {
    ASSERT_TRUE(t.wait_next(s.expect)) << "waiting for '" << s.expect << "'\n" << t.screen();
    t.line(s.type);
  }
}

// Returns the first value sent under key, or an empty string when the key is absent, so a request
// without a username fails the login check below.
std::string value(const peer::Request &r, const std::string &key) {
  for (const auto &[k, v] : r.pairs)
    if (k == key) return v;
  return {};
}

// nginx serves the offline folder as the mirror. squid requires the proxy login typed later. The
// account peer speaks TLS with a certificate from a test CA, which the program trusts through
// SSL_CERT_FILE.
TEST_F(ProgramTest, OnlineInstallThroughSquid) {
  self_install();
  test::TempDir servers;
  auto nginx = test::start_nginx(servers, {offline(), "", "", ""});
  auto squid = test::start_squid(servers, {true, false, "proxyuser", "proxypass", "", "", ""});
  // A missing nginx or squid skips the test; once both are present, both must have started.
  if (nginx.missing || squid.missing) GTEST_SKIP() << nginx.why << squid.why;
  ASSERT_TRUE(nginx.server && squid.server) << nginx.why << squid.why;
  const std::string mirror = "http://127.0.0.1:" + std::to_string(nginx.server->port()) + "/";

  const peer::TestPki pki = peer::make_test_pki(servers.path());
  peer::Options o;
  o.tls = true;
  o.cert_file = pki.cert_file;
  o.key_file = pki.key_file;
  // Every action first checks the login. License 101 offers release 1.0.0 and beta 1.1.0, which is
  // why the last screen lists 1.0.0 as installed with 1.1.0 available. clientdownload builds the
  // mirror URL from the version the program asks for, here demo-server-1.0.0.marc.
  o.script.respond = [mirror](const peer::Request &r) -> std::string {
    const std::string action = value(r, "action");
    if (value(r, "username") != "me@example.org" || value(r, "password") != "secret")
      return "code=FAILURE\r\nmsg=bad login\r\n";
    if (action == "clientretrlicenses")
      return "id,group_id,ts,product,display_name,opsys,compname,max_release_version,"
             "max_beta_version,official_release_version,install_dep,osexts\r\n"
             "101,0,0,demo-server,Demo Server,MacOSX-ppc,,1.0.0,1.1.0,1.0.0,,\r\n";
    if (action == "clientproductreleases") return "version,is_beta\r\n1.1.0,1\r\n1.0.0,0\r\n";
    if (action == "clientdownload")
      return "code=SUCCESS\r\nurl=" + mirror + "demo-server-" + value(r, "version") + ".marc\r\n";
    return "code=FAILURE\r\n";
  };
  peer::PaymentPeer account(std::move(o));

  Tmux t(root(), "env SSL_CERT_FILE=" + pki.ca_file + " KORVANE_ACCOUNT_SERVER=localhost:" +
                     std::to_string(account.port()) + " KORVANE_ROOT=" + root() + " " +
                     installed_program());
  ASSERT_TRUE(t.started());
  const std::string proxy_port = std::to_string(squid.server->port());
  // Each pair is a prompt and its answer, in the order the program asks. An empty answer takes the
  // default, such as the installation path.
  drive(t, {
               {"(A) advanced (proxy settings)", "a"},
               {"Proxy type (NONE,SOCKS5,WEB)", "WEB"},
               {"Proxy hostname", "127.0.0.1"},
               {"Proxy port", proxy_port},
               {"Proxy username", "proxyuser"},
               {"Proxy password", "proxypass"},
               // Loopback must not bypass the proxy here.
               {"Proxy local networks", "example.invalid"},
               {"(I) perform internet installation", "i"},
               {"Please enter your username (usually your e-mail) for authentication", "me@example.org"},
               {"Please enter your password for authentication", "secret"},
               {"Would you like to install all of them now?", "n"},
               {"Please choose a license (ID) (or Q to Quit)", "101"},
               {"(I) : Install", "i"},
               {"Please choose a version (or C to cancel)", "1.0.0"},
               {"Please choose an installation path", ""},
               {"Demo Server 1.0.0: try", ""},
               {"package successfully installed", ""},
               {"|101|Demo Server|MacOSX-ppc|upg avail|1.0.0 |1.1.0 |", "q"},
           });
  // The shell line the Tmux helper runs prints the exit status, so this waits for the program to
  // finish and return 0.
  ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
  EXPECT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"),
            "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  const std::string xml = installer_xml();
  EXPECT_NE(xml.find("<email>me@example.org</email>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("secret"), std::string::npos) << "the password is stored encrypted";
  EXPECT_NE(xml.find("<RadivName>demo-server-1.0.0.marc</RadivName>"), std::string::npos) << xml;
  // Pings are left out, so only the actions the program requested are checked.
  std::vector<std::string> actions;
  for (const auto &r : account.received())
    if (!r.ping) actions.push_back(value(r, "action"));
  EXPECT_NE(std::find(actions.begin(), actions.end(), "clientdownload"), actions.end());
  EXPECT_NE(std::find(actions.begin(), actions.end(), "clientproductreleases"), actions.end());
}

// A mirror that sends the archive chunked, without a length: the console
// shows the bytes received, and its output stays small whatever the count.
TEST_F(ProgramTest, ChunkedMirrorKeepsTheConsoleOutputSmall) {
  self_install();
  test::TempDir servers;
  // The demo product with a few megabytes of data that bzip2 cannot shrink.
  const std::string folder = servers.path() + "/product";
  ASSERT_TRUE(std::filesystem::create_directories(folder + "/bin"));
  ASSERT_TRUE(write_text(folder + "/bin/demo-server", "#!/bin/sh\necho \"Demo Server 1.0.0\"\n"));
  // Three MiB from a xorshift generator, so compression cannot make the archive smaller than the
  // filler; the size check after packing relies on this.
  std::string filler(3 << 20, '\0');
  uint32_t x = 2463534242u;
  for (char &c : filler) c = static_cast<char>((x ^= x << 13, x ^= x >> 17, x ^= x << 5) & 0xff);
  ASSERT_TRUE(write_text(folder + "/filler", filler));
  ASSERT_TRUE(write_text(
      folder + "/package.xml",
      "<?xml version=\"1.0\"?>\n<InstallPackage><product>demo-server</product><ver_major>1</ver_major>"
      "<ver_minor>0</ver_minor><ver_release>0</ver_release><DefaultInstallPath>" + root() +
          "/opt/demo-server</DefaultInstallPath><Files><DefaultOwner>root</DefaultOwner>"
          "<DefaultGroup>root</DefaultGroup><DefaultDirPerms>0755</DefaultDirPerms>"
          "<DefaultFilePerms>0644</DefaultFilePerms><File><Name>bin</Name><Type>Dir</Type>"
          "<DefaultInstallPath>$install_path$</DefaultInstallPath></File><File><Name>bin/demo-server</Name>"
          "<Type>Exec</Type><chmod>0755</chmod><DefaultInstallPath>$install_path$/bin</DefaultInstallPath>"
          "</File></Files></InstallPackage>\n"));
  const std::string packed = servers.path() + "/demo-server-1.0.0.marc";
  const RunResult made = run(out_dir() + "/korvane_make_archive", {packed, folder}, RunOptions{});
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string archive = read_file(packed);
  const std::string sum = read_file(packed + ".md5");
  ASSERT_GT(archive.size(), 3u << 20);
  // Each request line that contains ".md5 " gets the checksum, and any other gets the archive. No
  // Content-Length is sent, only chunks of at most 4096 bytes, each after its size in hex: a full
  // chunk's size line is "1000\r\n". A zero-size chunk ends the body.
  test::FakeServer mirror([&](int fd, int) {
    const std::string head = mirror.read_head(fd);
    const std::string &body = head.find(".md5 ") != std::string::npos ? sum : archive;
    test::FakeServer::send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (size_t at = 0; at < body.size(); at += 4096) {
      const std::string piece = body.substr(at, 4096);
      // Sixteen bytes hold the longest size line, "1000\r\n", and its terminator.
      char size_line[16];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
      test::FakeServer::send(fd, size_line + piece + "\r\n");
    }
    test::FakeServer::send(fd, "0\r\n\r\n");
  });
  const peer::TestPki pki = peer::make_test_pki(servers.path());
  peer::Options o;
  o.tls = true;
  o.cert_file = pki.cert_file;
  o.key_file = pki.key_file;
  const std::string url = mirror.url("/demo-server-1.0.0.marc");
  // Unlike the first test, no login check: every request is answered by its action alone.
  o.script.respond = [url](const peer::Request &r) -> std::string {
    const std::string action = value(r, "action");
    if (action == "clientretrlicenses")
      return "id,group_id,ts,product,display_name,opsys,compname,max_release_version,"
             "max_beta_version,official_release_version,install_dep,osexts\r\n"
             "101,0,0,demo-server,Demo Server,MacOSX-ppc,,1.0.0,1.0.0,1.0.0,,\r\n";
    if (action == "clientproductreleases") return "version,is_beta\r\n1.0.0,0\r\n";
    if (action == "clientdownload") return "code=SUCCESS\r\nurl=" + url + "\r\n";
    return "code=FAILURE\r\n";
  };
  peer::PaymentPeer account(std::move(o));
  RunOptions run_options = options();
  run_options.env.push_back("SSL_CERT_FILE=" + pki.ca_file);
  run_options.env.push_back("KORVANE_ACCOUNT_SERVER=localhost:" + std::to_string(account.port()));
  // Runs without a console, with the login on the command line, and captures all output so its
  // size can be measured.
  const RunResult r = run(installed_program(),
                          {"-e", "-l", "-r", "-n", "-u", "me@example.org", "--password=secret", "-I", "-V",
                           "-P", "demo-server"},
                          run_options);
  // Reports the peak resident size of the reaped children in KiB. It is only printed, never
  // asserted.
  rusage children {};
  ::getrusage(RUSAGE_CHILDREN, &children);
  std::cout << "archive " << archive.size() << " bytes; output " << r.out.size()
            << " bytes; largest child " << children.ru_maxrss << " KiB\n";
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 4000);
  EXPECT_NE(r.out.find("Download: "), std::string::npos);
  // With no length known, progress must not be redrawn for every chunk, and the percentage must
  // never go past 100.
  EXPECT_LT(r.out.size(), 64u * 1024) << r.out.substr(0, 4000);
  EXPECT_EQ(r.out.find("] 101 %"), std::string::npos);
  EXPECT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
}

}  // namespace
}  // namespace korvane::e2e
