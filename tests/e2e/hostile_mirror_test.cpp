// An online install whose first mirror lies about the archive's length and
// whose second is an honest nginx, with the archive folder on a small disk:
// the install goes through, and the folder keeps only the verified pair.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>

#include "payment_peer.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/fixtures/reserved_disk.h"

namespace korvane::e2e {
namespace {

constexpr const char *kArchive = "demo-server-1.0.0.marc";
constexpr int kDiskBytes = 256 * 1024;
constexpr int kNoMount = 99;

std::string value(const peer::Request &r, const std::string &key) {
  for (const auto &[k, v] : r.pairs)
    if (k == key) return v;
  return {};
}

class HostileMirrorTest : public ProgramTest {
 protected:
  std::string radiv() const { return root() + "/var/lib/korvaneinstaller/archives"; }

  // The unattended online install of demo-server 1.0.0 from `mirrors`: the
  // account server offers it and names the mirrors. `wrapper` is a command
  // that the program's command line is appended to (none: it runs as it is).
  RunResult online_install(const std::string &mirrors, const std::vector<std::string> &wrapper = {}) {
    test::TempDir pki_dir;
    const peer::TestPki pki = peer::make_test_pki(pki_dir.path());
    peer::Options o;
    o.tls = true;
    o.cert_file = pki.cert_file;
    o.key_file = pki.key_file;
    o.script.respond = [mirrors](const peer::Request &r) -> std::string {
      const std::string action = value(r, "action");
      if (action == "clientretrlicenses")
        return "id,group_id,ts,product,display_name,opsys,compname,max_release_version,"
               "max_beta_version,official_release_version,install_dep,osexts\r\n"
               "101,0,0,demo-server,Demo Server,MacOSX-ppc,,1.0.0,1.0.0,1.0.0,,\r\n";
      if (action == "clientproductreleases") return "version,is_beta\r\n1.0.0,0\r\n";
      if (action == "clientdownload") return "code=SUCCESS\r\nurl=" + mirrors + "\r\n";
      return "code=FAILURE\r\n";
    };
    peer::PaymentPeer account(std::move(o));
    RunOptions options = this->options();
    options.split_error = true;
    options.env.push_back("SSL_CERT_FILE=" + pki.ca_file);
    options.env.push_back("KORVANE_ACCOUNT_SERVER=localhost:" + std::to_string(account.port()));
    std::vector<std::string> command = wrapper;
    command.push_back(installed_program());
    for (const char *arg : {"-e", "-l", "-r", "-n", "-u", "me@example.org", "--password=secret", "-I", "-V", "-P",
                            "demo-server"})
      command.emplace_back(arg);
    const std::string program = command.front();
    command.erase(command.begin());
    return run(program, command, options);
  }

  // The same, run in a mount namespace of its own with a small tmpfs on the
  // archive folder (where the shell command `before` then runs); the wrapper
  // prints what the folder holds once the program has ended.
  RunResult install_from(const std::string &mirrors, const std::string &before = "") {
    return online_install(
        mirrors, {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                  "d=$1; shift; mkdir -p \"$d\" && mount -t tmpfs -o size=" + std::to_string(kDiskBytes) +
                      ",mode=0700 tmpfs \"$d\" || exit " + std::to_string(kNoMount) + "; " +
                      (before.empty() ? "" : before + "; ") +
                      "\"$@\"; s=$?; echo \"left in the archive folder:$(ls -A \"$d\" | tr '\\n' ' ')\"; exit $s",
                  "sh", radiv()});
  }
};

struct Lie {
  const char *name;
  test::HostileMirrorOptions options;
};

void PrintTo(const Lie &lie, std::ostream *os) { *os << lie.name; }

class LyingFirstMirror : public HostileMirrorTest, public ::testing::WithParamInterface<Lie> {};

TEST_P(LyingFirstMirror, CannotStopTheInstall) {
  self_install();
  test::TempDir servers, mirror_dir;
  auto nginx = test::start_nginx(servers, {offline(), "", "", ""});
  if (nginx.missing) GTEST_SKIP() << nginx.why;
  ASSERT_TRUE(nginx.server) << nginx.why;
  auto liar = test::start_hostile_mirror(mirror_dir, GetParam().options);
  if (liar.missing) GTEST_SKIP() << liar.why;
  ASSERT_TRUE(liar.server) << liar.why;
  const std::string honest = "http://127.0.0.1:" + std::to_string(nginx.server->port()) + "/" + kArchive;
  const std::string hostile = "http://127.0.0.1:" + std::to_string(liar.server->port()) + "/" + kArchive;

  const RunResult r = install_from(hostile + ";" + honest);
  if (r.status == kNoMount) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << r.err;
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000) << r.err;
  EXPECT_EQ(read_file(root() + "/opt/demo-server/bin/demo-server"), "#!/bin/sh\necho \"Demo Server 1.0.0\"\n");
  EXPECT_NE(r.out.find(std::string("left in the archive folder:") + kArchive + " " + kArchive + ".md5 \n"),
            std::string::npos)
      << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  EXPECT_EQ(count(read_file(mirror_dir.file("requests.log")), "GET "), 2);  // archive and sum
}

INSTANTIATE_TEST_SUITE_P(
    Lies, LyingFirstMirror,
    ::testing::Values(Lie{"HugeLength", {"1000000000000", -1}}, Lie{"NoLengthUntilTheDiskIsFull", {"", -1}},
                      Lie{"LongerThanTheArchiveThenGone", {"200000", 150000}}),
    [](const ::testing::TestParamInfo<Lie> &info) { return std::string(info.param.name); });

// With the liar as the only mirror the install fails at once with the
// figures, and the folder is left empty.
TEST_F(HostileMirrorTest, HugeLengthIsRefusedWithTheFigures) {
  self_install();
  test::TempDir mirror_dir;
  auto liar = test::start_hostile_mirror(mirror_dir, {"1000000000000", -1});
  if (liar.missing) GTEST_SKIP() << liar.why;
  ASSERT_TRUE(liar.server) << liar.why;
  const RunResult r =
      install_from("http://127.0.0.1:" + std::to_string(liar.server->port()) + "/" + kArchive);
  if (r.status == kNoMount) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << r.err;
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("not enough free space in " + radiv() + ": 1000000000000 bytes needed, " +
                       std::to_string(kDiskBytes) + " bytes free"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("left in the archive folder:\n"), std::string::npos) << r.out;
  EXPECT_EQ(mode_of(root() + "/opt/demo-server"), -1);
}

// A mirror that answers with a redirect the download refuses, an error status
// or a length it cannot read: the install fails with the reason, and the
// archive folder holds no empty file the download made. A file that was there
// (the kept bytes of an earlier run, or an empty one) stays.
TEST_F(HostileMirrorTest, FailedAnswerLeavesNoEmptyArchiveFile) {
  self_install();
  struct Case {
    const char *name;
    test::HostileMirrorOptions options;
    const char *reason;
  } cases[] = {
      {"refused redirect", {"0", 0, "302 Found", "Location: ftp://127.0.0.1/x.marc"},
       "invalid redirect location: 'ftp://127.0.0.1/x.marc'"},
      {"404", {"0", 0, "404 Not Found", ""}, "http error: 404: Not Found"},
      {"invalid length", {"12abc", 0}, "http error: invalid Content-Length: 12abc"},
  };
  const std::string there = std::string("\"$d/") + kArchive + "\"";
  struct Before {
    const char *what, *command, *left;
  } befores[] = {
      {"nothing", "", "left in the archive folder:\n"},
      {"kept bytes", "printf kept > ", "left in the archive folder:demo-server-1.0.0.marc \nkept"},
      {"an empty file", ": > ", "left in the archive folder:demo-server-1.0.0.marc \n"},
  };
  for (const auto &c : cases) {
    test::TempDir mirror_dir;
    auto liar = test::start_hostile_mirror(mirror_dir, c.options);
    if (liar.missing) GTEST_SKIP() << liar.why;
    ASSERT_TRUE(liar.server) << liar.why;
    const std::string url = "http://127.0.0.1:" + std::to_string(liar.server->port()) + "/" + kArchive;
    for (const auto &b : befores) {
      const std::string before = *b.command ? b.command + there : "";
      // The file's bytes, if any, follow the list of what is left.
      const RunResult r = install_from(url, before.empty() ? "" : "trap 'cat " + there + " 2>/dev/null' EXIT; " + before);
      if (r.status == kNoMount) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << r.err;
      EXPECT_EQ(r.status, 1) << c.name << ", " << b.what << "\n" << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(c.reason), std::string::npos) << c.name << "\n" << r.out << r.err;
      EXPECT_NE(r.out.find(b.left), std::string::npos) << c.name << ", " << b.what << "\n" << r.out;
    }
  }
}

// A mirror whose body never ends, with no length or in endless chunks, into
// an archive folder on a disk that keeps blocks for root: the download, run
// as root, stops at the room an ordinary user has, says so, and removes what
// it wrote. The kept blocks stay free throughout.
TEST_F(HostileMirrorTest, EndlessBodyLeavesTheBlocksKeptForRoot) {
  self_install();
  const struct {
    const char *name;
    test::HostileMirrorOptions options;
  } cases[] = {
      {"until the connection closes", {"", -1, "200 OK", ""}},
      {"endless chunks", {"", -1, "200 OK", "Transfer-Encoding: chunked"}},
  };
  for (const auto &c : cases) {
    test::TempDir image_dir, mirror_dir;
    test::ReservedDisk disk(radiv(), image_dir.path(), 16 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    auto liar = test::start_hostile_mirror(mirror_dir, c.options);
    if (liar.missing) GTEST_SKIP() << liar.why;
    ASSERT_TRUE(liar.server) << liar.why;
    struct statvfs before {};
    ::statvfs(radiv().c_str(), &before);
    const long long room = static_cast<long long>(before.f_bavail * before.f_frsize);
    test::FreeBlocksWatch watch(radiv());
    const RunResult r = online_install("http://127.0.0.1:" + std::to_string(liar.server->port()) + "/" + kArchive);
    const unsigned long long lowest = watch.stop();
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out << r.err;
    const std::string stop = "not enough free space in " + radiv() + ": ";
    const std::string removed = " bytes free; the partial file " + radiv() + "/" + kArchive + " is removed";
    const std::size_t at = r.err.find(stop);
    EXPECT_NE(at, std::string::npos) << c.name << "\n" << r.err;
    // What it had received and the room the folder had, which the body
    // used up: no full disk before it.
    if (at != std::string::npos) {
      long long received = 0, had = 0;
      int end = 0;
      ASSERT_EQ(std::sscanf(r.err.c_str() + at + stop.size(),
                            "%lld bytes received of a body without a length, and the folder had %lld%n",
                            &received, &had, &end), 2) << c.name << "\n" << r.err;
      EXPECT_EQ(r.err.find(removed, at), at + stop.size() + end) << c.name << "\n" << r.err;
      EXPECT_EQ(had, room) << c.name << "\n" << r.err;
      EXPECT_GT(received + 16384, had) << c.name << "\n" << r.err;
      EXPECT_LE(received, had + 16384) << c.name << "\n" << r.err;
    }
    EXPECT_GE(lowest, disk.kept_blocks()) << c.name << ": " << disk.kept_blocks() - lowest
                                         << " blocks kept for root were taken";
    struct stat st {};
    EXPECT_NE(lstat((radiv() + "/" + kArchive).c_str(), &st), 0) << c.name;
    EXPECT_EQ(mode_of(root() + "/opt/demo-server"), -1) << c.name;
  }
}

}  // namespace
}  // namespace korvane::e2e
