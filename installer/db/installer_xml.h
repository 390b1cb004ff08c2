// Reading installer.xml, and editing it under a lock with an atomic replace.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mxml.h"

namespace korvane::db {

// Source path that log lines and some messages of the database name.
inline constexpr const char *kMainFuncs = "../common/c/installer/installer_main_funcs";

// An owned parsed document.
class XmlDoc {
 public:
  XmlDoc() = default;
  explicit XmlDoc(MXML_NODE *base) : base_(base) {}
  XmlDoc(XmlDoc &&other) noexcept : base_(other.base_) { other.base_ = nullptr; }
  XmlDoc &operator=(XmlDoc &&other) noexcept;
  XmlDoc(const XmlDoc &) = delete;
  XmlDoc &operator=(const XmlDoc &) = delete;
  ~XmlDoc();
  MXML_NODE *base() const { return base_; }
  explicit operator bool() const { return base_ != nullptr; }

 private:
  MXML_NODE *base_ = nullptr;
};

// The message of a failed step: written to the caller's buffer at the end.
struct Failure {
  std::string message;
};

void put_error(char *err, std::size_t errlen, const std::string &message);

// The file's path under the root prefix.
std::string installer_xml_path();

// Reads and parses the file; on failure the reader's or parser's message,
// and `read_failed` tells which of the two failed.
std::optional<XmlDoc> load_installer_xml(std::string &err, bool *read_failed = nullptr);

// Read-edit-write under the folder lock: `edit` changes the tree and answers
// true to have it written, false to leave the file alone (with `failure`
// empty for success without a change). Answers 1/0 with the message in err.
using Editor = std::function<bool(MXML_NODE *base, Failure &failure)>;
int edit_installer_xml(char *err, std::size_t errlen, const Editor &edit);

// Tree helpers; texts are escaped and unescaped here.
std::vector<MXML_NODE *> matches(MXML_NODE *node, const char *path);
MXML_NODE *first_match(MXML_NODE *node, const char *path);
// The root Installer element; none with the settings' "invalid installer.xml
// file" message in `failure`.
MXML_NODE *installer_element(MXML_NODE *base, Failure &failure);
std::optional<std::string> text_of(MXML_NODE *node, const char *path);  // none: missing or empty
std::string text_or_empty(MXML_NODE *node, const char *path);
// Edits throw XmlEditError when the tree refuses them (no memory, a node that
// takes no children); edit_installer_xml then writes nothing and answers 0
// with the message.
struct XmlEditError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
void set_text(MXML_NODE *parent, const char *name, const char *value);  // first match, or appended
MXML_NODE *append_element(MXML_NODE *parent, const char *name, const char *value);

}  // namespace korvane::db
