// Writing entries back as a file, every line ended by CR LF.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/c_text.h"
#include "installer/config/config_internal.h"
#include "installer/config/config_io.h"
#include "installer_common.h"

namespace korvane::config {
namespace {

bool has_text(const char *s) { return s && *s; }

constexpr std::string_view kCommentLead = "     #";

void append_comment(std::string &out, const char *comment) {
  if (has_text(comment)) {
    out += kCommentLead;
    out += comment;
  }
}

// A section header line that reads back as the same entry. The usual form
// cannot hold a name with '#' or '=' (the reader would take the line for a
// comment or a key); the reader also accepts "[]", a '#', the comment and
// then '[' with the name running to the end of the line, which holds any
// name and comment without brackets. An entry neither form holds (brackets
// in its texts, which only an edit can put there) keeps the usual form.
std::string section_line(const char *name, const char *comment) {
  std::string line = "[" + std::string(name) + "]";
  append_comment(line, comment);
  const std::string_view want_comment = comment ? comment : "";
  if (reads_back_as_section(line, name, want_comment)) return line;
  std::string other = "[]" + std::string(kCommentLead) + std::string(want_comment) + "[" + name;
  return reads_back_as_section(other, name, want_comment) ? other : line;
}

std::string serialise(const K_config_entry *config) {
  std::string out;
  for (const K_config_entry *e = config; e; e = e->next) {
    switch (e->type) {
      case K_CONFIG_BLANK:
        out += "\r\n";
        break;
      case K_CONFIG_COMMENT:
        out += '#';
        if (e->comment) out += e->comment;
        out += "\r\n";
        break;
      case K_CONFIG_SECTION:
        if (!has_text(e->name)) break;
        out += section_line(e->name, e->comment);
        out += "\r\n";
        break;
      case K_CONFIG_KEYVAL:
        if (!has_text(e->name)) break;
        out += e->name;
        out += '=';
        if (e->value) out += e->value;
        append_comment(out, e->comment);
        out += "\r\n";
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace

std::string config_text(const K_config_entry *config) { return serialise(config); }

}  // namespace korvane::config

using namespace korvane::config;

extern "C" char *K_config_write_str(size_t *len, K_config_entry *config) {
  if (len) *len = 0;
  const std::string text = serialise(config);
  if (text.empty()) return nullptr;
  char *out = korvane::malloc_copy(text);
  if (out && len) *len = text.size();
  return out;
}

extern "C" int K_config_write(const char *path, K_config_entry *config, char *err, size_t errlen) {
  size_t len = 0;
  std::unique_ptr<char, void (*)(void *)> text(K_config_write_str(&len, config), std::free);
  if (!text) {
    i_debuglog("%s(): K_config_write_str returned NULL: %s\r\n", kConfigSource, path ? path : "(null)");
    return 0;
  }
  if (i_write_file(path, text.get(), len, err, errlen) != 1) {
    i_debuglog("%s(): i_write_file returned NULL: %s\r\n", kConfigSource, err ? err : "");
    return 0;
  }
  return 1;
}
