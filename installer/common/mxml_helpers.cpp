// Reading and replacing an element's text in the XML tree.
#include <cstdlib>

#include "installer_common.h"
#include "installer/common/common_internal.h"

namespace {

// The first node the path query finds below `node`, or none.
MXML_NODE *first_match(MXML_NODE *node, const char *path) {
  if (!node || !path) return nullptr;
  int count = 0;
  MXML_NODE **matches = MXML_node_scan_matches(node, path, &count);
  MXML_NODE *first = matches && count > 0 ? matches[0] : nullptr;
  std::free(matches);
  return first;
}

MXML_TAG *tag_of(MXML_NODE *node) {
  return node && node->type != MXML_TYPE_DATA ? static_cast<MXML_TAG *>(node->payload) : nullptr;
}

// Appends a text child; an empty or absent text adds nothing and answers 0.
int add_text(MXML_NODE *element, const char *text, char *err, uint32_t errlen) {
  if (!text || !*text) return 0;
  MXML_NODE *added = nullptr;
  return MXML_add_branch(element, MXML_TYPE_DATA, const_cast<char *>(text), &added, err, errlen);
}

}  // namespace

extern "C" char *i_mxml_grab_first_value(MXML_NODE *node, const char *path) {
  MXML_TAG *tag = tag_of(first_match(node, path));
  if (!tag || tag->num_branches < 1 || !tag->branches[0] || tag->branches[0]->type != MXML_TYPE_DATA)
    return nullptr;
  return static_cast<char *>(tag->branches[0]->payload);
}

extern "C" int i_mxml_replace_data(MXML_NODE *node, const char *name, const char *text) {
  char err[255];
  if (!node || !name) return 0;
  if (MXML_NODE *element = first_match(node, name)) {
    MXML_TAG *tag = tag_of(element);
    if (element->type == MXML_TYPE_TAG && tag && tag->num_branches > 0)
      MXML_del_branch(element, 0, 1, err, sizeof err);
    return add_text(element, text, err, sizeof err);
  }
  // Only a document or an element takes children; checked first so that a
  // refused append cannot leave the new tag record without an owner.
  if (node->type != MXML_TYPE_TAG && node->type != MXML_TYPE_BASE) return 0;
  MXML_TAG *tag = MXML_alloc_tag(err, sizeof err);
  if (!tag) return 0;
  if (!MXML_tag_add_tagname(tag, name, err, sizeof err)) {
    MXML_free_tag(tag, err, sizeof err);
    return 0;
  }
  MXML_NODE *element = nullptr;
  if (!MXML_add_branch(node, MXML_TYPE_TAG, tag, &element, err, sizeof err)) return 0;
  return add_text(element, text, err, sizeof err);
}
