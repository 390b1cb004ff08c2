// Extraction reads the archive step by step: broken archives fail before
// anything is written, payloads beyond the in-memory spool extract the same,
// and memory stays bounded whatever the archive's size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "radiv_test_util.h"

using namespace radiv_test;
namespace fs = std::filesystem;

namespace {

class RadivStreaming : public TempDirTest {
 protected:
  int extract(const std::string &archive, int compressed) {
    return radiv_extract_archive(archive.c_str(), compressed, path("target").c_str(), 0, 1, nullptr, err,
                                 sizeof err);
  }
  char err[512] = "";
};

// The same broken payloads the reader refuses, through extraction, plain and
// compressed: the reader's message, and no target made.
TEST_F(RadivStreaming, BrokenPayloadsFailBeforeAnythingIsWritten) {
  const std::string good = payload({{"./a", "hello"}, {"./b", "world"}});
  const std::string cases[] = {
      good.substr(0, good.size() - 1),                   // data runs past the end
      good.substr(0, 14),                                // second name without NUL
      good.substr(0, 13) + std::string("./b\0\0\0", 6),  // length field cut short
      std::string("./a\0\xff\xff\xff\xff", 8) + "abc",   // length far too big
  };
  for (const auto &body : cases) {
    SCOPED_TRACE(testing::PrintToString(body));
    write_file(path("c.marc"), compressed_archive(body, body.size()));
    EXPECT_EQ(extract(path("c.marc"), 1), 0);
    EXPECT_EQ(std::string(err), "corrupt archive: '" + path("c.marc") + "'");
    write_file(path("u.marc"), body);
    EXPECT_EQ(extract(path("u.marc"), 0), 0);
    EXPECT_EQ(std::string(err), "corrupt archive: '" + path("u.marc") + "'");
    EXPECT_FALSE(exists_nofollow(path("target")));
  }
}

TEST_F(RadivStreaming, DamagedStreamsFailBeforeAnythingIsWritten) {
  const std::string body = payload({{"./a", std::string(5000, 'q')}});
  const std::string whole = compressed_archive(body, body.size());
  std::string damaged = whole;
  damaged[whole.size() / 2] ^= 0x55;
  std::string lying = whole;
  lying.replace(16, 32, std::string("10") + std::string(30, '\0'));  // body beyond number + 100
  const std::string cases[] = {whole.substr(0, whole.size() - 5), whole.substr(0, 60),
                               whole.substr(0, 48), whole.substr(0, 20), damaged, lying};
  for (const auto &bytes : cases) {
    write_file(path("t.marc"), bytes);
    EXPECT_EQ(extract(path("t.marc"), 1), 0) << bytes.size();
    EXPECT_STREQ(err, "uncompression failed");
    EXPECT_FALSE(exists_nofollow(path("target")));
  }
}

// A payload larger than the in-memory spool goes through the scratch file:
// the files and the status sequence are the same.
TEST_F(RadivStreaming, LargePayloadExtractsThroughTheScratchFile) {
  std::string big(40u << 20, 'z');
  for (std::size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>(i);
  const std::string body = payload({{"./small", "s"}, {"./d/big", big}, {"./l::symlink::", "small"}, {"./last", "L"}});
  write_file(path("big.marc"), compressed_archive(body, body.size()));
  StatusLog::calls.clear();
  ASSERT_EQ(radiv_extract_archive(path("big.marc").c_str(), 1, path("target").c_str(), 0, 1, StatusLog::record,
                                  err, sizeof err),
            1)
      << err;
  EXPECT_EQ(read_file(path("target/small")), "s");
  EXPECT_TRUE(read_file(path("target/d/big")) == big);
  EXPECT_EQ(fs::read_symlink(path("target/l")), "small");
  EXPECT_EQ(read_file(path("target/last")), "L");
  auto calls = StatusLog::calls;
  const auto decompressing = std::count(calls.begin(), calls.end(), std::pair<std::string, int>{"Decompressing archive", 25});
  EXPECT_GE(decompressing, 40);  // about once per 900k block of output
  EXPECT_LE(decompressing, 60);
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  const std::vector<std::pair<std::string, int>> want = {
      {"Opening archive", 0},       {"Extracting archive", 10},        {"Uncompressing archive", 25},
      {"Decompressing archive", 25}, {"Preparing files", 50},           {"Extracting file 0 of 4: ./small", 50},
      {"Extracting file 1 of 4: ./d/big", 62}, {"Extracting file 2 of 4: ./l::symlink::", 75},
      {"Extracting file 3 of 4: ./last", 87}};
  EXPECT_EQ(calls, want);
}

// Peak memory does not grow with the archive: a child extracts a 160 MiB
// payload and its peak resident size stays far below it.
TEST_F(RadivStreaming, PeakMemoryStaysBounded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory hides the extraction's";
#endif
  std::string chunk(1u << 20, 'm');
  for (std::size_t i = 0; i < chunk.size(); i += 511) chunk[i] = static_cast<char>(i * 7);
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 160; ++i) entries.emplace_back("./p/f" + std::to_string(i), chunk);
  const std::string body = payload(entries);
  write_file(path("m.marc"), compressed_archive(body, body.size()));
  std::string().swap(chunk);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    char e[256] = "";
    const int ok = radiv_extract_archive(path("m.marc").c_str(), 1, path("target").c_str(), 0, 1, nullptr, e,
                                         sizeof e);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // The child starts with the parent's resident pages; the extraction may
    // add its spool, decompressor and buffers, never the payload.
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    ::_exit(ok == 1 && grown_kib < (64l << 10) ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(fs::file_size(path("target/p/f159")), 1u << 20);
}

}  // namespace
