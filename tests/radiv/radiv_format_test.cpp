// The archive format pinned byte by byte: what the writer produces and what
// the reader accepts from hand-built archives.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "radiv_test_util.h"

using namespace radiv_test;

namespace {

// Pins the archive layout by comparing written bytes and by opening hand-built archives. A
// compressed archive is a 48-byte header of zero bytes. The only exception is a decimal payload
// length starting at offset 16, and a bzip2 stream of the payload follows the header. The payload
// is a run of entries, each a NUL-terminated name, a four-byte big-endian length and that many
// data bytes. The fixture makes the test folder current so names such as out.marc and ./a resolve
// there, and each writer check calls radiv_new, radiv_add_file and radiv_close in that order.
class RadivFormat : public TempDirTest {
 protected:
  // The base SetUp runs first because it creates dir_, which the directory change needs.
  void SetUp() override {
    TempDirTest::SetUp();
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // The old directory comes back before the base TearDown deletes dir_, so the process is never
  // left inside a removed folder.
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    TempDirTest::TearDown();
  }
  // Writes an archive of `paths` through the handle functions.
  std::string write_archive(int mode, const std::vector<std::string> &paths) {
    char err[256] = "";
    // Mode 6 writes the compressed form with its header and mode 2 the plain payload, as the tests
    // below check.
    radiv_t *r = radiv_new("out.marc", mode, err, sizeof err);
    EXPECT_NE(r, nullptr) << err;
    for (const auto &p : paths) EXPECT_EQ(radiv_add_file(r, p.c_str(), err, sizeof err), 1) << err;
    EXPECT_EQ(radiv_close(r, err, sizeof err), 1) << err;
    // The relative name works because SetUp made the test folder current.
    return read_file("out.marc");
  }
  std::filesystem::path old_cwd_;
};

TEST_F(RadivFormat, CompressedFileHasHeaderAndBigEndianLength) {
  write_file("a", "xyz");
  const std::string bytes = write_archive(6, {"./a"});
  ASSERT_GT(bytes.size(), 48u);
  EXPECT_EQ(bytes.substr(0, 16), std::string(16, '\0'));
  // The payload for ./a holding xyz has 4 name bytes with NUL, the length 00 00 00 03 and 3 data
  // bytes, 11 in all, written as the digits 11 followed by 30 NULs.
  EXPECT_EQ(bytes.substr(16, 32), std::string("11") + std::string(30, '\0'));
  EXPECT_EQ(bytes.substr(48, 4), "BZh9");
  EXPECT_EQ(bunzip2(bytes.substr(48)), std::string("./a\0\0\0\0\3xyz", 11));
}

TEST_F(RadivFormat, SymlinkStoredWithSuffixAndCountedInHeader) {
  ASSERT_EQ(::symlink("12345", "lnk"), 0);
  const std::string bytes = write_archive(6, {"lnk"});
  // c_str stops at the first NUL of the number field: lnk::symlink:: plus NUL is 15 bytes, the
  // length 4 and the target 12345 another 5, so 24.
  EXPECT_EQ(std::string(bytes.c_str() + 16), "24");
  EXPECT_EQ(bunzip2(bytes.substr(48)), payload({{"lnk::symlink::", "12345"}}));
}

TEST_F(RadivFormat, UncompressedHasNoHeaderAndLeadingSlashesGo) {
  write_file("f", "");
  const std::string abs = dir_ + "/f";
  // All three leading slashes go, so the stored name is the absolute path without its first slash,
  // and an empty file still gets its four zero length bytes.
  const std::string bytes = write_archive(2, {"///" + abs});
  EXPECT_EQ(bytes, payload({{abs.substr(1), ""}}));
}

TEST_F(RadivFormat, ReaderIndexesHandBuiltArchive) {
  const std::string body = payload({{"./bin/prog", "#!/bin/sh\n"}, {"./l::symlink::", "prog"}, {"e", ""}});
  write_file("hand.marc", compressed_archive(body, body.size()));
  char err[256] = "";
  radiv_t *r = radiv_open("hand.marc", 5, nullptr, err, sizeof err);
  ASSERT_NE(r, nullptr) << err;
  ASSERT_EQ(radiv_get_num_files(r), 3);
  EXPECT_STREQ(radiv_get_filename(r, 0), "./bin/prog");
  EXPECT_EQ(radiv_get_len(r, 0), 10u);
  EXPECT_STREQ(radiv_get_filename(r, 1), "./l::symlink::");
  EXPECT_EQ(radiv_get_len(r, 1), 4u);
  // A link entry's data is its target text, read here straight from the handle's file table.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r->files[1].data), 4), "prog");
  EXPECT_EQ(radiv_get_len(r, 2), 0u);
  // Index 3 equals the count and -1 is negative; both are out of range and give null, and the
  // length for index 3 is 0.
  EXPECT_EQ(radiv_get_filename(r, 3), nullptr);
  EXPECT_EQ(radiv_get_filename(r, -1), nullptr);
  EXPECT_EQ(radiv_get_len(r, 3), 0u);
  EXPECT_EQ(r->pending_writes, 0);
  EXPECT_EQ(radiv_close(r, err, sizeof err), 1);
  // A null handle gives -1 for the count, which tells it apart from an empty archive's 0.
  EXPECT_EQ(radiv_get_num_files(nullptr), -1);
  EXPECT_EQ(radiv_get_filename(nullptr, 0), nullptr);
}

TEST_F(RadivFormat, BodyBeyondHeaderNumberPlus100Fails) {
  const std::string body = payload({{"a", std::string(200, 'x')}});
  char err[256] = "";
  // The body is 2 + 4 + 200 = 206 bytes and the header says 106, the largest shortfall of 100 the
  // reader accepts.
  write_file("ok.marc", compressed_archive(body, body.size() - 100));
  radiv_t *r = radiv_open("ok.marc", 5, nullptr, err, sizeof err);
  ASSERT_NE(r, nullptr) << err;  // within the 100 spare bytes
  // payload_len reports the bytes really decompressed, not the number in the header.
  EXPECT_EQ(r->payload_len, body.size());
  radiv_close(r, nullptr, 0);
  // One byte more past the declared size makes the open fail.
  write_file("big.marc", compressed_archive(body, body.size() - 101));
  EXPECT_EQ(radiv_open("big.marc", 5, nullptr, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "uncompression failed");
}

TEST_F(RadivFormat, OneBytePayloadCountsAsEmpty) {
  // A single byte can't hold a name terminator and a four-byte length, and the reader counts it as
  // an archive with no files rather than as corrupt.
  write_file("one.marc", compressed_archive("x", 1));
  char err[256] = "";
  radiv_t *r = radiv_open("one.marc", 5, nullptr, err, sizeof err);
  ASSERT_NE(r, nullptr) << err;
  EXPECT_EQ(radiv_get_num_files(r), 0);
  radiv_close(r, nullptr, 0);
}

TEST(RadivCombinePaths, JoinsWithOneSlash) {
  struct Case { const char *dir, *name, *out; } cases[] = {
      {"d", "n", "d/n"}, {"d/", "n", "d/n"}, {"d", "/n", "d/n"}, {"d/", "/n", "d/n"},
      {"", "n", "n"},   {nullptr, "n", "n"}, {"d", "", "d"},     {"d", nullptr, "d"},
      {nullptr, nullptr, ""}, {"/", "/etc", "/etc"},
  };
  for (const auto &c : cases) {
    char out[64] = "junk";
    radiv_combine_paths(c.dir, c.name, out, sizeof out);
    EXPECT_STREQ(out, c.out) << (c.dir ? c.dir : "(null)") << " + " << (c.name ? c.name : "(null)");
  }
  // dir/name needs 9 bytes with its NUL, more than the 5 here, so the output is emptied instead of
  // cut short.
  char small[5] = "junk";
  radiv_combine_paths("dir", "name", small, sizeof small);
  EXPECT_STREQ(small, "") << "a path that does not fit is not cut";
  radiv_combine_paths("dir", "name", nullptr, 10);  // no buffer: nothing happens
}

TEST_F(RadivFormat, ArgumentErrors) {
  char err[256] = "";
  struct Case { const char *path; int mode; const char *msg; } cases[] = {
      {nullptr, 6, "invalid filename"}, {"", 6, "invalid filename"},
      {"x", -1, "invalid mode"},       {"x", 5, "cannot create file in readonly mode"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(radiv_new(c.path, c.mode, err, sizeof err), nullptr);
    EXPECT_STREQ(err, c.msg);
  }
  EXPECT_EQ(radiv_open("x", 4, nullptr, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "invalid mode");
  EXPECT_EQ(radiv_open("missing", 1, nullptr, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "cannot open file: 'missing': No such file or directory");
  EXPECT_EQ(radiv_add_file(nullptr, "a", err, sizeof err), 0);
  EXPECT_STREQ(err, "invalid march");
  EXPECT_EQ(radiv_close(nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "invalid march");
  radiv_t *r = radiv_new("w.marc", 6, err, sizeof err);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(radiv_add_file(r, "nope", err, sizeof err), 0);
  EXPECT_STREQ(err, "cannot stat file 'nope': No such file or directory");
  // The failed add leaves the handle usable, and closing it still succeeds.
  EXPECT_EQ(radiv_close(r, err, sizeof err), 1);
  unsigned char *out = nullptr;
  uint32_t len = 0;
  EXPECT_EQ(radiv_uncompress(nullptr, 5, &out, &len, err, sizeof err, nullptr, 25), 0);
  EXPECT_STREQ(err, "no data to uncompress");
  const unsigned char shortbody[10] = {};
  // Ten zero bytes hold no valid bzip2 stream.
  EXPECT_EQ(radiv_uncompress(shortbody, sizeof shortbody, &out, &len, err, sizeof err, nullptr, 25), 0);
  EXPECT_STREQ(err, "uncompression failed");
  EXPECT_EQ(radiv_create_archive("", 1, nullptr, 0, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "empty archive name");
  char *none[] = {nullptr};
  EXPECT_EQ(radiv_create_archive("a.marc", 1, none, 0, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "no files");
  EXPECT_EQ(radiv_extract_archive(nullptr, 1, ".", 0, 1, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "empty archive name");
}

TEST_F(RadivFormat, HandleHoldsTheArchiveLocked) {
  char err[256] = "";
  radiv_t *r = radiv_new("locked.marc", 6, err, sizeof err);
  ASSERT_NE(r, nullptr);
  // The first handle still holds the lock, and the second attempt fails at once with the EAGAIN
  // text instead of waiting.
  EXPECT_EQ(radiv_new("locked.marc", 6, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "cannot open file: 'locked.marc': Resource temporarily unavailable");
  radiv_close(r, nullptr, 0);
}

}  // namespace
