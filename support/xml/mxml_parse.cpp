// The parser: a text to a document tree. Tags and text are taken straight
// from the input (no intermediate copy of the whole text); every observable
// rule (line counting, quotes, comments, white space, messages) follows the
// character-by-character reading the format was defined by.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/c_boundary.h"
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

// Byte classes for the two scanning loops, so each byte costs one lookup.
enum : uint8_t { kLineFeed = 1, kQuote = 2, kTagEnd = 4, kTextEnd = 8, kBlank = 16, kNul = 32, kEquals = 64 };

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  classes['\n'] = kLineFeed | kBlank;
  classes[' '] = classes['\t'] = classes['\r'] = kBlank;
  classes['"'] = classes['\''] = kQuote;
  classes['>'] = kTagEnd;
  classes['<'] = kTextEnd;
  classes['='] = kEquals;
  classes[0] = kNul;
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = make_classes();

uint8_t class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }

int count_lines(const char *begin, const char *end) {
  return static_cast<int>(std::count(begin, end, '\n'));
}

class Parser {
 public:
  Parser(char *err, uint32_t errlen) : err_(err), errlen_(errlen) {}
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;
  // Only an exception leaves nodes here that no element holds yet.
  ~Parser() {
    for (MXML_NODE *node : pending_) MXML_free_node(node, nullptr, 0);
  }

  MXML_NODE *run(const char *text, int32_t length) {
    NodeOwner base(MXML_init_basenode(err_, errlen_));
    if (!base) return nullptr;
    current_ = base.get();
    open_starts_.push_back(0);
    const bool ok = text == nullptr || length < 1 || read(text, text + length);
    // Children wait in pending_ until their element closes; whatever is still
    // open is linked now so that a failed parse frees it with the tree.
    const bool linked = link_open_elements();
    if (!ok || !linked) return nullptr;
    return base.release();
  }

 private:
  bool read(const char *p, const char *const end) {
    const MXML_NODE *const base = current_;
    int line = 1;
    while (p < end) {
      // Outside a tag: everything up to the next '<' is text.
      const char *stop = p;
      uint8_t seen = 0;
      bool blank = true;
      for (; stop < end; ++stop) {
        const uint8_t k = class_of(*stop);
        if (k & kTextEnd) break;
        seen |= k;
        blank = blank && (k & kBlank);
        if (k & kLineFeed) ++line;
      }
      if (!blank && !add_data({p, static_cast<size_t>(stop - p)}, seen)) return false;
      if (stop == end) break;
      p = stop + 1;

      // A comment opens only with "!--" right after the '<'; its end is looked
      // for from the second '-' on, so "<!--->" is a whole comment.
      if (end - p >= 3 && p[0] == '!' && p[1] == '-' && p[2] == '-') {
        const void *close = memmem(p + 2, end - (p + 2), "-->", 3);
        if (close == nullptr) {
          report(err_, errlen_, "%s(): missing end of comment (line: %d)", kSource, line);
          return false;
        }
        const char *after = static_cast<const char *>(close) + 3;
        line += count_lines(p, after);
        p = after;
        continue;
      }

      // Inside a tag: up to the first '>' outside quotes.
      char quote = 0;
      const char *t = p;
      seen = 0;
      for (; t < end; ++t) {
        const uint8_t k = class_of(*t);
        if (k == 0) continue;
        seen |= k;
        if (k & kLineFeed) {
          ++line;
        } else if (quote != 0) {
          if (*t == quote) quote = 0;
        } else if (k & kQuote) {
          quote = *t;
        } else if (k & kTagEnd) {
          break;
        }
      }
      if (t == end) break;  // an unfinished tag at the end is dropped
      if (t > p && !add_tag({p, static_cast<size_t>(t - p)}, seen, line)) return false;
      p = t + 1;
    }
    if (current_ != base) {
      report(err_, errlen_, "%s(): missing closing tag statement(s) (line: %d)", kSource, line);
      return false;
    }
    return true;
  }

  // Gives the open element its collected children as one array.
  bool link_children() {
    const size_t start = open_starts_.back();
    open_starts_.pop_back();
    const size_t count = pending_.size() - start;
    if (count == 0) return true;
    auto *tag = static_cast<MXML_TAG *>(current_->payload);
    const size_t bytes = count * sizeof(MXML_NODE *);
    auto *children = static_cast<MXML_NODE **>(std::malloc(bytes));
    if (children == nullptr) {
      report(err_, errlen_, "%s(): can't allocate %ld bytes of memory", kSource, static_cast<long>(bytes));
      for (size_t i = start; i < pending_.size(); ++i) MXML_free_node(pending_[i], nullptr, 0);
      pending_.resize(start);
      return false;
    }
    std::memcpy(children, pending_.data() + start, bytes);
    tag->branches = children;
    tag->num_branches = static_cast<int32_t>(count);
    pending_.resize(start);
    return true;
  }

  bool link_open_elements() {
    bool ok = true;
    while (!open_starts_.empty()) {
      ok = link_children() && ok;
      if (current_->parent != nullptr) current_ = current_->parent;
    }
    return ok;
  }

  // Text between tags; white space alone is dropped.
  bool add_data(std::string_view text, uint8_t seen) {
    if (seen & kNul) {
      text = up_to_nul(text);
      if (std::all_of(text.begin(), text.end(), is_space)) return true;
    }
    char *copy = copy_text(text);
    if (copy == nullptr) {
      report(err_, errlen_, "%s(): could not allocate %ld bytes of memory", kSource,
             static_cast<long>(text.size() + 1));
      return false;
    }
    MXML_NODE *node = new_node(current_, MXML_TYPE_DATA, nullptr, err_, errlen_);
    if (node == nullptr) {
      std::free(copy);
      return false;
    }
    node->payload = copy;
    pending_.push_back(node);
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

  bool add_tag(std::string_view text, uint8_t seen, int line) {
    if (seen & kNul) {
      text = up_to_nul(text);
      if (text.empty()) return true;
    }
    // A tag without white space, quotes or '=' is already in normal form.
    std::string_view body = text;
    if (seen & (kBlank | kQuote | kEquals | kNul)) {
      normalise(text);
      body = norm_;
    }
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

    MXML_NODE *node = new_node(current_, type, nullptr, err_, errlen_);
    if (node == nullptr) return false;
    pending_.push_back(node);
    auto *tag = static_cast<MXML_TAG *>(node->payload);
    if (!set_tag_name(tag, name, err_, errlen_)) return false;
    if (!attributes.empty()) add_attributes(tag, attributes);
    if (becomes_current) {
      current_ = node;
      open_starts_.push_back(pending_.size());
    }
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
    if (!iequal(name, {open_name, strnlen(open_name, name.size() + 1)})) {
      report(err_, errlen_, "%s(): Cannot close tag '%.*s', only eligible close is '%s' (line: %d)",
             kSource, static_cast<int>(name.size()), name.data(), open_name, line);
      return false;
    }
    // Back to the parent even on failure: the clean-up links the elements
    // still open, and this one is closed already.
    const bool linked = link_children();
    current_ = current_->parent;
    return linked;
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
  // The work lists start in a buffer on the stack: growing them on the heap
  // while the previous document's small blocks sit freed makes malloc merge
  // them all, which costs more than the parse itself.
  std::array<std::byte, 32768> scratch_;
  std::pmr::monotonic_buffer_resource arena_{scratch_.data(), scratch_.size()};
  std::pmr::vector<MXML_NODE *> pending_{&arena_};  // children of the open elements, in order
  std::pmr::vector<size_t> open_starts_{&arena_};   // where each open element's children begin
};

}  // namespace
}  // namespace korvane::mxml

extern "C" MXML_NODE *MXML_parse(const char *text, int32_t length, char *err, uint32_t errlen) {
  using korvane::mxml::kSource;
  return korvane::at_c_boundary(
      nullptr, [&] { return korvane::mxml::Parser(err, errlen).run(text, length); },
      [&](const std::string &why) {
        if (why == "out of memory") {
          korvane::mxml::report(err, errlen, "%s(): could not allocate %ld bytes of memory", kSource,
                                static_cast<long>(length));
        } else {
          korvane::mxml::report(err, errlen, "%s(): %s", kSource, why.c_str());
        }
      });
}
