// Archives from mirrors: the test peer answers the mirror query, real nginx
// serves the files, squid, tinyproxy and microsocks stand between when the
// stored proxy settings say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "installer_archives.h"
#include "installer_licenses.h"
#include "tests/fixtures/servers.h"

namespace {

using korvane::test::present;
using korvane::test::put;
using korvane::test::slurp;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919) >> 3);
  return s;
}

// The proxies the stored settings can name, each started on demand.
using Launch = std::function<korvane::test::Started(const korvane::test::TempDir &)>;
const Launch squid_open = [](const auto &d) { return korvane::test::start_squid(d, {}); };
const Launch squid_basic = [](const auto &d) {
  return korvane::test::start_squid(d, {true, false, "user1", "pass1", "", "", ""});
};
const Launch squid_digest = [](const auto &d) {
  return korvane::test::start_squid(d, {false, true, "user1", "pass1", "", "", ""});
};
const Launch tinyproxy_open = [](const auto &d) { return korvane::test::start_tinyproxy(d, {}); };
const Launch tinyproxy_basic = [](const auto &d) { return korvane::test::start_tinyproxy(d, {"user1", "pass1"}); };
const Launch microsocks_login = [](const auto &d) { return korvane::test::start_microsocks(d, {"user1", "pass1"}); };

struct ProxyCase {
  const char *name;
  int type;
  Launch launch;
  std::string user, password;
};

class MirrorArchives : public korvane::test::ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    www_ = dir_ + "/www";
    content_ = pattern(700000);
    write_pair(www_, "gw.marc", content_);
    // /hop.marc (and its sum) redirect to a file of another name.
    auto started = korvane::test::start_nginx(
        nginx_dir_, {www_, "  location ~ ^/hop(\\.marc(\\.md5)?)$ { return 302 /evil$1; }\n", pki_.cert_file,
                     pki_.key_file});
    if (started.missing) GTEST_SKIP() << started.why;
    ASSERT_TRUE(started.server) << started.why;
    nginx_ = std::move(started.server);
  }
  void TearDown() override {
    nginx_.reset();
    ArchiveTest::TearDown();
  }
  std::string url(const std::string &name, const std::string &host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(nginx_->port()) + "/" + name;
  }
  std::string https_url(const std::string &name, const std::string &host = "localhost") const {
    return "https://" + host + ":" + std::to_string(nginx_->tls_port()) + "/" + name;
  }
  std::string dead_url(const std::string &name) const {
    return "http://127.0.0.1:" + std::to_string(korvane::test::free_loopback_port()) + "/" + name;
  }
  // Starts each proxy in turn and runs `body` with the stored settings naming
  // it and an empty archive directory; a proxy that is not installed is skipped.
  void through_each(const std::vector<ProxyCase> &cases, const std::function<void(const ProxyCase &)> &body) {
    for (const auto &c : cases) {
      korvane::test::TempDir proxy_dir;
      auto started = c.launch(proxy_dir);
      if (started.missing) {
        std::cerr << "skipping " << c.name << ": " << started.why << "\n";
        continue;
      }
      ASSERT_TRUE(started.server) << c.name << ": " << started.why;
      std::filesystem::remove_all(radiv_);
      korvane::test::ScopedProxy proxy(c.type, "127.0.0.1", started.server->port(), c.user, c.password);
      body(c);
      if (HasFatalFailure()) return;
    }
  }
  // The account server answers the mirror query with `urls`.
  void serve_mirrors(const std::string &urls) { start(korvane::test::answering("code=SUCCESS\r\nurl=" + urls + "\r\n")); }

  korvane::test::TempDir nginx_dir_;
  std::unique_ptr<korvane::test::ServerProcess> nginx_;
  std::string www_, content_;
};

TEST_F(MirrorArchives, DeadFirstMirrorThenTheNextServesArchiveAndSum) {
  serve_mirrors(dead_url("gw.marc") + ";" + url("gw.marc"));
  ASSERT_EQ(get(1), 1) << err_;
  EXPECT_EQ(std::string(path_), radiv_ + "/gw.marc");
  EXPECT_EQ(slurp(radiv_ + "/gw.marc"), content_);
  EXPECT_EQ(slurp(radiv_ + "/gw.marc.md5"), slurp(www_ + "/gw.marc.md5"));
  auto q = queries();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].pairs, (korvane::peer::Pairs{{"username", "me@example.org"}, {"password", "pw"},
                                              {"action", "clientdownload"}, {"id", "5"}, {"version", "1.2.3"}}));
  const auto steps = ui_.steps();
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(steps.front(), std::make_pair(std::string("Download: retrieving mirror urls"), 0));
  EXPECT_EQ(steps[1], std::make_pair(std::string("Download: retrieving file"), 5));
  EXPECT_EQ(ui_.statuses.back(), std::make_pair(std::string("Download: complete"), 100));
  const auto progress = ui_.texts("Download: ");
  EXPECT_NE(std::find(progress.begin(), progress.end(), "Download: complete"), progress.end());
  // Progress of the archive in rising percentages below 100.
  std::vector<int> percents;
  for (const auto &[text, p] : ui_.statuses)
    if (text.find(" of 700000 bytes\r\n") != std::string::npos && text.find("KB/s") != std::string::npos)
      percents.push_back(p);
  ASSERT_FALSE(percents.empty()) << ::testing::PrintToString(ui_.statuses);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_LE(percents.back(), 100);
}

TEST_F(MirrorArchives, HttpsMirrorIsVerifiedAgainstTheTrustedAuthority) {
  serve_mirrors(https_url("gw.marc"));
  ASSERT_EQ(get(1), 1) << err_;
  EXPECT_EQ(slurp(radiv_ + "/gw.marc"), content_);
}

// A partial archive resumes; a complete one (the server's 416) still gets its
// sum file and is verified. Kept bytes that another mirror wrote and that are
// no part of this archive (shorter, as long or longer than it; or a sum file's)
// cost one more download of the whole pair, never a failure.
TEST_F(MirrorArchives, PartialAndCompleteArchivesAreFinishedAndVerified) {
  const std::string junk = std::string(content_.size() + 5000, 'j');
  struct Case {
    const char *name;
    std::string archive, sum;  // kept before the download; empty: none
  } cases[] = {
      {"a prefix", content_.substr(0, 1000), ""},
      {"the whole archive", content_, ""},
      {"junk, shorter", junk.substr(0, 1000), ""},
      {"junk, as long", junk.substr(0, content_.size()), ""},
      {"junk, longer", junk, ""},
      {"junk in the sum file", "", "0123456789"},
  };
  for (const auto &c : cases) {
    std::filesystem::remove_all(radiv_);
    if (!c.archive.empty()) put(radiv_ + "/gw.marc", c.archive);
    if (!c.sum.empty()) put(radiv_ + "/gw.marc.md5", c.sum);
    serve_mirrors(url("gw.marc"));
    ASSERT_EQ(get(1), 1) << c.name << ": " << err_;
    EXPECT_EQ(slurp(radiv_ + "/gw.marc"), content_) << c.name;
    EXPECT_EQ(slurp(radiv_ + "/gw.marc.md5"), slurp(www_ + "/gw.marc.md5")) << c.name;
  }
}

// Also after a resume, whose pair is fetched whole once more before it fails.
TEST_F(MirrorArchives, WrongSumIsRefusedAndBothFilesDeleted) {
  const std::string other = "other";
  write_pair(www_, "bad.marc", content_, &other);
  for (bool resumed : {false, true}) {
    if (resumed) put(radiv_ + "/bad.marc", content_.substr(0, 1000));
    serve_mirrors(url("bad.marc"));
    EXPECT_EQ(get(1), 0) << resumed;
    EXPECT_EQ(std::string(err_), "md5 sum for " + radiv_ + "/bad.marc does not match") << resumed;
    EXPECT_FALSE(present(radiv_ + "/bad.marc")) << resumed;
    EXPECT_FALSE(present(radiv_ + "/bad.marc.md5")) << resumed;
  }
}

TEST_F(MirrorArchives, KeptPairIsReusedWithoutAnyQuery) {
  serve_mirrors(url("gw.marc"));
  keep_installed("kept.marc");
  write_pair(radiv_, "kept.marc", "kept");
  ASSERT_EQ(get(1), 1) << err_;
  EXPECT_EQ(std::string(path_), radiv_ + "/kept.marc");
  EXPECT_EQ(peer_->connections(), 0);

  // A kept pair that fails its check is deleted; online there is no list to
  // fetch it again from.
  const std::string other = "other";
  write_pair(radiv_, "kept.marc", "kept", &other);
  EXPECT_EQ(get(1), 0);
  EXPECT_STREQ(err_, "invalid march file for this process, try removing kept.marc");
  EXPECT_FALSE(present(radiv_ + "/kept.marc"));
  EXPECT_EQ(peer_->connections(), 0);
}

TEST_F(MirrorArchives, QueryAndDownloadFailuresCarryTheirMessages) {
  start(korvane::test::answering("code=DENY\r\nverbiage=no such product\r\n"));
  EXPECT_EQ(get(1), 0);
  EXPECT_STREQ(err_, "Permissions Error: no such product");
  start(korvane::test::answering("code=SUCCESS\r\n"));
  EXPECT_EQ(get(1), 0);
  EXPECT_STREQ(err_, "no download locations returned from server");
  serve_mirrors(url("missing.marc"));
  EXPECT_EQ(get(1), 0);
  EXPECT_GT(std::strlen(err_), 0u);
  EXPECT_EQ(path_, nullptr);
}

// Names the server sends must stay one component in the archive directory,
// and neither a later mirror nor a redirect can bring a file of another name:
// whatever delivers it is stored under the first URL's name.
TEST_F(MirrorArchives, HostileMirrorNamesWriteNothingOutsideTheArchiveDirectory) {
  write_pair(www_, "evil.marc", "evil");
  put(dir_ + "/victim.marc", "victim");
  for (std::string list : {url(".."), url("x.marc?sig=1"), url(""), url("sub/.."), std::string("gw.marc"),
                           url("gw.marc#frag")}) {
    serve_mirrors(list);
    EXPECT_EQ(get(1), 0) << list;
    EXPECT_STREQ(err_, "invalid filename for archive") << list;
  }
  struct Case {
    std::string mirrors, stored_as;
  } cases[] = {{dead_url("gw.marc") + ";" + url("evil.marc"), "gw.marc"}, {url("hop.marc"), "hop.marc"}};
  for (const auto &c : cases) {
    std::filesystem::remove_all(radiv_);
    serve_mirrors(c.mirrors);
    ASSERT_EQ(get(1), 1) << c.mirrors << ": " << err_;
    EXPECT_EQ(std::string(path_), radiv_ + "/" + c.stored_as);
    EXPECT_EQ(slurp(radiv_ + "/" + c.stored_as), "evil") << c.mirrors;
    std::vector<std::string> in_radiv;
    for (auto &e : std::filesystem::directory_iterator(radiv_)) in_radiv.push_back(e.path().filename().string());
    std::sort(in_radiv.begin(), in_radiv.end());
    EXPECT_EQ(in_radiv, (std::vector<std::string>{c.stored_as, c.stored_as + ".md5"})) << c.mirrors;
  }
  EXPECT_EQ(slurp(dir_ + "/victim.marc"), "victim");
  EXPECT_EQ(files_outside_radiv(), std::vector<std::string>{dir_ + "/victim.marc"});
}

// The online list goes through the same cross-reference as the offline one,
// also when the account has no rows; its releases come from the server.
TEST_F(MirrorArchives, OnlineListsAndReleasesFromTheAccountServer) {
  write_installer_xml("<RadivPath>" + radiv_ + "</RadivPath>",
                      "<Package><license_id>9</license_id><product>other</product><compname>box</compname>"
                      "<VersionMajor>1</VersionMajor><VersionMinor>0</VersionMinor><VersionRelease>0</VersionRelease>"
                      "<InstallPath>/opt/o</InstallPath><RadivName>o.marc</RadivName></Package>");
  struct Case {
    std::string table;
    std::vector<int> ids;
  } cases[] = {{"id,product,opsys\r\n", {9}}, {"id,product,opsys\r\n5,gw,MacOSX-ppc\r\n9,other,MacOSX-ppc\r\n", {9, 5}}};
  for (const auto &c : cases) {
    start(korvane::test::answering(c.table));
    int n = -1;
    i_license_list *rows = i_combined_getlicenses(1, "me@example.org", "pw", nullptr, &n, err_, sizeof err_);
    ASSERT_NE(rows, nullptr) << err_;
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) ids.push_back(rows[i].id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_NE(rows[0].install_state, I_STATE_OFFERED);
    i_retrieve_licenses_free(rows, n);
  }
  start(korvane::test::answering("version,is_beta\r\n3.0.0,1\r\n"));
  int n = -1;
  i_release *rel = i_combined_getreleases(1, "me@example.org", "pw", &row_, 1, 0, &n, err_, sizeof err_);
  ASSERT_NE(rel, nullptr) << err_;
  ASSERT_EQ(n, 1);
  EXPECT_EQ(rel[0].major, 3);
  EXPECT_EQ(rel[0].is_beta, 1);
  std::free(rel);
  EXPECT_EQ(queries().back().pairs.back(), (std::pair<std::string, std::string>{"id", "5"}));
  start(korvane::test::answering("code=DENY\r\nverbiage=locked\r\n"));
  EXPECT_EQ(i_combined_getreleases(1, "me@example.org", "pw", &row_, 1, 0, &n, err_, sizeof err_), nullptr);
  EXPECT_STREQ(err_, "Permissions Error: locked");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(i_combined_getlicenses(1, "me@example.org", "pw", nullptr, &n, err_, sizeof err_), nullptr);
  EXPECT_STREQ(err_, "Permissions Error: locked");
}

// The stored proxy settings carry the product-list query and the archive
// download through each kind of proxy.
TEST_F(MirrorArchives, QueriesAndDownloadsThroughEachProxy) {
  using namespace korvane::test;
  through_each({{"squid", 1, squid_open, "", ""},
                {"squid basic", 1, squid_basic, "user1", "pass1"},
                {"squid digest", 1, squid_digest, "user1", "pass1"},
                {"tinyproxy", 1, tinyproxy_basic, "user1", "pass1"},
                {"microsocks", 2, microsocks_login, "user1", "pass1"}},
               [&](const ProxyCase &c) {
                 start(answering(std::string("id,product,opsys\r\n5,gw,MacOSX-ppc\r\n")));
                 int n = 0;
                 i_license_list *rows = i_combined_getlicenses(1, "me@example.org", "pw", nullptr, &n, err_, sizeof err_);
                 ASSERT_NE(rows, nullptr) << c.name << ": " << err_;
                 EXPECT_EQ(rows[0].id, 5);
                 i_retrieve_licenses_free(rows, n);

                 serve_mirrors(url("gw.marc"));
                 ASSERT_EQ(get(1), 1) << c.name << ": " << err_;
                 EXPECT_EQ(slurp(radiv_ + "/gw.marc"), content_) << c.name;
               });
  // The settings really steer both clients: a proxy that is not there fails both.
  for (int type : {1, 2}) {
    std::filesystem::remove_all(radiv_);
    ScopedProxy proxy(type, "127.0.0.1", free_loopback_port());
    start(answering(std::string("id,product\r\n5,gw\r\n")));
    int n = 0;
    EXPECT_EQ(i_combined_getlicenses(1, "me@example.org", "pw", nullptr, &n, err_, sizeof err_), nullptr);
    EXPECT_EQ(std::string(err_).rfind("Server Error: ", 0), 0u) << err_;
    EXPECT_EQ(peer_->connections(), 0);
    // With the account server on the no-proxy list the query goes direct and
    // only the download, plain or HTTPS, meets the dead proxy.
    i_global()->proxy_localnets = strdup("localhost");
    for (const std::string &mirror : {url("gw.marc"), https_url("gw.marc", "127.0.0.1")}) {
      std::filesystem::remove_all(radiv_);
      serve_mirrors(mirror);
      EXPECT_EQ(get(1), 0) << type << " " << mirror;
      EXPECT_EQ(queries().size(), 1u) << mirror;
      EXPECT_EQ(slurp(radiv_ + "/gw.marc"), "") << type << " " << mirror;
    }
    std::free(i_global()->proxy_localnets);
    i_global()->proxy_localnets = nullptr;
  }
}

// HTTPS mirrors behind an ordinary HTTP proxy on its plain port: archive and
// sum come through a CONNECT tunnel with the stored settings, and the origin
// must still prove its name to the trusted authority, so a server the
// authority did not sign is refused through the tunnel as well.
TEST_F(MirrorArchives, HttpsMirrorsTunnelThroughHttpProxies) {
  using namespace korvane::test;
  TempDir rogue_dir;
  auto rogue = start_nginx(rogue_dir, {www_, "", pki_.self_cert_file, pki_.self_key_file});
  ASSERT_TRUE(rogue.server) << rogue.why;
  const std::string rogue_url = "https://localhost:" + std::to_string(rogue.server->tls_port()) + "/gw.marc";
  through_each({{"squid", 1, squid_open, "", ""},
                {"squid basic", 1, squid_basic, "user1", "pass1"},
                {"squid digest", 1, squid_digest, "user1", "pass1"},
                {"tinyproxy", 1, tinyproxy_open, "", ""},
                {"tinyproxy basic", 1, tinyproxy_basic, "user1", "pass1"}},
               [&](const ProxyCase &c) {
                 serve_mirrors(https_url("gw.marc"));
                 ASSERT_EQ(get(1), 1) << c.name << ": " << err_;
                 EXPECT_EQ(slurp(radiv_ + "/gw.marc"), content_) << c.name;
                 EXPECT_EQ(slurp(radiv_ + "/gw.marc.md5"), slurp(www_ + "/gw.marc.md5")) << c.name;

                 std::filesystem::remove_all(radiv_);
                 serve_mirrors(rogue_url);
                 EXPECT_EQ(get(1), 0) << c.name;
                 EXPECT_EQ(std::string(err_).rfind("failed to connect using ssl: certificate of localhost not trusted: ", 0),
                           0u)
                     << c.name << ": " << err_;
                 EXPECT_EQ(slurp(radiv_ + "/gw.marc"), "") << c.name;
                 EXPECT_FALSE(present(radiv_ + "/gw.marc.md5")) << c.name;
               });
}

}  // namespace
