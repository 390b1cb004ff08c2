/*
 * Stands in for the engine functions the graphical module binds by name: each has C linkage and
 * default visibility so it can be found that way, records its call in the single EngineDouble
 * returned by engine(), and answers from fields the test set beforehand. The calls that copy text
 * out hand back malloc'd copies for the caller to free, and report failure through put_error.
 * reset returns the double to its starting state between tests.
 */
#include "engine_double.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A function-local static gives one instance for the whole process, created on first use.
EngineDouble &engine() {
  static EngineDouble e;
  return e;
}

void EngineDouble::reset() {
  // The three texts are freed before the globals are value-initialized; resetting first would drop
  // the pointers without freeing them.
  for (char **text : {&globals.username, &globals.password, &globals.offline_dir}) {
    std::free(*text);
    *text = nullptr;
  }
  globals = i_globals_t{};
  actions.clear();
  on_action = nullptr;
  log.clear();
  credentials_stored = false;
  stored_user.clear();
  stored_password.clear();
  proxy_readable = true;
  proxy_writable = true;
  proxy = StoredProxy{};
  proxy_writes.clear();
  statuses.clear();
  files.clear();
  // read_error goes back to its default so an error text set by one test does not carry over to
  // the next.
  read_error = "not a regular file";
  reads.clear();
}

namespace {

// Returns a strdup copy for the caller to free; an empty string gives an empty copy rather than
// null.
char *copy_or_null(const std::string &text) { return strdup(text.c_str()); }

// Writes only when there is a buffer of nonzero length, and snprintf cuts the text to errlen-1
// characters plus the terminator.
void put_error(char *err, size_t errlen, const char *text) {
  if (err && errlen) std::snprintf(err, errlen, "%s", text);
}

}  // namespace

extern "C" {

// Records the call before running the hook, so the hook already sees it in actions; the answer is
// -1 whatever the hook does.
__attribute__((visibility("default"))) int i_gui_process_action(int action, int row) {
  engine().actions.emplace_back(action, row);
  if (engine().on_action) engine().on_action(action, row);
  return -1;
}

// Indexes outside statuses answer 4; for example, with statuses {1}, index 1 gives 4.
__attribute__((visibility("default"))) int i_determine_status(i_license_list *, int index) {
  const auto &s = engine().statuses;
  return index >= 0 && index < static_cast<int>(s.size()) ? s[static_cast<size_t>(index)] : 4;
}

__attribute__((visibility("default"))) i_globals_t *i_global(void) { return &engine().globals; }

// Lines longer than 1023 characters are cut short, and the call always returns 1.
__attribute__((visibility("default"))) int i_debuglog(const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  engine().log.emplace_back(line);
  return 1;
}

// Returns vsnprintf's count, which is larger than size when the output was cut short.
__attribute__((visibility("default"))) int mc_snprintf(char *buf, size_t size, const char *format,
                                                       ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

__attribute__((visibility("default"))) size_t i_strlen(const char *s) {
  return s ? std::strlen(s) : 0;
}

// len is zeroed first so a failed read leaves it at 0; a null path is recorded and looked up as
// "". A hit returns a malloc'd copy with a terminator that len does not count: "Read me\n" gives
// len 8 in a 9-byte buffer.
__attribute__((visibility("default"))) char *i_read_file(const char *path, size_t *len, char *err,
                                                        size_t errlen) {
  if (len) *len = 0;
  engine().reads.emplace_back(path ? path : "");
  const auto found = engine().files.find(path ? path : "");
  if (found == engine().files.end()) {
    put_error(err, errlen, engine().read_error.c_str());
    return nullptr;
  }
  char *text = static_cast<char *>(std::malloc(found->second.size() + 1));
  std::memcpy(text, found->second.data(), found->second.size());
  text[found->second.size()] = '\0';
  if (len) *len = found->second.size();
  return text;
}

__attribute__((visibility("default"))) int i_installer_retrcredentials(char **email,
                                                                       char **password, char *err,
                                                                       size_t errlen) {
  // On failure the out-pointers are left untouched and only err is written.
  if (!engine().credentials_stored) {
    put_error(err, errlen, "no stored credentials");
    return 0;
  }
  *email = copy_or_null(engine().stored_user);
  *password = copy_or_null(engine().stored_password);
  return 1;
}

__attribute__((visibility("default"))) int i_installer_retrproxy(int *type, char **host,
                                                                 uint16_t *port, char **user,
                                                                 char **password,
                                                                 char **localnets, char *err,
                                                                 size_t errlen) {
  // The stored port is cast to uint16_t, so values above 65535 wrap, for example 70000 becomes
  // 4464.
  if (!engine().proxy_readable) {
    put_error(err, errlen, "installer.xml unreadable");
    return 0;
  }
  const StoredProxy &p = engine().proxy;
  *type = p.type;
  *host = copy_or_null(p.host);
  *port = static_cast<uint16_t>(p.port);
  *user = copy_or_null(p.user);
  *password = copy_or_null(p.password);
  *localnets = copy_or_null(p.localnets);
  return 1;
}

__attribute__((visibility("default"))) int i_installer_updateproxy(int type, const char *host,
                                                                   int port, const char *user,
                                                                   const char *password,
                                                                   const char *localnets,
                                                                   char *err, size_t errlen) {
  if (!engine().proxy_writable) {
    put_error(err, errlen, "installer.xml not writable");
    return 0;
  }
  // Each write is kept in order so the test can check what would have been saved; a null host,
  // user or password is stored as "".
  engine().proxy_writes.push_back(
      StoredProxy{type, host ? host : "", port, user ? user : "", password ? password : "",
                  localnets ? localnets : "(null)"});
  return 1;
}

}  // extern "C"
