// Writing an archive: entries are recorded as they are added and their
// contents streamed from the file system at close.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/locked_file.h"
#include "platform/write_all.h"
#include "support/radiv/archive_sink.h"
#include "support/radiv/radiv_internal.h"

namespace korvane::radiv {
namespace {

constexpr std::size_t kReadChunk = 16384;
constexpr uint64_t kMaxLength = UINT32_MAX;

// Reads a link's target whole; a target longer than the format holds is an
// error, never cut.
bool read_link(const char *path, std::string &target, std::string &why) {
  // One byte beyond the format's limit: if readlink fills all of it, the target may have been cut,
  // so that case is refused.
  char buf[kMaxLinkTarget + 1];
  const ssize_t n = ::readlink(path, buf, sizeof buf);
  if (n < 0) {
    why = std::strerror(errno);
    return false;
  }
  if (static_cast<std::size_t>(n) > kMaxLinkTarget) {
    why = std::strerror(ENAMETOOLONG);
    return false;
  }
  target.assign(buf, static_cast<std::size_t>(n));
  return true;
}

// Bytes one entry takes in the payload: the name without one leading slash, the symlink suffix for
// links, a NUL, a 4-byte length and len data bytes. Example: regular file "/a/b" of 10 bytes gives
// 3 + 0 + 1 + 4 + 10 = 18. This must match what write_entry emits, because the header's number is
// the sum.
uint64_t entry_size(const radiv_entry_t &e) {
  std::string_view name(e.name);
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name.size() + (e.symlink ? kSymlinkSuffix.size() : 0) + 1 + 4 + e.len;
}

// Summed in 64 bits, so many large entries cannot wrap before the kMaxLength check in
// write_archive.
uint64_t payload_length(const radiv_t *r) {
  uint64_t total = 0;
  for (int32_t i = 0; i < r->num_files; ++i) total += entry_size(r->files[i]);
  return total;
}

bool write_data_of_file(ArchiveSink &sink, const radiv_entry_t &e, std::string &msg) {
  // Files are reopened by name at close time, but their length was fixed at add time, so reading
  // is bounded by e.len and not by end of file.
  UniqueFd fd(::open(e.name, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    msg = format("cannot open file '%s': %s", e.name, std::strerror(errno));
    return false;
  }
  std::array<char, kReadChunk> buf;
  uint32_t left = e.len;
  // Reads exactly e.len bytes and retries on EINTR. A file that shrank since it was added fails
  // with "unexpected end of file". Bytes a grown file gained are never read.
  while (left > 0) {
    const std::size_t want = std::min<std::size_t>(left, buf.size());
    const ssize_t n = ::read(fd.get(), buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      msg = format("cannot read file '%s': %s", e.name,
                   n < 0 ? std::strerror(errno) : "unexpected end of file");
      return false;
    }
    if (!sink.write(buf.data(), static_cast<std::size_t>(n))) {
      msg = format("cannot write: %s", sink.error().c_str());
      return false;
    }
    left -= static_cast<uint32_t>(n);
  }
  return true;
}

bool write_entry(ArchiveSink &sink, const radiv_entry_t &e, std::string &msg) {
  // Strips one leading slash so names are stored relative, in step with entry_size.
  std::string name(e.name[0] == '/' ? e.name + 1 : e.name);
  std::string target;
  if (e.symlink) {
    name += kSymlinkSuffix;
    std::string why;
    if (!read_link(e.name, target, why)) {
      msg = format("cannot readlink file '%s': %s", e.name, why.c_str());
      return false;
    }
    // The length went into the header when the link was added.
    if (target.size() != e.len) {
      msg = format("cannot readlink file '%s': %s", e.name, "link changed while archiving");
      return false;
    }
  }
  // The length is stored big-endian: 0x00012345 becomes 00 01 23 45, the order
  // PayloadSource::next_entry decodes.
  const unsigned char len[4] = {static_cast<unsigned char>(e.len >> 24),
                                static_cast<unsigned char>(e.len >> 16),
                                static_cast<unsigned char>(e.len >> 8),
                                static_cast<unsigned char>(e.len)};
  // The name goes out with its terminating NUL (size() + 1). For a link, the target follows the
  // length as the entry's data. A regular file's data is streamed afterwards by
  // write_data_of_file.
  if (!sink.write(name.c_str(), name.size() + 1) || !sink.write(len, sizeof len) ||
      (e.symlink && !sink.write(target.data(), target.size()))) {
    msg = format("cannot write: %s", sink.error().c_str());
    return false;
  }
  return e.symlink || write_data_of_file(sink, e, msg);
}

// Zero-filled header carrying the payload length as decimal text from kHeaderNumberOffset;
// snprintf keeps the text inside the field. It is written uncompressed, straight to the
// descriptor, before the bzip2 stream starts, and only bzip2 archives get one.
bool write_header(int fd, const radiv_t *r, std::string &msg) {
  char header[kHeaderSize] = {};
  std::snprintf(header + kHeaderNumberOffset, kHeaderSize - kHeaderNumberOffset, "%lu",
                static_cast<unsigned long>(payload_length(r)));
  if (write_all(fd, header, sizeof header)) return true;
  msg = format("error writing file '%s': %s", r->filename, std::strerror(errno));
  return false;
}

// Reopens the archive truncated, checks the total size, writes the header if one is needed, then
// every entry in the order added, and finally finishes the sink and closes the descriptor. Any
// failure returns at once with msg set.
bool write_archive(radiv_t *r, std::string &msg) {
  ::close(r->fd);
  // Cleared between close and reopen so that a failed open leaves no stale descriptor in r.
  r->fd = -1;
  std::string why;
  r->fd = open_locked(r->filename, O_RDWR | O_CREAT | O_TRUNC, 0600, why);
  if (r->fd < 0) {
    msg = format("cannot open file: '%s': %s", r->filename, why.c_str());
    return false;
  }
  // The reader holds the payload length in 32 bits: refuse what it cannot.
  if (payload_length(r) > kMaxLength) {
    msg = format("cannot write: %s", std::strerror(EFBIG));
    return false;
  }
  std::unique_ptr<ArchiveSink> sink;
  if (r->mode & RADIV_MODE_BZIP2) {
    if (!write_header(r->fd, r, msg)) return false;
    auto bz = std::make_unique<Bzip2Sink>(r->fd);
    // A failed bzip2 init is reported without the library's reason; the sink's error() text is
    // dropped here.
    if (!bz->ready()) {
      msg = format("cannot open '%s'", r->filename);
      return false;
    }
    sink = std::move(bz);
  } else {
    sink = std::make_unique<PlainSink>(r->fd);
  }
  for (int32_t i = 0; i < r->num_files; ++i) {
    if (!write_entry(*sink, r->files[i], msg)) return false;
  }
  if (!sink->finish()) {
    msg = format("cannot write: %s", sink->error().c_str());
    return false;
  }
  // close() is where some file systems report a failed write.
  const int fd = r->fd;
  // Cleared before close so that r no longer refers to the descriptor, whatever close returns.
  r->fd = -1;
  if (::close(fd) != 0) {
    msg = format("cannot write: %s", std::strerror(errno));
    return false;
  }
  return true;
}

// Walks dir recursively with lstat, so links are added as links and never followed. Subdirectories
// whose names start with '.' are skipped, which also excludes "." and "..", but dot-named files
// are added. Other file types are ignored. The first error stops the walk with err set, and
// entries already added stay in r.
int add_dir(radiv_t *r, const std::string &dir, int verbose, char *err, size_t errlen) {
  // closedir as deleter closes the stream on every return path.
  std::unique_ptr<DIR, int (*)(DIR *)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) {
    set_error(err, errlen, format("cannot open directory '%s': %s", dir.c_str(), std::strerror(errno)));
    return 0;
  }
  while (const dirent *ent = ::readdir(d.get())) {
    const std::string path = join_paths(dir, ent->d_name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      set_error(err, errlen, format("cannot stat file '%s': %s", path.c_str(), std::strerror(errno)));
      return 0;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (verbose) std::printf("%s\n", path.c_str());
      if (!radiv_add_file(r, path.c_str(), err, errlen)) return 0;
    } else if (S_ISDIR(st.st_mode) && ent->d_name[0] != '.') {
      if (!add_dir(r, path, verbose, err, errlen)) return 0;
    }
  }
  return 1;
}

}  // namespace
}  // namespace korvane::radiv

using namespace korvane::radiv;

extern "C" {

// Opens and truncates the file under open_locked right away, so path and lock errors show before
// any entries are gathered. pending_writes starts at 1, so radiv_close writes an archive even when
// no file was added.
radiv_t *radiv_new(const char *path, int mode, char *err, size_t errlen) {
  if (!path || !*path) {
    set_error(err, errlen, "invalid filename");
    return nullptr;
  }
  if (mode < 0) {
    set_error(err, errlen, "invalid mode");
    return nullptr;
  }
  if (!(mode & RADIV_MODE_WRITE)) {
    set_error(err, errlen, "cannot create file in readonly mode");
    return nullptr;
  }
  std::string why;
  korvane::UniqueFd fd(korvane::open_locked(path, O_RDWR | O_CREAT | O_TRUNC, 0644, why));
  if (fd.get() < 0) {
    set_error(err, errlen, format("cannot open file: '%s': %s", path, why.c_str()));
    return nullptr;
  }
  // calloc zeroes files and num_files, so the first realloc in radiv_add_file starts from a null
  // array.
  auto *r = static_cast<radiv_t *>(std::calloc(1, sizeof(radiv_t)));
  // strdup is tried only when calloc succeeded. Either failure frees r (free of null does
  // nothing), and the UniqueFd closes the descriptor.
  char *name = r ? ::strdup(path) : nullptr;
  if (!name) {
    std::free(r);
    set_error(err, errlen, "out of memory");
    return nullptr;
  }
  r->filename = name;
  // release hands the descriptor to r, so the UniqueFd no longer closes it.
  r->fd = fd.release();
  r->mode = mode;
  r->pending_writes = 1;
  return r;
}

// Records only the name, whether it is a link, and the length. Contents are read in write_archive
// at close.
int radiv_add_file(radiv_t *r, const char *path, char *err, size_t errlen) {
  if (!r) {
    set_error(err, errlen, "invalid march");
    return 0;
  }
  if (!path || !*path) {
    set_error(err, errlen, "invalid filename");
    return 0;
  }
  const char *name = path;
  while (name[0] == '/' && name[1] == '/') ++name;
  struct stat st;
  if (::lstat(path, &st) != 0) {
    set_error(err, errlen, format("cannot stat file '%s': %s", path, std::strerror(errno)));
    return 0;
  }
  radiv_entry_t entry{};
  // Anything not a link is taken as a regular file of st_size bytes. add_dir and
  // radiv_create_archive pass only regular files and links.
  if (S_ISLNK(st.st_mode)) {
    std::string target, why;
    if (!read_link(path, target, why)) {
      set_error(err, errlen, format("cannot readlink file '%s': %s", path, why.c_str()));
      return 0;
    }
    entry.symlink = 1;
    entry.len = static_cast<uint32_t>(target.size());
  } else {
    // Lengths are 32 bits in the format: a larger file is refused, not cut.
    if (static_cast<uint64_t>(st.st_size) > kMaxLength) {
      set_error(err, errlen, format("cannot add file '%s': %s", path, std::strerror(EFBIG)));
      return 0;
    }
    entry.len = static_cast<uint32_t>(st.st_size);
  }
  // The collapsed name is kept; write_data_of_file and read_link open the entry by it at close.
  entry.name = ::strdup(name);
  if (!entry.name) {
    set_error(err, errlen, "out of memory");
    return 0;
  }
  // Grows the array by one entry per add. On failure the old array stays valid and the new name is
  // freed.
  auto *files = static_cast<radiv_entry_t *>(
      std::realloc(r->files, (static_cast<std::size_t>(r->num_files) + 1) * sizeof(radiv_entry_t)));
  if (!files) {
    std::free(entry.name);
    set_error(err, errlen, "out of memory");
    return 0;
  }
  r->files = files;
  r->files[r->num_files++] = entry;
  ++r->pending_writes;
  return 1;
}

int radiv_close(radiv_t *r, char *err, size_t errlen) {
  if (!r) {
    set_error(err, errlen, "invalid march");
    return 0;
  }
  std::string msg;
  // Any nonzero pending_writes means the archive is written. free_handle runs whether or not the
  // write worked, and msg is copied to err afterwards.
  const bool ok = !r->pending_writes || write_archive(r, msg);
  free_handle(r);
  if (!ok) set_error(err, errlen, msg);
  return ok ? 1 : 0;
}

int radiv_create_archive(const char *path, int compress, char *const *paths, int verbose,
                         radiv_status_t status, char *err, size_t errlen) {
  if (!path || !*path) {
    set_error(err, errlen, "empty archive name");
    return 0;
  }
  if (!paths || !paths[0]) {
    set_error(err, errlen, "no files");
    return 0;
  }
  report(status, 0, "Creating archive: %s", path);
  radiv_t *r = radiv_new(path, compress ? (RADIV_MODE_WRITE | RADIV_MODE_BZIP2) : RADIV_MODE_WRITE,
                         err, errlen);
  if (!r) return 0;
  // Directories are walked, regular files and links are added, and other types are skipped without
  // error. On the first failure the handle is freed without writing.
  for (char *const *p = paths; *p; ++p) {
    struct stat st;
    bool ok = true;
    if (::lstat(*p, &st) != 0) {
      set_error(err, errlen, format("cannot stat file '%s': %s", *p, std::strerror(errno)));
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      ok = add_dir(r, *p, verbose, err, errlen);
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (verbose) std::printf("%s\n", *p);
      report(status, 0, "Adding file: %s", *p);
      ok = radiv_add_file(r, *p, err, errlen);
    }
    if (!ok) {
      free_handle(r);
      return 0;
    }
  }
  // radiv_close does the actual writing and reports its error.
  return radiv_close(r, err, errlen);
}

}  // extern "C"
