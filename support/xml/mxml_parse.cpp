// The parser: a text to a document tree. Tags and text are taken straight
// from the input (no intermediate copy of the whole text); every observable
// rule (line counting, quotes, comments, white space, messages) follows the
// character-by-character reading the format was defined by.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/xml/mxml_internal.h"

namespace korvane::mxml {
namespace {

struct NodeDeleter {
  void operator()(MXML_NODE *node) const { MXML_free_node(node, nullptr, 0); }
};
using NodeOwner = std::unique_ptr<MXML_NODE, NodeDeleter>;

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_quote(char c) { return c == '"' || c == '\''; }

// Stored texts are C strings: a NUL byte ends them.
std::string_view up_to_nul(std::string_view text) {
  const void *nul = std::memchr(text.data(), '\0', text.size());
  return nul == nullptr ? text : text.substr(0, static_cast<const char *>(nul) - text.data());
}

int count_lines(const char *begin, const char *end) {
  return static_cast<int>(std::count(begin, end, '\n'));
}

class Parser {
 public:
  Parser(char *err, uint32_t errlen) : err_(err), errlen_(errlen) {}

  MXML_NODE *run(const char *text, int32_t length) {
    NodeOwner base(MXML_init_basenode(err_, errlen_));
    if (!base) return nullptr;
    current_ = base.get();
    if (text == nullptr || length < 1) return base.release();

    const char *p = text;
    const char *const end = text + length;
    int line = 1;
    while (p < end) {
      // Outside a tag: everything up to the next '<' is text.
      const char *open = static_cast<const char *>(std::memchr(p, '<', end - p));
      const char *stop = open != nullptr ? open : end;
      line += count_lines(p, stop);
      if (stop > p && !add_data({p, static_cast<size_t>(stop - p)})) return nullptr;
      if (open == nullptr) break;
      p = open + 1;

      // A comment opens only with "!--" right after the '<'; its end is looked
      // for from the second '-' on, so "<!--->" is a whole comment.
      if (end - p >= 3 && p[0] == '!' && p[1] == '-' && p[2] == '-') {
        const void *close = memmem(p + 2, end - (p + 2), "-->", 3);
        if (close == nullptr) {
          report(err_, errlen_, "%s(): missing end of comment (line: %d)", kSource, line);
          return nullptr;
        }
        const char *after = static_cast<const char *>(close) + 3;
        line += count_lines(p, after);
        p = after;
        continue;
      }

      // Inside a tag: up to the first '>' outside quotes.
      char quote = 0;
      const char *t = p;
      for (; t < end; ++t) {
        const char c = *t;
        if (c == '\n') {
          ++line;
        } else if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (is_quote(c)) {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (t == end) break;  // an unfinished tag at the end is dropped
      if (t > p && !add_tag({p, static_cast<size_t>(t - p)}, line)) return nullptr;
      p = t + 1;
    }
    if (current_ != base.get()) {
      report(err_, errlen_, "%s(): missing closing tag statement(s) (line: %d)", kSource, line);
      return nullptr;
    }
    return base.release();
  }

 private:
  // Text between tags; white space alone is dropped.
  bool add_data(std::string_view text) {
    text = up_to_nul(text);
    if (std::all_of(text.begin(), text.end(), is_space)) return true;
    char *copy = copy_text(text);
    if (copy == nullptr) {
      report(err_, errlen_, "%s(): could not allocate %ld bytes of memory", kSource,
             static_cast<long>(text.size() + 1));
      return false;
    }
    MXML_NODE *node = nullptr;
    if (!MXML_add_branch(current_, MXML_TYPE_DATA, nullptr, &node, err_, errlen_)) {
      std::free(copy);
      return false;
    }
    node->payload = copy;
    return true;
  }

  // Runs of white space outside quotes become one space; none at the start or
  // end, none around '='. Quoted text is kept as written.
  void normalise(std::string_view text) {
    norm_.clear();
    char quote = 0;
    for (const char c : text) {
      if (quote != 0) {
        if (c == quote) quote = 0;
        norm_ += c;
      } else if (is_quote(c)) {
        quote = c;
        norm_ += c;
      } else if (is_space(c)) {
        if (!norm_.empty() && norm_.back() != ' ' && norm_.back() != '=') norm_ += ' ';
      } else if (c == '=') {
        if (!norm_.empty() && norm_.back() == ' ') norm_.pop_back();
        norm_ += c;
      } else {
        norm_ += c;
      }
    }
    if (quote == 0 && !norm_.empty() && norm_.back() == ' ') norm_.pop_back();
  }

  bool tagname_empty(int line) {
    report(err_, errlen_, "%s(): Tagname is empty (line: %d)", kSource, line);
    return false;
  }

  bool add_tag(std::string_view text, int line) {
    text = up_to_nul(text);
    if (text.empty()) return true;
    normalise(text);
    std::string_view body = norm_;
    if (body.empty()) return tagname_empty(line);

    int type = MXML_TYPE_TAG;
    bool closing = false;
    bool becomes_current = false;
    switch (body.front()) {
      case '!':
        return true;  // comment or declaration
      case '?':
        if (body.back() != '?') {
          report(err_, errlen_, "%s(): INFO Tag missing terminating '?' (line: %d)", kSource, line);
          return false;
        }
        body = body.size() >= 2 ? body.substr(1, body.size() - 2) : std::string_view{};
        type = MXML_TYPE_INFO;
        break;
      case '/':
        body.remove_prefix(1);
        closing = true;
        break;
      default:
        if (body.back() == '/') {
          body.remove_suffix(1);
        } else {
          becomes_current = true;
        }
    }

    const size_t space = body.find(' ');
    const std::string_view name = body.substr(0, space);
    const std::string_view attributes =
        space == std::string_view::npos ? std::string_view{} : body.substr(space + 1);
    if (name.empty()) return tagname_empty(line);
    if (closing) return close_tag(name, line);

    MXML_NODE *node = nullptr;
    if (!MXML_add_branch(current_, type, nullptr, &node, err_, errlen_)) return false;
    auto *tag = static_cast<MXML_TAG *>(node->payload);
    if (!set_tag_name(tag, name, err_, errlen_)) return false;
    add_attributes(tag, attributes);
    if (becomes_current) current_ = node;
    return true;
  }

  bool close_tag(std::string_view name, int line) {
    if (current_->type != MXML_TYPE_TAG) {
      report(err_, errlen_, "%s(): Cannot close tag of this type : %d (line: %d)", kSource,
             current_->type, line);
      return false;
    }
    const char *open_name = static_cast<MXML_TAG *>(current_->payload)->name;
    if (open_name == nullptr) open_name = "";
    if (!iequal(name, open_name)) {
      report(err_, errlen_, "%s(): Cannot close tag '%.*s', only eligible close is '%s' (line: %d)",
             kSource, static_cast<int>(name.size()), name.data(), open_name, line);
      return false;
    }
    current_ = current_->parent;
    return true;
  }

  // Pieces split at spaces outside quotes; key=value with one quote character
  // taken off each end of the value, or a bare key. A repeated key keeps its
  // first value: the repeat is dropped and its message stays in err.
  void add_attributes(MXML_TAG *tag, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      const size_t start = i;
      char quote = 0;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (is_quote(c)) {
          quote = c;
        } else if (c == ' ') {
          break;
        }
      }
      const std::string_view piece = text.substr(start, i - start);
      ++i;
      if (piece.empty()) continue;
      const size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        add_attribute(tag, piece, std::nullopt, err_, errlen_);
        continue;
      }
      std::string_view value = piece.substr(eq + 1);
      if (!value.empty() && is_quote(value.front())) value.remove_prefix(1);
      if (!value.empty() && is_quote(value.back())) value.remove_suffix(1);
      add_attribute(tag, piece.substr(0, eq), value, err_, errlen_);
    }
  }

  char *err_;
  uint32_t errlen_;
  MXML_NODE *current_ = nullptr;
  std::string norm_;
};

}  // namespace
}  // namespace korvane::mxml

extern "C" MXML_NODE *MXML_parse(const char *text, int32_t length, char *err, uint32_t errlen) {
  try {
    return korvane::mxml::Parser(err, errlen).run(text, length);
  } catch (...) {
    korvane::mxml::report(err, errlen, "%s(): could not allocate %ld bytes of memory",
                          korvane::mxml::kSource, static_cast<long>(length));
    return nullptr;
  }
}
