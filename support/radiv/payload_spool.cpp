/*
 * Runs extraction's first pass over an archive file. spool_payload opens and sizes the file, then
 * either scans an uncompressed file in place and hands its descriptor to a SpoolStore, or inflates
 * a compressed body chunk by chunk into a SpoolStore. On either path every byte goes through an
 * EntryCounter, whose finish call decides whether the entries are sound and how many there are. A
 * read or decompression failure returns false with its own message. Unsound entries are reported
 * only after the 50 percent report, as a corrupt archive.
 */
#include "support/radiv/payload_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/radiv/body_inflater.h"
#include "support/radiv/entry_counter.h"
#include "support/radiv/radiv_internal.h"

namespace korvane::radiv {

namespace {

// Both passes read 4 MiB at a time into a heap buffer that lives for one pass.
constexpr std::size_t kReadSize = 4u << 20;

// Reads up to `len` bytes; 0 at the end, -1 on failure (errno set).
ssize_t read_some(int fd, char *buf, std::size_t len) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, len);
    // A read interrupted by a signal is retried. A byte count, 0 at the end, or any other failure
    // goes straight back to the caller.
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Fills `buf` as far as the file allows; false on a read failure.
bool read_full(int fd, char *buf, std::size_t len, std::size_t &got) {
  got = 0;
  while (got < len) {
    const ssize_t n = read_some(fd, buf + got, len - got);
    if (n < 0) return false;
    // At end of file the loop stops early, so got can stay below len; the caller checks it.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Each pass answers false with a message on a failure to read or decompress;
// whether the entries are sound is left in `sound`.
bool scan_plain(const char *path, UniqueFd fd, uint64_t size, SpooledPayload &out, bool &sound,
                std::string &msg) {
  std::vector<char> buf(kReadSize);
  EntryCounter counter;
  uint64_t seen = 0;
  while (seen < size) {
    const ssize_t n = read_some(fd.get(), buf.data(), buf.size());
    if (n <= 0) {
      // n == 0 means the file ended before the size fstat reported, which sets no errno, so EIO is
      // named instead.
      msg = format("cannot read file: '%s': %s", path, std::strerror(n < 0 ? errno : EIO));
      return false;
    }
    counter.feed(buf.data(), static_cast<std::size_t>(n));
    seen += static_cast<uint64_t>(n);
  }
  // The descriptor moves into the store only after the scan, so the second pass reads this same
  // file by offset, and the read position left at the end does not matter.
  out.store = SpoolStore(std::move(fd), size);
  sound = counter.finish(size, out.entries);
  return true;
}

bool spool_compressed(const char *path, int fd, radiv_status_t status, SpooledPayload &out,
                      bool &sound, std::string &msg) {
  std::vector<char> buf(kReadSize);
  std::size_t got = 0;
  // The fixed-size header is read first and is never fed to the inflater. A short header fails
  // like a bad one, as "uncompression failed".
  if (!read_full(fd, buf.data(), kHeaderSize, got)) {
    msg = format("cannot read file: '%s': %s", path, std::strerror(errno));
    return false;
  }
  uint64_t declared = 0;
  if (got < kHeaderSize || !header_number(reinterpret_cast<const unsigned char *>(buf.data()), declared)) {
    msg = "uncompression failed";
    return false;
  }
  EntryCounter counter;
  std::string spool_error;
  // Each inflated chunk is counted and then appended to the spool. An append failure leaves its
  // text in spool_error, which is used as the message if the inflater then fails.
  const auto sink = [&](const char *p, std::size_t n) {
    counter.feed(p, n);
    return out.store.append(p, n, spool_error);
  };
  // The limit is derived from the header's declared number, and 25 is the progress percent used
  // for the inflater's reports.
  BodyInflater inflater(payload_limit(declared), status, 25);
  for (;;) {
    const ssize_t n = read_some(fd, buf.data(), buf.size());
    if (n < 0) {
      msg = format("cannot read file: '%s': %s", path, std::strerror(errno));
      return false;
    }
    // Input at its end before the stream's end: the stream is cut short.
    const auto step = n == 0 ? BodyInflater::Step::kFail
                             : inflater.feed(buf.data(), static_cast<std::size_t>(n), sink);
    if (step == BodyInflater::Step::kEnd) break;
    if (step == BodyInflater::Step::kFail) {
      msg = spool_error.empty() ? "uncompression failed" : spool_error;
      return false;
    }
  }
  // Entries are judged against the bytes actually spooled, not against the header's declared size.
  sound = counter.finish(out.store.size(), out.entries);
  return true;
}

}  // namespace

bool spool_payload(const char *path, bool compressed, radiv_status_t status, SpooledPayload &out,
                   std::string &msg) {
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) {
    msg = format("cannot open file: '%s': %s", path, std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    msg = format("cannot fstat() file: %s", std::strerror(errno));
    return false;
  }
  // Lengths are 32 bits, as when the reader holds the archive.
  if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    msg = format("cannot read file: '%s': %s", path, std::strerror(EFBIG));
    return false;
  }
  report(status, 10, "Extracting archive");
  bool sound = false;
  // For a compressed archive the descriptor stays here and the spool holds its own copy of the
  // data; for a plain one the descriptor moves into the store.
  if (compressed) {
    report(status, 25, "Uncompressing archive");
    if (!spool_compressed(path, fd.get(), status, out, sound, msg)) return false;
  } else if (!scan_plain(path, std::move(fd), static_cast<uint64_t>(st.st_size), out, sound, msg)) {
    return false;
  }
  report(status, 50, "Preparing files");
  // This is checked only after every read succeeded, so read and decompression messages take
  // priority over the corrupt-archive one.
  if (!sound) {
    msg = format("corrupt archive: '%s'", path);
    return false;
  }
  return true;
}

}  // namespace korvane::radiv
