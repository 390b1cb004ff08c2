// Reading a configuration file into entries, one per line.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "installer/config/config_internal.h"
#include "installer/config/config_io.h"
#include "installer_common.h"

namespace korvane::config {
namespace {

// What the writer puts between a section header and its comment. A header
// comment that begins with it is the writer's own form: it is taken off, so
// that a written file reads back to the same entries and is written again
// byte for byte.
constexpr std::string_view kWrittenCommentLead = "     #";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Lines split at LF; a final LF starts no empty line; a CR (or NUL) ends a
// line's text.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? text.npos : lf - start);
    line = line.substr(0, line.find_first_of(std::string_view("\r\0", 2)));
    lines.push_back(line);
    if (lf == std::string_view::npos || lf + 1 == text.size()) break;
    start = lf + 1;
  }
  return lines;
}

struct KeyLine {
  std::string key, value, comment;
};

KeyLine parse_key_line(std::string_view line) {
  enum class State { kKey, kValue, kComment } state = State::kKey;
  KeyLine out;
  std::size_t held = 0;
  for (char c : line) {
    switch (state) {
      case State::kKey:
        if (c == '=') state = State::kValue;
        else if (!is_blank(c)) out.key += c;
        break;
      case State::kValue:
        if (is_blank(c)) {
          ++held;
        } else if (c == '#' && held > 0) {
          held = 0;
          state = State::kComment;
        } else {
          if (!out.value.empty()) out.value.append(held, ' ');
          held = 0;
          out.value += c;
        }
        break;
      case State::kComment:
        if (c != '#' && c != '=') out.comment += c;
        break;
    }
  }
  return out;
}

// Name inside the brackets and the text around them.
void parse_section_line(std::string_view line, std::string &name, std::string &comment) {
  bool collecting = false;
  for (char c : line) {
    if (c == '[') {
      name.clear();
      collecting = true;
    } else if (c == ']') {
      collecting = false;
    } else if (collecting) {
      name += c;
    } else {
      comment += c;
    }
  }
  if (comment.compare(0, kWrittenCommentLead.size(), kWrittenCommentLead) == 0) {
    comment.erase(0, kWrittenCommentLead.size());
  }
}

// Position of the first `c` before any '#', or npos.
std::size_t before_hash(std::string_view line, char c, std::size_t from = 0) {
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line[i] == '#') return std::string_view::npos;
    if (line[i] == c) return i;
  }
  return std::string_view::npos;
}

// One line's entry; NULL in `entry` with true for a nameless section header.
bool classify(std::string_view line, K_config_entry *&entry) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    entry = new_entry(K_CONFIG_BLANK, nullptr, nullptr, nullptr);
  } else if (line[first] == '#') {
    const std::string comment(line.substr(line.find('#') + 1));
    entry = new_entry(K_CONFIG_COMMENT, nullptr, nullptr, comment.c_str());
  } else if (before_hash(line, '=') != std::string_view::npos) {
    const KeyLine kv = parse_key_line(line);
    entry = new_entry(K_CONFIG_KEYVAL, kv.key.c_str(), kv.value.c_str(), kv.comment.c_str());
  } else if (const std::size_t open = before_hash(line, '[');
             open != std::string_view::npos && before_hash(line, ']', open) != std::string_view::npos) {
    std::string name, comment;
    parse_section_line(line, name, comment);
    if (name.empty()) {
      entry = nullptr;
      return true;
    }
    entry = new_entry(K_CONFIG_SECTION, name.c_str(), nullptr, comment.c_str());
  } else {
    const std::string comment(line);
    entry = new_entry(K_CONFIG_COMMENT, nullptr, nullptr, comment.c_str());
  }
  return false;
}

}  // namespace

bool reads_back_as_section(std::string_view line, std::string_view name, std::string_view comment) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] == '#') return false;
  if (before_hash(line, '=') != std::string_view::npos) return false;
  const std::size_t open = before_hash(line, '[');
  if (open == std::string_view::npos || before_hash(line, ']', open) == std::string_view::npos) return false;
  std::string read_name, read_comment;
  parse_section_line(line, read_name, read_comment);
  return read_name == name && read_comment == comment;
}

}  // namespace korvane::config

using namespace korvane::config;

namespace korvane::config {

K_config_entry *config_from_text(std::string_view text, std::string &why, bool *nameless) {
  std::unique_ptr<K_config_entry, int (*)(K_config_entry *)> head(nullptr, K_config_free);
  K_config_entry *tail = nullptr;
  std::size_t number = 0;
  for (std::string_view line : split_lines(text)) {
    ++number;
    K_config_entry *entry = nullptr;
    if (classify(line, entry)) {
      why = "line " + std::to_string(number) + " is a section header without a name";
      if (nameless) *nameless = true;
      return nullptr;
    }
    if (!entry) {
      why = "out of memory";
      return nullptr;
    }
    if (tail) tail->next = entry;
    else head.reset(entry);
    tail = entry;
  }
  return head.release();
}

K_config_entry *read_config(const char *path, std::string &why, bool *nameless) {
  char err[512] = "";
  size_t len = 0;
  std::unique_ptr<char, void (*)(void *)> text(i_read_file(path, &len, err, sizeof err), std::free);
  if (!text) {
    why = *err ? err : "unable to read";
    return nullptr;
  }
  return config_from_text(std::string_view(text.get(), len), why, nameless);
}

}  // namespace korvane::config

extern "C" K_config_entry *K_config_read(const char *path, char *err, size_t errlen) {
  std::string why;
  bool nameless = false;
  K_config_entry *config = read_config(path, why, &nameless);
  // A nameless section header fails the read without a message.
  if (!config) set_error(err, errlen, nameless ? "" : why);
  return config;
}
