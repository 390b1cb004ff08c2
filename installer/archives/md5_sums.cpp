// Writing and checking MD5 sum files, streaming the archive so that memory
// stays fixed whatever its size.
#include "installer/archives/md5_sums.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "encodings.h"
#include "installer/common/common_internal.h"
#include "installer_archives.h"
#include "installer_common.h"
#include "platform/unique_fd.h"

namespace korvane::archives {

namespace {

constexpr const char *kMainFuncs = "../common/c/installer/installer_main_funcs";
// Read size for hashing: memory stays at one 256 KiB buffer whatever the archive's size.
constexpr size_t kPiece = 256 * 1024;
// An MD5 digest is 16 bytes, that is 32 hex digits; only that many leading characters of a sum
// file are read or compared.
constexpr size_t kDigits = 32;

void log_read_error(const char *file, const std::string &message) {
  i_debuglog("%s(): %s returned error: %s\r\n", kMainFuncs, file ? file : "", message.c_str());
}

UniqueFd open_for_reading(const std::string &path, std::string &err) {
  return UniqueFd(open_input_file(fix_path(path), err));
}

// Up to `want` bytes from the start of the file.
std::optional<std::string> read_head(const char *path, size_t want, std::string &err) {
  if (!path) {
    err = "invalid path";
    return std::nullopt;
  }
  UniqueFd fd = open_for_reading(path, err);
  if (!fd) return std::nullopt;
  std::string out(want, '\0');
  size_t have = 0;
  // Short reads are continued and EINTR is retried; end of file stops early, so a 10-byte file
  // asked for 32 bytes gives 10.
  while (have < want) {
    const ssize_t n = ::read(fd.get(), out.data() + have, want - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return out;
}

}  // namespace

std::optional<std::string> file_md5_hex(const std::string &path, std::string &err) {
  UniqueFd fd = open_for_reading(path, err);
  if (!fd) return std::nullopt;
  zuvuv_md5_state state;
  zuvuv_md5_init(&state);
  std::vector<uint8_t> piece(kPiece);
  for (;;) {
    const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    // n never exceeds kPiece, so the int32_t cast cannot overflow.
    zuvuv_md5_append(&state, piece.data(), static_cast<int32_t>(n));
  }
  uint8_t digest[16];
  zuvuv_md5_finish(&state, digest);
  // Upper-case digits; validate_md5 compares without regard to case, so sum files written in lower
  // case still match.
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

bool copy_sum_file(const std::string &from, const std::string &to, std::string &reason) {
  const auto head = read_head(from.c_str(), kDigits, reason);
  if (!head) {
    log_read_error(from.c_str(), reason);
    return false;
  }
  char err[256] = "";
  if (i_write_file(to.c_str(), head->data(), head->size(), err, sizeof err) == 1) return true;
  reason = err;
  // A failed write may have left part of the file, and deleting it keeps the promise that nothing
  // is left at `to`.
  i_delete_file(to.c_str());
  return false;
}

bool create_md5sum(const char *file, const char *sum_file) {
  // Preset so that a null file logs "invalid path", the one case in which file_md5_hex is not
  // called.
  std::string err = "invalid path";
  auto hex = file ? file_md5_hex(file, err) : std::nullopt;
  if (!hex) {
    log_read_error(file, err);
    return false;
  }
  // The path exactly as given, kept whole.
  const std::string line = *hex + "  " + (file ? file : "") + "\n";
  // Two spaces between digits and path, as md5sum writes them; since validate_md5 reads only the
  // first 32 characters, the path never affects a check.
  return i_write_file(sum_file, line.data(), line.size(), nullptr, 0) == 1;
}

bool validate_md5(const char *file, const char *sum_file) {
  std::string err = "invalid path";
  auto hex = file ? file_md5_hex(file, err) : std::nullopt;
  if (!hex) {
    log_read_error(file, err);
    return false;
  }
  auto stored = read_head(sum_file, kDigits, err);
  if (!stored) {
    log_read_error(sum_file, err);
    return false;
  }
  // A sum file shorter than 32 characters, an empty one included, fails without a log line.
  if (stored->size() < kDigits) return false;
  // Only the first 32 characters count, so anything after the digits, such as a path, is ignored.
  if (strncasecmp(stored->c_str(), hex->c_str(), kDigits) == 0) return true;
  i_debuglog("%s(): sums don't match %s vs %s\r\n", kMainFuncs, stored->c_str(), hex->c_str());
  return false;
}

}  // namespace korvane::archives

// C entry points: true becomes 1 and false becomes 0.
extern "C" int i_create_md5sum(const char *file, const char *sum_file) {
  return korvane::archives::create_md5sum(file, sum_file) ? 1 : 0;
}

extern "C" int i_validate_md5(const char *file, const char *sum_file) {
  return korvane::archives::validate_md5(file, sum_file) ? 1 : 0;
}
