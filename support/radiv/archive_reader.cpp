// Reading an archive: the whole file, then the whole payload, in memory; the
// entries are indexed in place and every length is checked against the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/c_text.h"
#include "platform/locked_file.h"
#include "support/radiv/body_inflater.h"
#include "support/radiv/radiv_internal.h"

namespace korvane::radiv {
namespace {

// Sizes and entry lengths are 32-bit, so none may exceed UINT32_MAX.
constexpr uint64_t kMaxLength = UINT32_MAX;

using Bytes = std::unique_ptr<unsigned char, FreeDeleter>;

// A payload buffer that grows with what the body really holds, so a header
// that claims more than is there costs nothing.
class GrowingPayload {
 public:
  // Growth takes the largest of the need, double the capacity and 1 MiB, so a first 10-byte append
  // reserves 1 MiB. One extra byte is always allocated for take's terminator.
  bool append(const char *data, std::size_t len) {
    if (size_ + len > capacity_) {
      const std::size_t grown = std::max(size_ + len, std::max<std::size_t>(capacity_ * 2, 1u << 20));
      auto *p = static_cast<unsigned char *>(std::realloc(buf_.get(), grown + 1));
      if (!p) return false;
      // realloc has already moved or kept the block, so the owner lets go of the old pointer
      // instead of freeing it, then adopts p.
      buf_.release();
      buf_.reset(p);
      capacity_ = grown;
    }
    std::memcpy(buf_.get() + size_, data, len);
    size_ += len;
    return true;
  }
  // The payload, NUL-terminated (one byte is always spare).
  Bytes take(std::size_t &size) {
    // An empty payload still gets a one-byte buffer, so a non-null pointer comes back with size 0
    // unless that malloc fails.
    if (!buf_) buf_.reset(static_cast<unsigned char *>(std::malloc(1)));
    if (buf_) buf_.get()[size_] = 0;
    size = size_;
    return std::move(buf_);
  }

 private:
  Bytes buf_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

bool decompress(const unsigned char *data, std::size_t len, Bytes &out, uint32_t &out_len,
                radiv_status_t status, int percent) {
  // Input too short for a header, or a header that will not parse, fails before any inflating.
  uint64_t declared = 0;
  if (len < kHeaderSize || !header_number(data, declared)) return false;
  GrowingPayload payload;
  // The inflater gets payload_limit of the declared size, while the buffer grows only with what is
  // actually produced.
  BodyInflater inflater(payload_limit(declared), status, percent);
  const auto step = inflater.feed(reinterpret_cast<const char *>(data + kHeaderSize), len - kHeaderSize,
                                  [&](const char *p, std::size_t n) { return payload.append(p, n); });
  // Any step other than kEnd, such as a truncated or broken stream, is a failure.
  if (step != BodyInflater::Step::kEnd) return false;
  std::size_t size = 0;
  out = payload.take(size);
  out_len = static_cast<uint32_t>(size);
  return out != nullptr;
}

// Indexes the payload's entries. Every name must end inside the payload and
// every length field and data run must fit in it.
bool index_entries(radiv_t *r, std::string &msg) {
  // Each entry is a NUL-terminated name, a 4-byte big-endian length, then data. For "a\0", 00 00
  // 00 03, "xyz": name_end is 1, len 3, data 6, size 9, and the next pos is 9, which ends the
  // loop.
  const unsigned char *p = r->payload;
  const std::size_t size = r->payload_len;
  std::size_t pos = 0;
  std::size_t capacity = 0;
  while (pos < size) {
    const void *nul = std::memchr(p + pos, 0, size - pos);
    const std::size_t name_end = nul ? static_cast<const unsigned char *>(nul) - p : size;
    // The entry needs a NUL and four length bytes after it. With a NUL found, name_end < size, so
    // the subtraction cannot wrap.
    if (!nul || size - name_end - 1 < 4) {
      msg = format("corrupt archive: '%s'", r->filename);
      return false;
    }
    const unsigned char *l = p + name_end + 1;
    const uint32_t len = (uint32_t{l[0]} << 24) | (uint32_t{l[1]} << 16) | (uint32_t{l[2]} << 8) | l[3];
    const std::size_t data = name_end + 5;
    // Comparing len with size - data keeps the sum from overflowing.
    if (len > size - data) {
      msg = format("corrupt archive: '%s'", r->filename);
      return false;
    }
    // The array doubles from 16. r->files is replaced only when realloc succeeds, so a failure
    // leaves the old array valid.
    if (static_cast<std::size_t>(r->num_files) == capacity) {
      capacity = capacity ? capacity * 2 : 16;
      auto *files = static_cast<radiv_entry_t *>(std::realloc(r->files, capacity * sizeof(radiv_entry_t)));
      if (!files) {
        msg = "out of memory";
        return false;
      }
      r->files = files;
    }
    radiv_entry_t &e = r->files[r->num_files];
    e = radiv_entry_t{};
    // The name is copied, but data points into the payload, which must outlive the entries.
    e.name = ::strndup(reinterpret_cast<const char *>(p + pos), name_end - pos);
    if (!e.name) {
      msg = "out of memory";
      return false;
    }
    e.len = len;
    e.data = p + data;
    // An entry is counted only once its name is set, so the first num_files entries always have
    // names.
    ++r->num_files;
    pos = data + len;
  }
  return true;
}

bool read_all(int fd, unsigned char *buf, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buf + got, size - got);
    // Interrupted reads are retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of file before size bytes sets EIO, so the caller's strerror text has meaning.
      if (n == 0) errno = EIO;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace
}  // namespace korvane::radiv

using namespace korvane::radiv;

extern "C" {

// On success *payload takes the buffer out of its owner; the caller then holds it.
int radiv_uncompress(const unsigned char *data, size_t len, unsigned char **payload,
                     uint32_t *payload_len, char *err, size_t errlen, radiv_status_t status,
                     int percent) {
  if (!data || len == 0) {
    set_error(err, errlen, "no data to uncompress");
    return 0;
  }
  Bytes out;
  uint32_t out_len = 0;
  if (!payload || !payload_len || !decompress(data, len, out, out_len, status, percent)) {
    set_error(err, errlen, "uncompression failed");
    return 0;
  }
  *payload = out.release();
  *payload_len = out_len;
  return 1;
}

radiv_t *radiv_open(const char *path, int mode, radiv_status_t status, char *err, size_t errlen) {
  if (!path || !*path) {
    set_error(err, errlen, "invalid filename");
    return nullptr;
  }
  // The mode must be non-negative and include read or write.
  if (mode < 0 || !(mode & (RADIV_MODE_READ | RADIV_MODE_WRITE))) {
    set_error(err, errlen, "invalid mode");
    return nullptr;
  }
  // Every early return frees the partly built handle through free_handle.
  std::unique_ptr<radiv_t, void (*)(radiv_t *)> r(
      static_cast<radiv_t *>(std::calloc(1, sizeof(radiv_t))), free_handle);
  if (!r || !(r->filename = ::strdup(path))) {
    set_error(err, errlen, "out of memory");
    return nullptr;
  }
  // -1 means no descriptor until an open succeeds.
  r->fd = -1;
  r->mode = mode;
  std::string why;
  // Write mode opens through open_locked; read mode opens plainly.
  if (mode & RADIV_MODE_WRITE) {
    r->fd = korvane::open_locked(path, O_RDWR, 0, why);
  } else {
    r->fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (r->fd < 0) why = std::strerror(errno);
  }
  if (r->fd < 0) {
    set_error(err, errlen, format("cannot open file: '%s': %s", path, why.c_str()));
    return nullptr;
  }
  struct stat st;
  if (::fstat(r->fd, &st) != 0) {
    set_error(err, errlen, format("cannot fstat() file: %s", std::strerror(errno)));
    return nullptr;
  }
  // Neither the file nor its payload may reach 4 GiB: lengths are 32 bits.
  if (static_cast<uint64_t>(st.st_size) > kMaxLength) {
    set_error(err, errlen, format("cannot read file: '%s': %s", path, std::strerror(EFBIG)));
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  // One byte beyond the file is reserved for the NUL terminator.
  Bytes file(static_cast<unsigned char *>(std::malloc(size + 1)));
  if (!file) {
    set_error(err, errlen, "out of memory");
    return nullptr;
  }
  report(status, 10, "Extracting archive");
  if (!read_all(r->fd, file.get(), size)) {
    set_error(err, errlen, format("cannot read file: '%s': %s", path, std::strerror(errno)));
    return nullptr;
  }
  file.get()[size] = 0;
  // A compressed archive swaps the file buffer for the inflated payload, with 25 as the progress
  // base.
  if (mode & RADIV_MODE_BZIP2) {
    report(status, 25, "Uncompressing archive");
    if (!radiv_uncompress(file.get(), size, &r->payload, &r->payload_len, err, errlen, status, 25)) {
      return nullptr;
    }
    file.reset();
  } else {
    r->payload = file.release();
    r->payload_len = static_cast<uint32_t>(size);
  }
  // A one-byte payload is treated as empty and yields no entries.
  if (r->payload_len == 1) r->payload_len = 0;
  report(status, 50, "Preparing files");
  std::string msg;
  if (!index_entries(r.get(), msg)) {
    set_error(err, errlen, msg);
    return nullptr;
  }
  // On success the handle passes to the caller.
  return r.release();
}

// A null handle gives -1.
int radiv_get_num_files(const radiv_t *r) { return r ? r->num_files : -1; }

const char *radiv_get_filename(const radiv_t *r, int index) {
  // An index out of range gives null here. radiv_get_len gives 0 in that case, the same as for an
  // entry of length zero.
  if (!r || index < 0 || index >= r->num_files) return nullptr;
  return r->files[index].name;
}

uint32_t radiv_get_len(const radiv_t *r, int index) {
  if (!r || index < 0 || index >= r->num_files) return 0;
  return r->files[index].len;
}

}  // extern "C"
