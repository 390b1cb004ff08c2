// Downloads against real servers: nginx (HTTP and HTTPS), squid (Basic,
// Digest, CONNECT), tinyproxy (Basic, 407 closing) and microsocks (SOCKS5
// with and without login).
#include <poll.h>
#include <stdlib.h>

#include <iostream>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/download/download_helpers.h"
#include "tests/download/fake_server.h"
#include "tests/fixtures/servers.h"
#include "tests/fixtures/small_disk.h"

namespace korvane::test {
namespace {

// A CONNECT answered with 200, then bytes passed both ways between the client
// and 127.0.0.1:port until either side closes; what the client sent is kept.
void net_relay(int client, int port, std::string &from_client) {
  // Opens the origin connection before answering, so the client only gets its 200 once the
  // loopback port actually accepts.
  const int origin = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When the origin cannot be reached, the socket is closed and the CONNECT gets no reply at all.
  if (::connect(origin, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return (void)::close(origin);
  FakeServer::send(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  pollfd fds[2] = {{client, POLLIN, 0}, {origin, POLLIN, 0}};
  char buf[65536];
  // Relays until 5 seconds pass with nothing to read, poll fails, or either side reads 0 or an
  // error.
  while (::poll(fds, 2, 5000) > 0) {
    // When both sides are readable, the client is served first; the origin is read on a later pass
    // through the loop.
    const bool up = fds[0].revents != 0;
    const ssize_t n = ::read(up ? client : origin, buf, sizeof buf);
    if (n <= 0) break;
    // Only client-to-origin bytes are recorded; the origin's answers are passed on without being
    // kept.
    if (up) from_client.append(buf, static_cast<size_t>(n));
    FakeServer::send(up ? origin : client, std::string(buf, static_cast<size_t>(n)));
  }
  ::close(origin);
}

// Each test gets a 300000-byte pattern file served by its own nginx over plain HTTP and TLS.
// SSL_CERT_FILE points at a freshly made test CA so the library trusts that server. A missing CA
// tool or nginx skips the test, while an nginx that is present but fails to start fails it.
class DownloadPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    // 300000 bytes leave room for a 100000-byte first third in the resume test and about 18 steps
    // of 16 KiB in the progress test.
    content_ = pattern(300000);
    write_file(www_.file("file.bin"), content_);
    std::string why;
    ca_ = make_test_ca(certs_, why);
    // GTEST_SKIP in SetUp returns at once, so nginx is not started and the test body is not run.
    if (ca_.ca_cert.empty()) GTEST_SKIP() << why;
    ::setenv("SSL_CERT_FILE", ca_.ca_cert.c_str(), 1);
    // Three extra nginx locations: a relative 301, an absolute 302 built from the port nginx
    // listens on, and one whose body is the request line it received.
    const std::string redirects =
        "  location = /moved { return 301 /file.bin; }\n"
        "  location = /moved-abs { return 302 http://localhost:$server_port/file.bin; }\n"
        "  location = /request-line { return 200 \"$request\"; }\n";
    auto started = start_nginx(nginx_dir_, {www_.path(), redirects, ca_.server_cert, ca_.server_key});
    if (started.missing) GTEST_SKIP() << started.why;
    ASSERT_TRUE(started.server) << started.why;
    // The fixture owns the server process from here on; the pointer is null if SetUp skipped
    // before this point.
    nginx_ = std::move(started.server);
  }
  // Undoes the setenv from SetUp, so a test that changes the variable does not carry that change
  // into the next test.
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  // An HTTP proxy handle for 127.0.0.1:port, with a login when `user` is set.
  static void point_at(ProxyHandle &proxy, int port, const std::string &user = "", const std::string &password = "") {
    zuvuv_proxy_host(proxy.h, "127.0.0.1", port, 1);
    // An empty user means no login call at all, not a login with an empty name.
    if (!user.empty()) zuvuv_proxy_user(proxy.h, user.c_str(), password.c_str());
  }

  std::string http_url(const std::string &path, const std::string &host = "127.0.0.1") const {
    // The host can be replaced so a case can hand a name, not an address, to a proxy.
    return "http://" + host + ":" + std::to_string(nginx_->port()) + path;
  }
  std::string https_url(const std::string &path) const {
    // HTTPS always uses the name localhost, which the library checks against the certificate, as
    // the "certificate of localhost" errors below show.
    return "https://localhost:" + std::to_string(nginx_->tls_port()) + path;
  }
  std::string downloaded(const std::string &url = "/file.bin") const {
    // For example, http_url("/moved") is read from out_/moved, not out_/file.bin, because the
    // saved file takes the name of the last path segment asked for, not of the redirect target.
    return read_all(out_.file(url.substr(url.rfind('/') + 1)));  // named after the URL asked for
  }

  // A download through an HTTP proxy asking for user1/pass1, then a CONNECT
  // tunnel through it to the origin.
  void download_and_tunnel_through(int proxy_port) {
    // This proxy handle is local, so it is freed when the helper returns, after both the download
    // and the tunnel.
    ProxyHandle proxy;
    zuvuv_proxy_host(proxy.h, "127.0.0.1", proxy_port, 1);
    zuvuv_proxy_user(proxy.h, "user1", "pass1");
    // The plain HTTP download goes through the proxy with the login first; the CONNECT below then
    // reuses the same handle.
    const Result r = get_file(proxy.h, http_url("/file.bin"), out_.path());
    ASSERT_EQ(r.ok, 1) << r.err;
    EXPECT_EQ(downloaded(), content_);
    char err[256] = "";
    // A descriptor of 0 or more is an open tunnel to nginx's plain port; on failure the result is
    // -1 and err holds the reason.
    const int fd = zuvuv_proxy_tunnel_connect(proxy.h, "127.0.0.1", nginx_->port(), err, sizeof err);
    EXPECT_GE(fd, 0) << err;
    if (fd >= 0) ::close(fd);
  }

  TempDir www_, certs_, nginx_dir_, out_;
  TestCa ca_;
  std::string content_;
  std::unique_ptr<ServerProcess> nginx_;
};

TEST_F(DownloadPeers, DirectHttpAndHttpsWithRedirects) {
  // Covers direct HTTP and HTTPS, a relative 301, an absolute 302 and a redirect over TLS.
  for (const std::string &url : {http_url("/file.bin"), https_url("/file.bin"), http_url("/moved"),
                                 http_url("/moved-abs"), https_url("/moved")}) {
    // A null proxy handle makes a direct connection.
    const Result r = get_file(nullptr, url, out_.path());
    EXPECT_EQ(r.ok, 1) << url << ": " << r.err;
    // After the check the file is removed (next line), so the next URL with the same name
    // downloads from zero instead of resuming.
    EXPECT_EQ(md5_of(downloaded(url)), md5_of(content_)) << url;
    ::unlink(out_.file(url.substr(url.rfind('/') + 1)).c_str());
  }
}

TEST_F(DownloadPeers, MirrorsFallThroughToAWorkingOne) {
  // Nothing listens on the free port, so the first mirror is refused, the second is a 404, and
  // only the scheme-less third one can deliver. A result of 1 therefore shows that both failures
  // are passed over and that a URL with no scheme is still fetched.
  const std::string bad = "http://127.0.0.1:" + std::to_string(free_loopback_port()) + "/file.bin";
  const std::string missing = http_url("/missing/file.bin");
  const std::string scheme_less = "127.0.0.1:" + std::to_string(nginx_->port()) + "/file.bin";
  // The casts are there only because zuvuv_get takes non-const char pointers; the strings outlive
  // the call.
  char *urls[] = {const_cast<char *>(bad.c_str()), const_cast<char *>(missing.c_str()),
                  const_cast<char *>(scheme_less.c_str())};
  char err[256] = "";
  EXPECT_EQ(zuvuv_get(nullptr, urls, 3, out_.path().c_str(), nullptr, nullptr, err, sizeof err), 1) << err;
  EXPECT_EQ(downloaded(), content_);
}

TEST_F(DownloadPeers, ResumesAfterAKilledConnection) {
  // The first mirror sends a third of the file and drops the connection.
  FakeServer breaks([&](int fd, int) {
    FakeServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content_.size()) + "\r\n\r\n" +
                             content_.substr(0, 100000));
  });
  Result r = get_file(nullptr, breaks.url("/file.bin"), out_.path());
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "lost connection to http");
  // The partial bytes stay on disk after the failure, and the next call picks up from them.
  ASSERT_EQ(downloaded().size(), 100000u);
  // A different mirror continues from byte 100000; the hash checks that the two parts join without
  // a gap or overlap.
  r = get_file(nullptr, http_url("/file.bin"), out_.path());
  ASSERT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(md5_of(downloaded()), md5_of(content_));

  // Resuming a complete file: nginx answers 416 with the size, which is success.
  r = get_file(nullptr, https_url("/file.bin"), out_.path());
  EXPECT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(md5_of(downloaded()), md5_of(content_));
}

// A redirect goes where its Location says: scheme, host and port. The first
// server (this fixture's nginx serves content_) redirects to a second one on
// other ports that serves other bytes.
TEST_F(DownloadPeers, RedirectsTakeSchemeHostAndPortFromTheLocation) {
  TempDir other_www, other_dir, hops_dir;
  // 123450 bytes shifted by 7, so the file differs from content_ in both length and bytes at every
  // offset; a download from the wrong server, or a resume onto the wrong file, cannot pass.
  const std::string other = pattern(123457).substr(7);
  write_file(other_www.file("file.bin"), other);
  // This second nginx has no extra locations; it only serves the other bytes on its own plain and
  // TLS ports.
  auto target = start_nginx(other_dir, {other_www.path(), "", ca_.server_cert, ca_.server_key});
  ASSERT_TRUE(target.server) << target.why;
  const std::string plain = std::to_string(target.server->port()), tls = std::to_string(target.server->tls_port());
  // The hops server serves content_ itself. With absolute_redirect off, nginx sends a Location
  // exactly as written, which is how the network-path (//host) and bare relative forms reach the
  // client.
  auto hops = start_nginx(
      hops_dir, {www_.path(),
                 "  location = /to-plain { return 302 http://127.0.0.1:" + plain + "/file.bin; }\n"
                 "  location = /to-https { return 301 https://localhost:" + tls + "/file.bin; }\n"
                 "  location = /to-net-path { absolute_redirect off; return 302 //127.0.0.1:" + plain + "/file.bin; }\n"
                 "  location = /to-upper { return 302 HTTP://127.0.0.1:" + plain + "/file.bin?x=1#part; }\n"
                 "  location = /relative { absolute_redirect off; return 302 file.bin; }\n"
                 "  location = /to-ftp { return 302 ftp://127.0.0.1:" + plain + "/file.bin; }\n",
                 ca_.server_cert, ca_.server_key});
  ASSERT_TRUE(hops.server) << hops.why;
  const std::string from_plain = "http://127.0.0.1:" + std::to_string(hops.server->port());
  const std::string from_tls = "https://localhost:" + std::to_string(hops.server->tls_port());

  TempDir squid_dir;
  // Squid starts with default options; if it cannot start, only the cases marked through_squid are
  // skipped.
  auto squid = start_squid(squid_dir, {});
  ProxyHandle http_proxy;
  if (squid.server) point_at(http_proxy, squid.server->port());
  struct Case {
    std::string url;
    // A reference, so each case points at other or content_ without copying either one.
    const std::string &content;
    bool through_squid = false;
  } cases[] = {
      {from_plain + "/to-plain", other},
      {from_plain + "/to-https", other},
      {from_tls + "/to-plain", other},  // https to http is followed, as any other redirect
      {from_plain + "/to-net-path", other},
      {from_plain + "/to-upper", other},
      {from_tls + "/relative", content_},  // a path keeps scheme, host and port
      {from_plain + "/to-plain", other, true},
      {from_plain + "/to-https", other, true},  // then a CONNECT tunnel to the new port
  };
  for (const auto &c : cases) {
    if (c.through_squid && !squid.server) {
      std::cout << "skipped through squid: " << squid.why << "\n";
      continue;
    }
    // The saved name comes from the URL asked for, so /to-upper is stored as "to-upper" even
    // though its Location carries a query and a fragment.
    const Result r = get_file(c.through_squid ? http_proxy.h : nullptr, c.url, out_.path());
    EXPECT_EQ(r.ok, 1) << c.url << ": " << r.err;
    // The check uses == inside EXPECT_TRUE, so a failure prints the URL instead of both bodies.
    EXPECT_TRUE(downloaded(c.url) == c.content) << c.url << (c.through_squid ? " through squid" : "");
    ::unlink(out_.file(c.url.substr(c.url.rfind('/') + 1)).c_str());
  }

  // A redirect to a scheme other than http or https stops the download, and the message quotes the
  // Location.
  const Result ftp = get_file(nullptr, from_plain + "/to-ftp", out_.path());
  EXPECT_EQ(ftp.ok, 0);
  EXPECT_EQ(ftp.err, "invalid redirect location: 'ftp://127.0.0.1:" + plain + "/file.bin'");
}

// Kept bytes that the server's file cannot continue (more of them than the
// file has) are dropped and the file is fetched whole; a complete file's 416
// stays success.
TEST_F(DownloadPeers, KeptBytesBeyondTheFileAreFetchedWhole) {
  // The cases keep, in turn: 399997 bytes of junk over HTTP, exactly one byte more than the
  // 300000-byte file over HTTPS, and the complete file, which takes the 416 path.
  const std::string junk = pattern(400000).substr(3);
  struct Case {
    std::string kept;
    std::string url;
  } cases[] = {
      {junk, http_url("/file.bin")},
      {junk.substr(0, content_.size() + 1), https_url("/file.bin")},
      {content_, http_url("/file.bin")},
  };
  for (const auto &c : cases) {
    // Each case overwrites the kept file, so nothing carries over from the case before.
    write_file(out_.file("file.bin"), c.kept);
    const Result r = get_file(nullptr, c.url, out_.path());
    EXPECT_EQ(r.ok, 1) << c.kept.size() << " " << c.url << ": " << r.err;
    EXPECT_EQ(md5_of(downloaded()), md5_of(content_)) << c.kept.size() << " " << c.url;
  }
}

// A mirror that lies about the length cannot leave the folder full or its
// file unusable: after it, an honest nginx serves the file, alone and as the
// next mirror in the list.
TEST_F(DownloadPeers, HostileMirrorCannotPoisonTheFolder) {
  struct Case {
    const char *name;
    HostileMirrorOptions lie;
    std::string err;  // "" with left > 0: the error starts with "lost connection"
    size_t left;      // bytes it leaves in the folder
  } cases[] = {
      {"a huge length", {"1000000000000", -1}, "not enough free space in DISK: 1000000000000 bytes needed, ", 0},
      {"no length, until the disk is full", {"", -1}, "not enough free space in DISK: ", 0},
      {"a length that fits, more bytes than the file, then gone", {"450000", 350000}, "lost connection to http",
       350000},
  };
  for (const auto &c : cases) {
    TempDir mirror_dir, folder;
    const std::string disk = folder.file("disk");
    // The folder is a 512 KiB (524288-byte) mount, so a length or a stream larger than that runs
    // out of space for real.
    SmallDisk small(disk, 512 * 1024);
    if (!small.mounted()) GTEST_SKIP() << small.why();
    auto liar = start_hostile_mirror(mirror_dir, c.lie);
    if (liar.missing) GTEST_SKIP() << liar.why;
    ASSERT_TRUE(liar.server) << liar.why;
    const std::string hostile = "http://127.0.0.1:" + std::to_string(liar.server->port()) + "/file.bin";
    std::string err = c.err;
    // The DISK placeholder becomes the mount path, so the expected text names the folder actually
    // used.
    if (err.find("DISK") != std::string::npos) err.replace(err.find("DISK"), 4, disk);

    Result r = get_file(nullptr, hostile, disk);
    EXPECT_EQ(r.ok, 0) << c.name;
    // Only the expected prefix is compared; this test does not fix the rest of the message.
    EXPECT_EQ(r.err.substr(0, err.size()), err) << c.name;
    // A file that does not exist counts as 0 bytes left.
    EXPECT_EQ(exists(disk + "/file.bin") ? read_all(disk + "/file.bin").size() : 0, c.left) << c.name;

    // The honest server, in the same small folder, shows that the space was given back and that
    // any kept bytes were dropped.
    r = get_file(nullptr, http_url("/file.bin"), disk);
    EXPECT_EQ(r.ok, 1) << c.name << ": " << r.err;
    EXPECT_EQ(md5_of(read_all(disk + "/file.bin")), md5_of(content_)) << c.name;

    ::unlink((disk + "/file.bin").c_str());
    // With the file removed first, the list form is checked too: the hostile mirror fails, and the
    // honest one after it must still win.
    const std::string honest = http_url("/file.bin");
    char *urls[] = {const_cast<char *>(hostile.c_str()), const_cast<char *>(honest.c_str())};
    char list_err[256] = "";
    EXPECT_EQ(zuvuv_get(nullptr, urls, 2, disk.c_str(), nullptr, nullptr, list_err, sizeof list_err), 1)
        << c.name << ": " << list_err;
    EXPECT_EQ(md5_of(read_all(disk + "/file.bin")), md5_of(content_)) << c.name;
  }
}

// The progress callback has no user pointer: the calls of one download go here.
std::vector<std::pair<uint32_t, uint32_t>> progress_calls;
void record_progress(uint32_t total, uint32_t so_far) { progress_calls.emplace_back(total, so_far); }

TEST_F(DownloadPeers, ProgressStartsAtTheResumeOffsetAndStepsAtMost16KiB) {
  // 12345 is not a multiple of 16384, so the reports do not fall on 16 KiB boundaries from the
  // start of the file.
  const size_t resume_at = 12345;
  for (const std::string &url : {http_url("/file.bin"), https_url("/file.bin")}) {
    write_file(out_.file("file.bin"), content_.substr(0, resume_at));
    progress_calls.clear();
    char err[256] = "";
    ASSERT_EQ(zuvuv_get_file(nullptr, url.c_str(), out_.path().c_str(), nullptr, record_progress, err, sizeof err), 1)
        << url << ": " << err;
    EXPECT_EQ(md5_of(downloaded()), md5_of(content_)) << url;
    ASSERT_GE(progress_calls.size(), 3u) << url;
    // The first report has total 0 but so_far already at the kept 12345 bytes, before the response
    // head is known.
    EXPECT_EQ(progress_calls[0], std::make_pair(0u, static_cast<uint32_t>(resume_at))) << url;
    uint32_t last = resume_at;
    size_t with_total = 0;
    for (const auto &[total, so_far] : progress_calls) {
      if (total == 0) continue;  // before the head is in
      ++with_total;
      EXPECT_EQ(total, content_.size()) << url;
      EXPECT_GE(so_far, last) << url;
      // For example, a report at 12345 followed by one at 28729 is a step of exactly 16384 and
      // passes; one at 28730 fails.
      EXPECT_LE(so_far - last, 16384u) << url;  // a report for every 16 KiB that arrives
      last = so_far;
    }
    // (300000 - 12345) / 16384 = 17 in integer division, so at least 17 reports must carry the
    // total.
    EXPECT_GE(with_total, (content_.size() - resume_at) / 16384) << url;
    // The last report is within 16 KiB of the end: last must be more than 300000 - 16384 = 283616.
    EXPECT_GT(last + 16384, content_.size()) << url;
  }
}

TEST_F(DownloadPeers, UntrustedCertificateIsAClearError) {
  ::unsetenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_FILE", "/nonexistent-ca.pem", 1);
  // Pointing at a CA file that does not exist means nginx's certificate has no trusted issuer;
  // TearDown clears the variable afterwards.
  const Result r = get_file(nullptr, https_url("/file.bin"), out_.path());
  EXPECT_EQ(r.ok, 0);
  EXPECT_NE(r.err.find("failed to connect using ssl: certificate of localhost not trusted"), std::string::npos)
      << r.err;
}

TEST_F(DownloadPeers, ThroughSquidWithDigestAndBasic) {
  TempDir dir;
  // This squid asks for user1/pass1 and is also given the test CA's server and CA files.
  auto squid = start_squid(dir, {true, true, "user1", "pass1", ca_.server_cert, ca_.server_key, ca_.ca_cert});
  if (squid.missing) GTEST_SKIP() << squid.why;
  ASSERT_TRUE(squid.server) << squid.why;
  ProxyHandle http_proxy;
  zuvuv_proxy_host(http_proxy.h, "127.0.0.1", squid.server->port(), 1);
  zuvuv_proxy_user(http_proxy.h, "user1", "pass1");
  // All three cases use the same logged-in handle: plain HTTP, a redirect, and HTTPS through a
  // tunnel.
  struct Case { zuvuv_proxy_t proxy; std::string url; } cases[] = {
      {http_proxy.h, http_url("/file.bin")},
      {http_proxy.h, http_url("/moved")},
      {http_proxy.h, https_url("/file.bin")},  // CONNECT with Digest, then TLS with the origin
  };
  for (const auto &c : cases) {
    const Result r = get_file(c.proxy, c.url, out_.path());
    EXPECT_EQ(r.ok, 1) << c.url << ": " << r.err;
    EXPECT_EQ(md5_of(downloaded(c.url)), md5_of(content_)) << c.url;
    ::unlink(out_.file(c.url.substr(c.url.rfind('/') + 1)).c_str());
  }

  // CONNECT tunnel with Digest (what the client library's connections use).
  char err[256] = "";
  // Uses the tunnel as a raw byte stream to nginx's plain port, with no help from the download
  // code.
  const int fd = zuvuv_proxy_tunnel_connect(http_proxy.h, "127.0.0.1", nginx_->port(), err, sizeof err);
  ASSERT_GE(fd, 0) << err;
  const std::string get = "GET /file.bin HTTP/1.0\r\n\r\n";
  ASSERT_EQ(::write(fd, get.data(), get.size()), static_cast<ssize_t>(get.size()));
  // Twelve zeroed bytes with only 11 read leave a terminator for EXPECT_STREQ; "HTTP/1.1 20"
  // accepts any 2xx status.
  char head[12] = {};
  EXPECT_EQ(::read(fd, head, 11), 11);
  EXPECT_STREQ(head, "HTTP/1.1 20");
  ::close(fd);

  // The same handle with the wrong password: the download and the tunnel report failure with
  // different texts.
  zuvuv_proxy_user(http_proxy.h, "user1", "wrong");
  const Result wrong = get_file(http_proxy.h, http_url("/file.bin"), out_.path());
  EXPECT_EQ(wrong.ok, 0);
  EXPECT_EQ(wrong.err, "proxy authentication failed");
  EXPECT_EQ(zuvuv_proxy_tunnel_connect(http_proxy.h, "127.0.0.1", nginx_->port(), err, sizeof err), -1);
  EXPECT_STREQ(err, "Proxy authentication failed (max tries)");
}

TEST_F(DownloadPeers, ThroughSquidWithBasicOnly) {
  TempDir dir;
  // Only Basic is accepted here, and no TLS files are given.
  auto squid = start_squid(dir, {true, false, "user1", "pass1", "", "", ""});
  if (squid.missing) GTEST_SKIP() << squid.why;
  ASSERT_TRUE(squid.server) << squid.why;
  download_and_tunnel_through(squid.server->port());
}

// This proxy closes the connection after its 407, so the login has to go out on a new connection
// for both the download and the tunnel.
TEST_F(DownloadPeers, ThroughTinyproxyWhose407Closes) {
  TempDir dir;
  auto tiny = start_tinyproxy(dir, {"user1", "pass1"});
  if (tiny.missing) GTEST_SKIP() << tiny.why;
  ASSERT_TRUE(tiny.server) << tiny.why;
  download_and_tunnel_through(tiny.server->port());
}

// HTTPS through an ordinary HTTP proxy on its plain port: a CONNECT tunnel
// (with the proxy's login when it asks for one), TLS with the origin, which
// must prove its name, and a request in origin form.
TEST_F(DownloadPeers, HttpsTunnelsThroughSquidAndTinyproxy) {
  TempDir squid_open_dir, squid_login_dir, tiny_open_dir, tiny_login_dir;
  // Four proxies, open and with a login, are all started before the loop; one that is missing is
  // reported and skipped, not failed.
  struct Proxy { const char *name; Started started; std::string user, password; } proxies[] = {
      {"squid", start_squid(squid_open_dir, {}), "", ""},
      {"squid with Digest and Basic", start_squid(squid_login_dir, {true, true, "user1", "pass1", "", "", ""}),
       "user1", "pass1"},
      {"tinyproxy", start_tinyproxy(tiny_open_dir, {}), "", ""},
      {"tinyproxy with Basic", start_tinyproxy(tiny_login_dir, {"user1", "pass1"}), "user1", "pass1"},
  };
  TempDir other_certs;
  std::string why;
  // A second, unrelated CA; trusting only it makes the fixture's nginx certificate fail to verify.
  const TestCa other_ca = make_test_ca(other_certs, why);
  ASSERT_FALSE(other_ca.ca_cert.empty()) << why;
  for (auto &p : proxies) {
    if (p.started.missing) {
      std::cout << "skipped " << p.name << ": " << p.started.why << "\n";
      continue;
    }
    // A proxy that is installed but failed to start is fatal, unlike one that is missing.
    ASSERT_TRUE(p.started.server) << p.name << ": " << p.started.why;
    ProxyHandle proxy;
    point_at(proxy, p.started.server->port(), p.user, p.password);
    for (const std::string &url : {https_url("/file.bin"), https_url("/moved")}) {
      const Result r = get_file(proxy.h, url, out_.path());
      EXPECT_EQ(r.ok, 1) << p.name << " " << url << ": " << r.err;
      EXPECT_EQ(md5_of(downloaded(url)), md5_of(content_)) << p.name << " " << url;
      ::unlink(out_.file(url.substr(url.rfind('/') + 1)).c_str());
    }
    // The body is the request line nginx saw, which proves that the request inside the tunnel uses
    // the path only, not the absolute URL a plain proxy request would carry.
    const Result line = get_file(proxy.h, https_url("/request-line"), out_.path());
    EXPECT_EQ(line.ok, 1) << p.name << ": " << line.err;
    EXPECT_EQ(downloaded("/request-line"), "GET /request-line HTTP/1.1") << p.name;
    ::unlink(out_.file("request-line").c_str());

    // The origin is checked through the tunnel: another authority's server is refused.
    ::setenv("SSL_CERT_FILE", other_ca.ca_cert.c_str(), 1);
    // The variable is changed just for this call and restored before any check, so later downloads
    // in the loop trust the fixture's CA again.
    const Result untrusted = get_file(proxy.h, https_url("/file.bin"), out_.path());
    ::setenv("SSL_CERT_FILE", ca_.ca_cert.c_str(), 1);
    EXPECT_EQ(untrusted.ok, 0) << p.name;
    EXPECT_EQ(untrusted.err.rfind("failed to connect using ssl: certificate of localhost not trusted: ", 0), 0u)
        << p.name << ": " << untrusted.err;
    // A refused handshake leaves no content; read_all gives "" whether the file is empty or
    // absent.
    EXPECT_EQ(read_all(out_.file("file.bin")), "") << p.name;
    ::unlink(out_.file("file.bin").c_str());
  }
}

// What an HTTP proxy sees of an HTTPS download: one CONNECT for the origin,
// then TLS records; never the request itself.
TEST_F(DownloadPeers, HttpsThroughAProxyShowsItOnlyConnect) {
  // The relay never looks at the CONNECT target; it always connects to the fixture nginx's TLS
  // port.
  const int origin_port = nginx_->tls_port();
  std::string relayed;
  FakeServer relay([&](int fd, int) {
    // The CONNECT head is consumed and recorded before relaying, so requests() holds it and
    // relayed starts with the client's first tunnelled byte.
    relay.read_head(fd);
    net_relay(fd, origin_port, relayed);
  });
  ProxyHandle proxy;
  point_at(proxy, relay.port());
  const Result r = get_file(proxy.h, https_url("/file.bin"), out_.path());
  ASSERT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(md5_of(downloaded()), md5_of(content_));
  const std::string target = "localhost:" + std::to_string(origin_port);
  // Exactly one head reaches the proxy, with Host repeating the target and a Keep-Alive header.
  ASSERT_EQ(relay.requests().size(), 1u);
  EXPECT_EQ(relay.requests()[0], "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                                     "\r\nConnection: Keep-Alive\r\n\r\n");
  ASSERT_FALSE(relayed.empty());
  EXPECT_EQ(relayed[0], '\x16');  // a TLS handshake record
  // No plaintext request appears among the relayed client bytes.
  EXPECT_EQ(relayed.find("GET "), std::string::npos);

  // A proxy that leads the tunnel elsewhere meets a certificate for another name.
  const Result wrong = get_file(proxy.h, "https://origin.example:" + std::to_string(origin_port) + "/file.bin",
                                out_.path());
  EXPECT_EQ(wrong.ok, 0);
  EXPECT_EQ(wrong.err.rfind("failed to connect using ssl: certificate of origin.example not trusted: ", 0), 0u)
      << wrong.err;
}

TEST_F(DownloadPeers, ThroughMicrosocks) {
  TempDir open_dir, login_dir;
  auto open_socks = start_microsocks(open_dir, {});
  if (open_socks.missing) GTEST_SKIP() << open_socks.why;
  ASSERT_TRUE(open_socks.server) << open_socks.why;
  auto login_socks = start_microsocks(login_dir, {"user1", "pass1"});
  ASSERT_TRUE(login_socks.server) << login_socks.why;

  ProxyHandle open_proxy, login_proxy, wrong_proxy;
  // The last argument is 2 here, where the HTTP proxy handles use 1.
  zuvuv_proxy_host(open_proxy.h, "127.0.0.1", open_socks.server->port(), 2);
  zuvuv_proxy_host(login_proxy.h, "127.0.0.1", login_socks.server->port(), 2);
  zuvuv_proxy_user(login_proxy.h, "user1", "pass1");
  // Same server as login_proxy, but with a password it rejects.
  zuvuv_proxy_host(wrong_proxy.h, "127.0.0.1", login_socks.server->port(), 2);
  zuvuv_proxy_user(wrong_proxy.h, "user1", "nope");
  struct Case { zuvuv_proxy_t proxy; std::string url; } cases[] = {
      {open_proxy.h, http_url("/file.bin")},
      {login_proxy.h, http_url("/file.bin", "localhost")},  // the proxy resolves the name
      {login_proxy.h, https_url("/file.bin")},
  };
  for (const auto &c : cases) {
    const Result r = get_file(c.proxy, c.url, out_.path());
    EXPECT_EQ(r.ok, 1) << c.url << ": " << r.err;
    EXPECT_EQ(md5_of(downloaded(c.url)), md5_of(content_)) << c.url;
    ::unlink(out_.file(c.url.substr(c.url.rfind('/') + 1)).c_str());
  }
  const Result wrong = get_file(wrong_proxy.h, http_url("/file.bin"), out_.path());
  EXPECT_EQ(wrong.ok, 0);
  // Only the start is fixed; the error code in hex follows it.
  EXPECT_EQ(wrong.err.rfind("Authentication failed with error 0x", 0), 0u) << wrong.err;
}

}  // namespace
}  // namespace korvane::test
