// Hostile and broken archives: refused with a clear message, nothing written
// outside the target, no over-read and no huge allocation.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "radiv_test_util.h"

using namespace radiv_test;
namespace fs = std::filesystem;

namespace {

// Each run writes its archive into the test folder and unpacks into target beside it, so an escape
// shows up as a file next to target; err is large enough for messages quoting the long temporary
// paths.
class RadivHostile : public TempDirTest {
 protected:
  // Extracts a compressed archive of `body` into <dir>/target with strip 1.
  int extract(const std::string &body, int strip = 1) {
    // Declaring the exact body size keeps the size checks out of the way, so only the entry names
    // decide the outcome.
    write_file(path("h.marc"), compressed_archive(body, body.size()));
    return radiv_extract_archive(path("h.marc").c_str(), 1, path("target").c_str(), 0, strip,
                                 nullptr, err, sizeof err);
  }
  char err[512] = "";
};

TEST_F(RadivHostile, UnsafeNamesAreRefused) {
  // With strip 1 the leading ./ goes first, so ./../escape still begins with ..; the other cases
  // are a .. in the middle, an absolute name, a link named .., an empty name and a name that is
  // only the link suffix.
  struct Case { std::string name; int strip; } cases[] = {
      {"./../escape", 1}, {"../escape", 0}, {"./a/../../escape", 1}, {"/abs/escape", 0},
      {"./..::symlink::", 1}, {"", 0}, {"::symlink::", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extract(payload({{c.name, "x"}}), c.strip), 0);
    // The message quotes the name as stored, before any stripping.
    EXPECT_EQ(std::string(err), "unsafe path in archive: '" + c.name + "'");
    EXPECT_FALSE(exists_nofollow(path("escape")));
  }
}

TEST_F(RadivHostile, LinkToOutsideFolderThenFileBelowIt) {
  fs::create_directory(path("outside"));
  const std::string body = payload({{"./evil::symlink::", path("outside")}, {"./evil/pwned", "owned"}});
  EXPECT_EQ(extract(body), 0);
  // The link itself is written, but making the folder for evil/pwned through it fails with Not a
  // directory, so nothing lands in outside.
  EXPECT_EQ(std::string(err), "cannot create path: '" + path("target/evil") + "': Not a directory");
  EXPECT_FALSE(exists_nofollow(path("outside/pwned")));
  EXPECT_EQ(fs::read_symlink(path("target/evil")), path("outside"));
}

TEST_F(RadivHostile, RelativeLinkUpThenFileThroughIt) {
  write_file(path("victim"), "keep");
  const std::string body = payload({{"./up::symlink::", ".."}, {"./up/victim", "overwritten"},
                                    {"./v::symlink::", "../victim"}, {"./v", "overwritten"}});
  // One link reaches the test folder and the other points at victim; a write through either would
  // change victim, which must keep its content.
  EXPECT_EQ(extract(body), 0);
  EXPECT_EQ(read_file(path("victim")), "keep");
  fs::remove(path("target/up"));
  EXPECT_EQ(extract(payload({{"./v::symlink::", "../victim"}, {"./v", "overwritten"}})), 0);
  // With up gone the run reaches v, and writing the file over the link it just extracted fails
  // with the loop error instead of following it.
  EXPECT_EQ(std::string(err), "cannot create file: '" + path("target/v") + "': Too many levels of symbolic links");
  EXPECT_EQ(read_file(path("victim")), "keep");
}

TEST_F(RadivHostile, TruncatedOrCorruptPayloadIsAnError) {
  const std::string good = payload({{"a", "hello"}, {"b", "world"}});
  // On good the first entry is 2 + 4 + 5 = 11 bytes; 12 bytes add a b with no NUL, and 11 bytes
  // plus b, NUL and two zero bytes leave the length two bytes short.
  const std::string cases[] = {
      good.substr(0, good.size() - 1),                 // data runs past the end
      good.substr(0, 12),                              // second name without NUL
      good.substr(0, 11) + std::string("b\0\0\0", 4),  // length field cut short
      std::string("a\0\xff\xff\xff\xff", 6) + "abc",     // length far too big
  };
  for (const auto &body : cases) {
    SCOPED_TRACE(testing::PrintToString(body));
    write_file(path("c.marc"), compressed_archive(body, body.size()));
    // Mode 5 reads the compressed copy and mode 1 the same body written plain, and both must
    // report the same corruption.
    EXPECT_EQ(radiv_open(path("c.marc").c_str(), 5, nullptr, err, sizeof err), nullptr);
    EXPECT_EQ(std::string(err), "corrupt archive: '" + path("c.marc") + "'");
    write_file(path("u.marc"), body);
    EXPECT_EQ(radiv_open(path("u.marc").c_str(), 1, nullptr, err, sizeof err), nullptr);
    EXPECT_EQ(std::string(err), "corrupt archive: '" + path("u.marc") + "'");
  }
  EXPECT_FALSE(exists_nofollow(path("target")));
}

TEST_F(RadivHostile, TruncatedOrDamagedStreamFails) {
  const std::string body = payload({{"a", std::string(5000, 'q')}});
  const std::string whole = compressed_archive(body, body.size());
  std::string damaged = whole;
  damaged[whole.size() / 2] ^= 0x55;
  // The cases are a stream cut 5 bytes short, the header plus 12 stream bytes, the bare header,
  // half a header, and one flipped byte in the middle of the stream.
  const std::string cases[] = {whole.substr(0, whole.size() - 5), whole.substr(0, 60),
                               whole.substr(0, 48), whole.substr(0, 20), damaged};
  for (const auto &bytes : cases) {
    write_file(path("t.marc"), bytes);
    EXPECT_EQ(radiv_open(path("t.marc").c_str(), 5, nullptr, err, sizeof err), nullptr) << bytes.size();
    EXPECT_STREQ(err, "uncompression failed");
  }
}

TEST_F(RadivHostile, HeaderNumbersOutOfRange) {
  const std::string body = payload({{"a", "x"}});
  std::string bytes = compressed_archive(body, body.size());
  // Thirty-two digits fill the number field with no terminator and give a value above 32 bits.
  bytes.replace(16, 32, "99999999999999999999999999999999");  // no NUL, beyond 32 bits
  write_file(path("n.marc"), bytes);
  EXPECT_EQ(radiv_open(path("n.marc").c_str(), 5, nullptr, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "uncompression failed");
}

// The header may claim up to 4 GiB; the payload grows with what the body
// really holds, so a lying header costs no memory.
TEST_F(RadivHostile, HeaderClaimingMoreThanIsThere) {
  const std::string body = payload({{"a", "x"}});
  // 4294967000 lies 296 below 2^32, just inside the 32-bit range the header takes.
  write_file(path("m.marc"), compressed_archive(body, 4294967000ull));
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kLimitMemory = false;  // the sanitizer's shadow does not fit a limit
#else
  constexpr bool kLimitMemory = true;
#endif
  // A child runs the open so that the address-space limit and any crash stay out of the test
  // process.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (kLimitMemory) {
      // 256u << 20 is 256 MiB; allocating the declared size up front would exceed it and make the
      // child exit 1.
      rlimit lim{256u << 20, 256u << 20};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    char e[256] = "";
    radiv_t *r = radiv_open(path("m.marc").c_str(), 5, nullptr, e, sizeof e);
    // Success means one file and a payload_len equal to the body's real size, whatever the header
    // claimed.
    const bool ok = r && radiv_get_num_files(r) == 1 && r->payload_len == body.size();
    radiv_close(r, nullptr, 0);
    ::_exit(ok ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

}  // namespace
