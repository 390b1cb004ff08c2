// Where the debug log goes. installer.xml decides, and it is consulted on
// every call; the parse is reused while the file is the same file with the
// same modification time and size, since the database can hold thousands of
// packages and every log line asks.
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <mutex>
#include <optional>
#include <string>

#include "installer/common/boundary_log.h"
#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "installer/common/debug_log_path.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace korvane {
namespace {

constexpr size_t kMaxLogPath = 1023;

// What a past parse of installer.xml was based on.
struct XmlIdentity {
  std::string path;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  off_t size = 0;

  bool operator==(const XmlIdentity &o) const {
    return path == o.path && exists == o.exists &&
           (!exists || (dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
                        mtime.tv_nsec == o.mtime.tv_nsec && size == o.size));
  }
};

XmlIdentity identity_of(const std::string &path, const struct stat *st) {
  XmlIdentity id;
  id.path = path;
  if (st) {
    id.exists = true;
    id.dev = st->st_dev;
    id.ino = st->st_ino;
    id.mtime = st->st_mtim;
    id.size = st->st_size;
  }
  return id;
}

bool text_names_install_path(const char *text, size_t len) {
  if (len > INT32_MAX) return false;
  char err[256];
  MXML_NODE *base = MXML_parse(text, static_cast<int32_t>(len), err, sizeof err);
  if (!base) return false;
  const char *value = i_mxml_grab_first_value(base, "Installer:InstallPath");
  const bool named = value && *value;
  MXML_free_node(base, err, sizeof err);
  return named;
}

// Reads and parses the file, recording the identity of what was read (fstat
// of the open file, so a change after this read is seen next time).
bool parse_install_path(const std::string &path, XmlIdentity &read_identity) {
  read_identity = identity_of(path, nullptr);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) return false;
  read_identity = identity_of(path, &st);
  size_t len = 0;
  std::string err;
  MallocText text = read_open_file(fd.get(), len, err);
  return text && text_names_install_path(text.get(), len);
}

bool installer_names_install_path() {
  static std::mutex mutex;
  static std::optional<XmlIdentity> cached_identity;
  static bool cached_answer = false;

  const std::string path = rooted_path(kInstallerXml);
  struct stat st;
  const XmlIdentity now = identity_of(path, ::stat(path.c_str(), &st) == 0 ? &st : nullptr);
  std::lock_guard lock(mutex);
  if (cached_identity && *cached_identity == now) return cached_answer;
  XmlIdentity read_identity;
  cached_answer = parse_install_path(path, read_identity);
  cached_identity = read_identity;
  return cached_answer;
}

std::string log_directory() {
  if (installer_names_install_path()) return rooted_path(kLogFolder);
  if (const char *temp = nonempty_env("TEMP")) return temp;
  if (const char *tmp = nonempty_env("TMP")) return tmp;
  std::string var_tmp = rooted_path(kVarTmp);
  if (i_directory_exist(var_tmp.c_str())) return var_tmp;
  return rooted_path(kTmp);
}

}  // namespace

std::optional<DebugLogLocation> debug_log_location() {
  std::string directory = log_directory();
  const std::string file = directory + "/installdebug.txt";
  // A longer path would have been cut; a cut path names some other file.
  if (file.size() > kMaxLogPath) return std::nullopt;
  return DebugLogLocation{std::move(directory), fix_path(file)};
}

std::optional<std::string> debug_log_path() {
  std::optional<DebugLogLocation> location = debug_log_location();
  if (!location) return std::nullopt;
  if (!i_directory_exist(location->directory.c_str())) i_mkdir(location->directory.c_str());
  return location->file;
}

}  // namespace korvane

extern "C" char *i_debugoutput_path(void) {
  return korvane::at_c_boundary(nullptr, [&]() -> char * {
    std::optional<std::string> path = korvane::debug_log_path();
    return path ? korvane::malloc_copy(*path) : nullptr;
  }, korvane::log_reason("i_debugoutput_path"));
}
