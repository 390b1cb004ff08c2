/*
 * Owns the parsed installer.xml and runs every change to it as one locked read-edit-write.
 * edit_installer_xml takes the folder lock, loads and parses the file into an XmlDoc, and hands
 * its base node to the caller's Editor. Only when the editor answers true does it serialize the
 * tree and replace the file. Editors change the tree through set_text and append_element, which
 * check for XML 1.0 characters, escape texts and throw XmlEditError when a step fails, so nothing
 * is written for a half-made edit. Readers use matches, first_match and text_of, which unescape
 * what they return.
 */
#include "installer/db/installer_xml.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "installer/common/common_internal.h"
#include "installer/db/xml_text.h"
#include "installer_common.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace korvane::db {

// Self-move is skipped because destroying this first would free the tree that both objects point
// at. Otherwise the old tree is freed before the pointer is taken over, and the source is left
// null so its destructor frees nothing.
XmlDoc &XmlDoc::operator=(XmlDoc &&other) noexcept {
  if (this != &other) {
    this->~XmlDoc();
    base_ = other.base_;
    other.base_ = nullptr;
  }
  return *this;
}

XmlDoc::~XmlDoc() {
  // A default-built or moved-from document holds null and frees nothing here.
  if (base_) MXML_free_node(base_, nullptr, 0);
  base_ = nullptr;
}

void put_error(char *err, std::size_t errlen, const std::string &message) {
  set_error(err, errlen, message);
}

std::string installer_xml_path() { return rooted_path(kInstallerXml); }

std::optional<XmlDoc> load_installer_xml(std::string &err, bool *read_failed) {
  // read_failed starts true so that every return before the parse reports a read failure. It turns
  // false only once the text is in hand, so a parse error leaves it false.
  if (read_failed) *read_failed = true;
  char msg[512] = "";
  size_t len = 0;
  MallocText text(i_read_file(installer_xml_path().c_str(), &len, msg, sizeof msg));
  if (!text) {
    err = msg;
    return std::nullopt;
  }
  // The parser takes an int32_t length, so a longer file is refused rather than parsed in part.
  if (len > INT32_MAX) {
    err = "installer.xml is too large";
    return std::nullopt;
  }
  if (read_failed) *read_failed = false;
  MXML_NODE *base = MXML_parse(text.get(), static_cast<int32_t>(len), msg, sizeof msg);
  if (!base) {
    err = msg;
    return std::nullopt;
  }
  return XmlDoc(base);
}

int edit_installer_xml(char *err, std::size_t errlen, const Editor &edit) {
  const std::string path = installer_xml_path();
  // The lock is taken before the read and released only when this function returns, so the file
  // read and the file written belong to one locked step.
  FolderLock lock(path);
  if (!lock.held()) {
    put_error(err, errlen, lock.error());
    return 0;
  }
  std::string message;
  std::optional<XmlDoc> doc = load_installer_xml(message);
  if (!doc) {
    put_error(err, errlen, message);
    return 0;
  }
  Failure failure;
  bool changed = false;
  try {
    changed = edit(doc->base(), failure);
  } catch (const XmlEditError &e) {
    // A half-made edit is never written: the file keeps its old entries.
    put_error(err, errlen, e.what());
    return 0;
  }
  // False with an empty message is a success without a change (answer 1); false with a message is
  // a failure (answer 0). In both cases nothing is written.
  if (!changed) {
    if (failure.message.empty()) return 1;
    put_error(err, errlen, failure.message);
    return 0;
  }
  char msg[512] = "";
  uint32_t outlen = 0;
  MallocText out(MXML_output(&outlen, doc->base(), msg, sizeof msg));
  if (!out) {
    put_error(err, errlen, msg);
    return 0;
  }
  // The serialized text is passed with its length from MXML_output, not measured by its
  // terminating NUL.
  if (!replace_file_contents(path, std::string_view(out.get(), outlen), message)) {
    put_error(err, errlen, message);
    return 0;
  }
  return 1;
}

// Copies the scan's array into a vector and frees it. The array is read only when it is non-null,
// so no match gives an empty vector.
std::vector<MXML_NODE *> matches(MXML_NODE *node, const char *path) {
  int count = 0;
  MXML_NODE **found = MXML_node_scan_matches(node, path, &count);
  std::vector<MXML_NODE *> out;
  if (found) out.assign(found, found + count);
  std::free(found);
  return out;
}

MXML_NODE *first_match(MXML_NODE *node, const char *path) {
  auto all = matches(node, path);
  return all.empty() ? nullptr : all.front();
}

MXML_NODE *installer_element(MXML_NODE *base, Failure &failure) {
  MXML_NODE *installer = first_match(base, "Installer");
  // The message carries the kMainFuncs prefix, for example
  // "../common/c/installer/installer_main_funcs(): invalid installer.xml file".
  if (!installer) failure.message = std::string(kMainFuncs) + "(): invalid installer.xml file";
  return installer;
}

std::optional<std::string> text_of(MXML_NODE *node, const char *path) {
  const char *raw = i_mxml_grab_first_value(node, path);
  // A missing element and an empty one both give nullopt, so callers cannot tell them apart.
  if (!raw || !*raw) return std::nullopt;
  return xml_unescape(raw);
}

std::string text_or_empty(MXML_NODE *node, const char *path) {
  return text_of(node, path).value_or(std::string());
}

namespace {

[[noreturn]] void edit_failed(const char *name, const char *why) {
  // For example, a failed set_text of "email" gives "<kMainFuncs>(): cannot set email in
  // installer.xml". The ": why" part is added only when why is non-empty.
  throw XmlEditError(std::string(kMainFuncs) + "(): cannot set " + name + " in installer.xml" +
                     (why && *why ? std::string(": ") + why : std::string()));
}

// Every name and text enters the tree here. A character XML 1.0 does not
// allow would make installer.xml unreadable to every other XML tool, and no
// escape carries it: such an edit fails whole. What an older version wrote
// stays as it was read; only new texts are held to this.
void check_xml10(const char *name, const char *value) {
  if (name && !xml10_text(name))
    edit_failed(xml10_shown(name).c_str(), "its name holds a character XML 1.0 does not allow");
  if (value && !xml10_text(value))
    edit_failed(name, ("'" + xml10_shown(value) + "' holds a character XML 1.0 does not allow").c_str());
}

}  // namespace

void set_text(MXML_NODE *parent, const char *name, const char *value) {
  check_xml10(name, value);
  // A null value is stored as an empty text. The replace call answers 0 for an empty text, so that
  // answer counts as success only when the element then exists. Any other failure throws, and the
  // edit is abandoned.
  const std::string escaped = value ? xml_escape(value) : std::string();
  // Answers 0 for an empty text by design; the element is there either way.
  if (i_mxml_replace_data(parent, name, escaped.c_str()) != 1 &&
      (!escaped.empty() || !first_match(parent, name))) {
    edit_failed(name, nullptr);
  }
}

MXML_NODE *append_element(MXML_NODE *parent, const char *name, const char *value) {
  // Builds and names the tag, then attaches it under parent. A text child is added only for a
  // non-empty value, so null and "" both give an empty element.
  check_xml10(name, value);
  char msg[256] = "";
  MXML_TAG *tag = MXML_alloc_tag(msg, sizeof msg);
  if (!tag) edit_failed(name, msg);
  if (!MXML_tag_add_tagname(tag, name, msg, sizeof msg)) {
    MXML_free_tag(tag, nullptr, 0);
    edit_failed(name, msg);
  }
  MXML_NODE *element = nullptr;
  if (!MXML_add_branch(parent, MXML_TYPE_TAG, tag, &element, msg, sizeof msg)) edit_failed(name, msg);
  if (value && *value) {
    std::string escaped = xml_escape(value);
    MXML_NODE *text = nullptr;
    if (!MXML_add_branch(element, MXML_TYPE_DATA, escaped.data(), &text, msg, sizeof msg)) {
      edit_failed(name, msg);
    }
  }
  return element;
}

}  // namespace korvane::db
