// The progress-reporting bzip2 entry points, and libbz2's own ones beside
// them in the same program.
#include <bzlib.h>
#include <dlfcn.h>

#include "radiv_test_util.h"

using namespace radiv_test;

namespace {

// A linear congruential sequence from a fixed seed, so every run gets the same data; each byte is
// one of 16 letters from 'a' on, which keeps it compressible.
std::string sample(std::size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (auto &c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>('a' + (x >> 16) % 16);
  }
  return s;
}

TEST(BzProgress, ReportsBeforeOutputAndPerBlock) {
  // 4 MiB of output crosses about 900k four times (900k, 1.8M, 2.7M, 3.6M), so with the report on
  // entry at least 5 calls are expected.
  const std::string data = sample(4 << 20);
  std::string packed = bzip2(data);
  std::string out(data.size(), '\0');
  unsigned len = static_cast<unsigned>(out.size());
  StatusLog::calls.clear();
  ASSERT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, packed.data(),
                                       static_cast<unsigned>(packed.size()), 0, 0,
                                       StatusLog::record, 25),
            BZ_OK);
  EXPECT_EQ(len, data.size());
  EXPECT_EQ(out, data);
  // One report on entry and one per further ~900k of output.
  EXPECT_GE(StatusLog::calls.size(), 5u);
  // The text and the value 25 passed in come back unchanged in every report.
  for (const auto &c : StatusLog::calls) EXPECT_EQ(c, (std::pair<std::string, int>{"Decompressing archive", 25}));
}

TEST(BzProgress, StepReportsOnEntryAndKeepsLibraryResults) {
  const std::string data = sample(100000);
  std::string packed = bzip2(data);
  bz_stream strm{};
  ASSERT_EQ(BZ2_bzDecompressInit(&strm, 0, 0), BZ_OK);
  std::string out(data.size(), '\0');
  strm.next_in = packed.data();
  strm.avail_in = 10;  // too little to finish: BZ_OK, asks for more
  strm.next_out = out.data();
  strm.avail_out = static_cast<unsigned>(out.size());
  StatusLog::calls.clear();
  // Even a call that only asks for more input reports once on entry.
  EXPECT_EQ(BZ2_bzDecompress(&strm, StatusLog::record, 7), BZ_OK);
  EXPECT_EQ(StatusLog::calls.size(), 1u);
  // next_in was already advanced by the library, so only avail_in is set to the remaining bytes.
  strm.avail_in = static_cast<unsigned>(packed.size() - 10);
  EXPECT_EQ(BZ2_bzDecompress(&strm, nullptr, 7), BZ_STREAM_END);
  EXPECT_EQ(StatusLog::calls.size(), 1u) << "no function, no report";
  EXPECT_EQ(out, data);
  BZ2_bzDecompressEnd(&strm);
}

TEST(BzProgress, BuffToBuffResults) {
  const std::string data = sample(50000);
  std::string packed = bzip2(data);
  std::string out(data.size(), '\0');
  unsigned len = static_cast<unsigned>(out.size());
  // Null output, null length and null input are each rejected before decompressing.
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(nullptr, &len, packed.data(), 5, 0, 0, nullptr, 0), BZ_PARAM_ERROR);
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), nullptr, packed.data(), 5, 0, 0, nullptr, 0), BZ_PARAM_ERROR);
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, nullptr, 5, 0, 0, nullptr, 0), BZ_PARAM_ERROR);
  // small must be 0 or 1 and verbosity at most 4, so 2 and 5 are rejected.
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, packed.data(), 5, 2, 0, nullptr, 0), BZ_PARAM_ERROR);
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, packed.data(), 5, 0, 5, nullptr, 0), BZ_PARAM_ERROR);
  // One byte short of the data gives BZ_OUTBUFF_FULL.
  len = static_cast<unsigned>(data.size() - 1);
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, packed.data(), static_cast<unsigned>(packed.size()),
                                       0, 0, StatusLog::record, 25),
            BZ_OUTBUFF_FULL);
  out.resize(data.size() + 100);
  len = static_cast<unsigned>(out.size());
  // Dropping the last 4 bytes of the stream gives BZ_UNEXPECTED_EOF.
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, packed.data(), static_cast<unsigned>(packed.size() - 4),
                                       0, 0, StatusLog::record, 25),
            BZ_UNEXPECTED_EOF);
  char junk[] = "not a bzip2 stream";
  // Text without the bzip2 header fails on its magic bytes, here in small mode.
  EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, junk, sizeof junk, 1, 0, nullptr, 0), BZ_DATA_ERROR_MAGIC);
}

// libbz2 calls its own BZ2_bzDecompress through the dynamic symbol table; the
// program's version must not be what it finds.
TEST(BzProgress, LibraryEntryPointsStillWork) {
  // RTLD_NOLOAD gives a handle only if libbz2 is already loaded; equal addresses show the default
  // lookup finds the library's own definition.
  void *self = dlsym(RTLD_DEFAULT, "BZ2_bzDecompress");
  void *lib = dlopen("libbz2.so.1.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(self, dlsym(lib, "BZ2_bzDecompress"));
  dlclose(lib);

  const std::string data = sample(2 << 20);
  std::string packed = bzip2(data);
  std::string out(data.size(), '\0');
  unsigned len = static_cast<unsigned>(out.size());
  // The six-argument form from bzlib.h, with no progress function.
  ASSERT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, packed.data(),
                                       static_cast<unsigned>(packed.size()), 0, 0),
            BZ_OK);
  EXPECT_EQ(out, data);

  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fwrite(packed.data(), 1, packed.size(), f);
  rewind(f);
  int bzerr = 0;
  // Reading through BZFILE runs the library's internal decompression path.
  BZFILE *b = BZ2_bzReadOpen(&bzerr, f, 0, 0, nullptr, 0);
  std::string read_back(data.size() + 10, '\0');
  const int n = BZ2_bzRead(&bzerr, b, read_back.data(), static_cast<int>(read_back.size()));
  EXPECT_EQ(bzerr, BZ_STREAM_END);
  // n is negative on an error, so it is clamped before the resize.
  read_back.resize(n > 0 ? n : 0);
  EXPECT_EQ(read_back, data);
  BZ2_bzReadClose(&bzerr, b);
  fclose(f);
}

}  // namespace
