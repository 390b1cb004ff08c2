// The writer: a document tree back to text, one element per line, indented
// with tabs, nothing escaped.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/c_boundary.h"
#include "support/xml/mxml_internal.h"

using korvane::mxml::kSource;
using korvane::mxml::report;

namespace {

// The buffer grows in steps of 102400 bytes, so its size is always a whole multiple of this.
constexpr size_t kStep = 102400;

// The result buffer: malloc'd, grown in whole steps, NUL-terminated after
// every addition. Handed to the caller at the end.
class OutputBuffer {
 public:
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;
  ~OutputBuffer() { std::free(data_); }

  bool append(std::string_view text) {
    // The +1 keeps room for the NUL written after every addition.
    if (used_ + text.size() + 1 > size_ && !grow(text.size())) return false;
    std::memcpy(data_ + used_, text.data(), text.size());
    used_ += text.size();
    data_[used_] = '\0';
    return true;
  }
  bool append(char c) { return append(std::string_view(&c, 1)); }
  bool append_tabs(int count) {
    for (int i = 0; i < count; ++i) {
      if (!append('\t')) return false;
    }
    return true;
  }
  // An empty buffer counts as a line start, so the first tag gets no leading newline.
  bool ends_line() const { return used_ == 0 || data_[used_ - 1] == '\n'; }
  size_t used() const { return used_; }
  // Ownership passes to the caller, and the destructor then frees nothing.
  char *release() {
    char *data = data_;
    data_ = nullptr;
    return data;
  }

 private:
  bool grow(size_t n) {
    // This rounds up past the next multiple: with used_ 102000 and n 500, (102501 / 102400 + 1) *
    // 102400 = 204800. A failed realloc leaves the old block in data_ for the destructor to free.
    const size_t size = ((used_ + n + 1) / kStep + 1) * kStep;
    auto *grown = static_cast<char *>(std::realloc(data_, size));
    if (grown == nullptr) return false;
    data_ = grown;
    size_ = size;
    return true;
  }

  char *data_ = nullptr;
  size_t used_ = 0;
  size_t size_ = 0;
};

enum class Form { kOpening, kEmpty, kClosing };

const MXML_TAG *tag_of(const MXML_NODE *node) { return static_cast<const MXML_TAG *>(node->payload); }

bool has_children(const MXML_NODE *node) {
  const MXML_TAG *tag = tag_of(node);
  return tag != nullptr && tag->num_branches > 0;
}

bool last_child_is_data(const MXML_TAG *tag) {
  if (tag == nullptr || tag->num_branches == 0) return false;
  const MXML_NODE *last = tag->branches[tag->num_branches - 1];
  return last != nullptr && last->type == MXML_TYPE_DATA;
}

bool write_tag(OutputBuffer &out, const MXML_NODE *node, int level, Form form) {
  const MXML_TAG *tag = tag_of(node);
  const bool info = node->type == MXML_TYPE_INFO;
  const bool closing = form == Form::kClosing;
  // A closing tag that follows text is placed right after it, as in "<a>hi</a>", rather than on a
  // new indented line.
  const bool hug_text = closing && last_child_is_data(tag);
  bool ok = true;
  if (!hug_text) {
    if (!out.ends_line()) ok = ok && out.append('\n');
    // The indent is level - 1 tabs. Callers pass depth + 1, so a top-level element (depth 0) gets
    // none and its children get one.
    ok = ok && out.append_tabs(level - 1);
  }
  ok = ok && out.append('<');
  if (info) ok = ok && out.append('?');
  if (closing) ok = ok && out.append('/');
  if (tag != nullptr && tag->name != nullptr) ok = ok && out.append(tag->name);
  if (!closing && tag != nullptr) {
    for (int i = 0; ok && i < tag->num_elements; ++i) {
      const MXML_KEYVAL &attribute = tag->elements[i];
      // Keys and values are written as stored, with nothing escaped, and each value goes between
      // double quotes; a null key or value prints as empty.
      ok = out.append(' ') && out.append(attribute.key != nullptr ? attribute.key : "") &&
           out.append("=\"") && out.append(attribute.value != nullptr ? attribute.value : "") &&
           out.append('"');
    }
  }
  if (info) {
    ok = ok && out.append('?');
  } else if (form == Form::kEmpty) {
    ok = ok && out.append('/');
  }
  ok = ok && out.append('>');
  // Only an opening TAG leaves its line open, so a text child can follow on the same line. INFO,
  // empty and closing tags end the line.
  if (form != Form::kOpening || info) ok = ok && out.append('\n');
  return ok;
}

// Depth first with an explicit stack, so deep documents cannot exhaust the
// call stack. A frame is an element whose children are being written.
bool write_document(OutputBuffer &out, const MXML_NODE *base) {
  struct Frame {
    const MXML_NODE *node;
    int32_t next;
    int depth;
  };
  // The base node is the root frame at depth -1. Its children get depth 0, and the base itself
  // never writes a tag.
  std::vector<Frame> stack{{base, 0, -1}};
  while (!stack.empty()) {
    Frame &frame = stack.back();
    const MXML_TAG *tag = tag_of(frame.node);
    // Once all children are written, the closing tag is emitted (the base has none) and control
    // returns to the parent frame.
    if (tag == nullptr || frame.next >= tag->num_branches) {
      if (frame.node != base && !write_tag(out, frame.node, frame.depth + 1, Form::kClosing)) return false;
      stack.pop_back();
      continue;
    }
    // next is advanced here, before the push below can move the vector and leave `frame` dangling.
    const MXML_NODE *child = tag->branches[frame.next++];
    const int depth = frame.depth + 1;
    // Null children and nodes of other types are skipped.
    if (child == nullptr) continue;
    if (child->type == MXML_TYPE_DATA) {
      // Text is copied as stored, up to its NUL.
      if (child->payload != nullptr && !out.append(static_cast<const char *>(child->payload))) return false;
    } else if (child->type == MXML_TYPE_TAG || child->type == MXML_TYPE_INFO) {
      // An element without children becomes one self-closing tag and never gets a frame.
      if (!has_children(child)) {
        if (!write_tag(out, child, depth + 1, Form::kEmpty)) return false;
      } else {
        if (!write_tag(out, child, depth + 1, Form::kOpening)) return false;
        stack.push_back({child, 0, depth});  // invalidates `frame`
      }
    }
  }
  return true;
}

}  // namespace

extern "C" char *MXML_output(uint32_t *outlen, MXML_NODE *base, char *err, uint32_t errlen) {
  if (outlen != nullptr) *outlen = 0;
  if (base == nullptr || base->type != MXML_TYPE_BASE) {
    report(err, errlen, "%s(): Base node not passed to function", kSource);
    return nullptr;
  }
  // A base without children returns nullptr with outlen 0 and no message.
  if (!has_children(base)) return nullptr;
  return korvane::at_c_boundary(
      nullptr,
      [&]() -> char * {
        OutputBuffer out;
        if (!write_document(out, base)) {
          // write_document fails only when the buffer cannot grow, so the message names the bytes
          // used plus one step as an estimate of the request.
          report(err, errlen, "%s(): could not allocate %ld bytes of memory", kSource,
                 static_cast<long>(out.used() + kStep));
          return nullptr;
        }
        // The length does not count the trailing NUL.
        if (outlen != nullptr) *outlen = static_cast<uint32_t>(out.used());
        return out.release();
      },
      [&](const std::string &why) {
        // An "out of memory" text is reported as a failure to allocate one step; any other text is
        // reported as given.
        if (why == "out of memory") {
          report(err, errlen, "%s(): could not allocate %ld bytes of memory", kSource, static_cast<long>(kStep));
        } else {
          report(err, errlen, "%s(): %s", kSource, why.c_str());
        }
      });
}
