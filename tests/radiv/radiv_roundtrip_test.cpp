// Writing archives from trees and unpacking them again.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <set>

#include "radiv_test_util.h"

using namespace radiv_test;
namespace fs = std::filesystem;

namespace {

// The fixture works inside the test folder so archive and member names can be relative; create and
// names wrap the C entry points for writing and for listing.
class RadivRoundTrip : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    TempDirTest::TearDown();
  }
  // paths is a copy so data() yields the mutable char pointers the C call takes; the list ends in
  // nullptr and stays valid while paths lives, which covers the call, and verbose output and the
  // status callback are off.
  int create(const std::string &archive, std::vector<std::string> paths, int compress = 1) {
    std::vector<char *> list;
    for (auto &p : paths) list.push_back(p.data());
    list.push_back(nullptr);
    return radiv_create_archive(archive.c_str(), compress, list.data(), 0, nullptr, err, sizeof err);
  }
  // Mode 5 opens the compressed form and mode 1 the plain one.
  std::set<std::string> names(const std::string &archive, int mode = 5) {
    std::set<std::string> out;
    radiv_t *r = radiv_open(archive.c_str(), mode, nullptr, err, sizeof err);
    EXPECT_NE(r, nullptr) << err;
    for (int i = 0; i < radiv_get_num_files(r); ++i) out.insert(radiv_get_filename(r, i));
    radiv_close(r, nullptr, 0);
    return out;
  }
  char err[512] = "";
  fs::path old_cwd_;
};

TEST_F(RadivRoundTrip, TreeWithLinksEmptyAndNestedFiles) {
  std::string big(300000, '\0');
  // Each byte comes from its index, so the content varies along the file and includes NULs, and
  // any byte out of place changes the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  write_file("pkg/bin/prog", big);
  write_file("pkg/etc/empty", "");
  write_file("pkg/etc/deep/er/conf", "k=v\r\n");
  write_file("pkg/.hidden", "dotfile");
  write_file("pkg/.git/skipped", "no");
  ASSERT_EQ(::symlink("bin/prog", "pkg/link"), 0);
  ASSERT_EQ(::symlink("/nonexistent/abs", "pkg/etc/dangling"), 0);
  // Each pass writes the same tree compressed, then plain, and reads it back with the matching
  // open mode.
  for (int compress : {1, 0}) {
    SCOPED_TRACE(compress);
    ASSERT_EQ(create("a.marc", {"./pkg"}, compress), 1) << err;
    // The .git folder is left out while the .hidden dotfile is kept, and both links appear under
    // their name plus the link suffix.
    EXPECT_EQ(names("a.marc", compress ? 5 : 1),
              (std::set<std::string>{"./pkg/bin/prog", "./pkg/etc/empty", "./pkg/etc/deep/er/conf",
                                     "./pkg/.hidden", "./pkg/link::symlink::",
                                     "./pkg/etc/dangling::symlink::"}));
    // Clearing out makes each pass extract into a fresh tree, so the second pass meets no files
    // from the first.
    fs::remove_all("out");
    // Strip 1 drops the leading ./ of every name, and the missing folders out and out/x are
    // created on the way.
    ASSERT_EQ(radiv_extract_archive("a.marc", compress, "out/x", 0, 1, nullptr, err, sizeof err), 1) << err;
    EXPECT_EQ(read_file("out/x/pkg/bin/prog"), big);
    EXPECT_EQ(read_file("out/x/pkg/etc/deep/er/conf"), "k=v\r\n");
    EXPECT_TRUE(fs::is_regular_file("out/x/pkg/etc/empty"));
    EXPECT_EQ(fs::file_size("out/x/pkg/etc/empty"), 0u);
    EXPECT_EQ(read_file("out/x/pkg/.hidden"), "dotfile");
    EXPECT_EQ(fs::read_symlink("out/x/pkg/link"), "bin/prog");
    // The dangling absolute target is stored and restored as text, never resolved.
    EXPECT_EQ(fs::read_symlink("out/x/pkg/etc/dangling"), "/nonexistent/abs");
    EXPECT_FALSE(exists_nofollow("out/x/pkg/.git"));
  }
}

TEST_F(RadivRoundTrip, StripModes) {
  const std::string body = payload({{"./bin/prog", "P"}, {"plain", "Q"}});
  write_file("s.marc", compressed_archive(body, body.size()));
  // Strip 1 removes ./ so ./bin/prog lands at t1/bin/prog; strip 2 also drops bin, giving t2/prog,
  // while plain has no folder to drop and stays; strip 0 keeps ./bin/prog, which resolves to
  // t0/bin/prog.
  struct Case { int strip; const char *prog; const char *plain; } cases[] = {
      {1, "t1/bin/prog", "t1/plain"}, {2, "t2/prog", "t2/plain"}, {0, "t0/bin/prog", "t0/plain"},
  };
  for (const auto &c : cases) {
    std::string target = "t";
    target += std::to_string(c.strip);
    ASSERT_EQ(radiv_extract_archive("s.marc", 1, target.c_str(), 0, c.strip, nullptr, err, sizeof err), 1) << err;
    EXPECT_EQ(read_file(c.prog), "P") << c.strip;
    EXPECT_EQ(read_file(c.plain), "Q") << c.strip;
  }
}

TEST_F(RadivRoundTrip, ExtractionStatusSequence) {
  const std::string body = payload({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
  write_file("four.marc", compressed_archive(body, body.size()));
  ASSERT_EQ(radiv_extract_archive("four.marc", 1, "t", 0, 1, StatusLog::record, err, sizeof err), 1);
  // The per-file percents match 50 + i * 50 / 4 in integer arithmetic: 50, 62, 75 and 87 for the
  // four files.
  std::vector<std::pair<std::string, int>> want = {
      {"Opening archive", 0},       {"Extracting archive", 10},    {"Uncompressing archive", 25},
      {"Decompressing archive", 25}, {"Preparing files", 50},       {"Extracting file 0 of 4: a", 50},
      {"Extracting file 1 of 4: b", 62}, {"Extracting file 2 of 4: c", 75}, {"Extracting file 3 of 4: d", 87}};
  auto calls = StatusLog::calls;
  // The decompression may report more than once; fold the repeats.
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  EXPECT_EQ(calls, want);
}

TEST_F(RadivRoundTrip, CreateStatusAndVerboseOutput) {
  write_file("one", "1");
  write_file("d/two", "2");
  testing::internal::CaptureStdout();
  std::vector<char *> list = {const_cast<char *>("one"), const_cast<char *>("d"), nullptr};
  ASSERT_EQ(radiv_create_archive("c.marc", 1, list.data(), 1, StatusLog::record, err, sizeof err), 1);
  // Verbose output names every stored file, including d/two, which was found by walking d.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\nd/two\n");
  EXPECT_EQ(StatusLog::calls, (std::vector<std::pair<std::string, int>>{
                                  {"Creating archive: c.marc", 0}, {"Adding file: one", 0}}));
}

TEST_F(RadivRoundTrip, EmptyArchiveExtractsNothingWithoutMessage) {
  char *none_list[] = {const_cast<char *>("emptydir"), nullptr};
  fs::create_directory("emptydir");
  ASSERT_EQ(radiv_create_archive("e.marc", 1, none_list, 0, nullptr, err, sizeof err), 1) << err;
  // The sentinel in err shows that the empty extraction returns 0 without writing any message.
  std::strcpy(err, "untouched");
  EXPECT_EQ(radiv_extract_archive("e.marc", 1, "t", 0, 1, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "untouched");
}

TEST_F(RadivRoundTrip, ExistingLinkOrFileInTheWay) {
  const std::string body = payload({{"./f", "data"}, {"./l::symlink::", "f"}});
  write_file("w.marc", compressed_archive(body, body.size()));
  fs::create_directory("t");
  write_file("victim", "keep");
  // t/f is a link pointing out of the target at victim.
  ASSERT_EQ(::symlink("../victim", "t/f"), 0);
  EXPECT_EQ(radiv_extract_archive("w.marc", 1, "t", 0, 1, nullptr, err, sizeof err), 0);
  // The extraction won't write through the link; it stops with the loop error and leaves victim as
  // it was.
  EXPECT_STREQ(err, "cannot create file: 't/f': Too many levels of symbolic links");
  EXPECT_EQ(read_file("victim"), "keep");
  fs::remove("t/f");
  write_file("t/l", "in the way");
  EXPECT_EQ(radiv_extract_archive("w.marc", 1, "t", 0, 1, nullptr, err, sizeof err), 0);
  // A regular file at t/l blocks the link with EEXIST, while f, listed first, was still written.
  EXPECT_STREQ(err, "cannot create symlink from 't/l' to 'f': File exists");
  EXPECT_EQ(read_file("t/f"), "data");
}

TEST_F(RadivRoundTrip, ExistingFileKeepsItsModeAndGetsNewContent) {
  const std::string body = payload({{"./f", "new"}});
  write_file("m.marc", compressed_archive(body, body.size()));
  // The old content is longer than the new, so the check also shows that the file is truncated.
  write_file("t/f", "old content", 0600);
  ASSERT_EQ(radiv_extract_archive("m.marc", 1, "t", 0, 1, nullptr, err, sizeof err), 1) << err;
  EXPECT_EQ(read_file("t/f"), "new");
  // The file was made 0600, and the extraction leaves that mode as it was.
  EXPECT_EQ(fs::status("t/f").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A package's configuration file may hold secrets: nothing unpacked is open
// to others before the installation gives it its own mode.
TEST_F(RadivRoundTrip, UnpackedFilesAndFoldersArePrivate) {
  const std::string body = payload({{"./etc/app.conf", "password=TopSecret"}, {"./top", "t"}});
  write_file("p.marc", compressed_archive(body, body.size()));
  ASSERT_EQ(radiv_extract_archive("p.marc", 1, "made/here", 0, 1, nullptr, err, sizeof err), 1) << err;
  // made did not exist before, and every folder created on the way must be 0700 and every file
  // 0600.
  for (const char *path : {"made", "made/here", "made/here/etc", "made/here/etc/app.conf", "made/here/top"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(path, &st), 0) << path;
    // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison.
    EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path;
  }
}

// A full disk, stood in for by the file-size limit: the failure is reported,
// never success.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered, so the destructor can raise it back to the saved value.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // The limit is lifted before the old handler returns, so no write meets the limit once SIGXFSZ
    // may be fatal again.
    std::signal(SIGXFSZ, old_handler_);
  }
 private:
  rlimit saved_{};
  void (*old_handler_)(int);
};

TEST_F(RadivRoundTrip, WriteFailuresAreReported) {
  // 2 << 20 is 2 MiB of xorshift output, which bzip2 can't shrink below the 64 KiB limit, so the
  // compressed write fails as well as the plain one.
  std::string noise(2 << 20, '\0');
  uint64_t x = 88172645463325252ull;
  for (auto &c : noise) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x >> 32);
  }
  write_file("big", noise);
  for (int compress : {1, 0}) {
    SCOPED_TRACE(compress);
    int ok;
    {
      // The inner scope lifts the limit before the checks and before good.marc is written.
      FileSizeLimit limit(64 * 1024);
      ok = create("full.marc", {"big"}, compress);
    }
    EXPECT_EQ(ok, 0);
    EXPECT_STREQ(err, "cannot write: File too large");
  }
  ASSERT_EQ(create("good.marc", {"big"}), 1) << err;
  FileSizeLimit limit(64 * 1024);
  // Strip 0 keeps the stored name big, so the file goes to t/big and hits the limit there.
  EXPECT_EQ(radiv_extract_archive("good.marc", 1, "t", 0, 0, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "cannot write file: 't/big': File too large");
}

TEST_F(RadivRoundTrip, FilesOf4GiBAreRefused) {
  {
    std::ofstream f("huge");
  }
  // 4ll << 30 is 4294967296 bytes, one past what the four-byte length field holds; truncate makes
  // the file sparse, and the test is skipped where that fails.
  if (::truncate("huge", 4ll << 30) != 0) GTEST_SKIP() << "no sparse files here";
  char e2[256] = "";
  radiv_t *r = radiv_new("h.marc", 6, e2, sizeof e2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(radiv_add_file(r, "huge", e2, sizeof e2), 0);
  EXPECT_STREQ(e2, "cannot add file 'huge': File too large");
  radiv_close(r, nullptr, 0);
}

TEST_F(RadivRoundTrip, LinkTargetsLongerThanTheFormatHoldsAreRefused) {
  // A 1025-byte target is refused both by the writer and by extraction from a hand-built archive
  // carrying the same target.
  const std::string target(1025, 'x');
  ASSERT_EQ(::symlink(target.c_str(), "longlink"), 0);
  EXPECT_EQ(create("l.marc", {"longlink"}), 0);
  EXPECT_STREQ(err, "cannot readlink file 'longlink': File name too long");
  const std::string body = payload({{"l::symlink::", target}});
  write_file("l2.marc", compressed_archive(body, body.size()));
  EXPECT_EQ(radiv_extract_archive("l2.marc", 1, "t", 0, 1, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "symlink 't/l' destination too long");
}

}  // namespace
