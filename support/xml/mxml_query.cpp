// Name search and colon-separated path queries.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "support/xml/mxml_internal.h"

using korvane::mxml::iequal;

namespace {

// Any node that is not DATA is read as carrying a tag record in its payload; DATA nodes give null,
// so callers can skip text without a separate type check.
MXML_TAG *tag_of(const MXML_NODE *node) {
  return node->type == MXML_TYPE_DATA ? nullptr : static_cast<MXML_TAG *>(node->payload);
}

// The comparison folds only ASCII letters (see iequal); a node with no tag record or with a null
// name never matches.
bool named(const MXML_NODE *node, std::string_view name) {
  const MXML_TAG *tag = tag_of(node);
  return tag != nullptr && tag->name != nullptr && iequal(tag->name, name);
}

// Pre-order walk with an explicit stack, so deep documents cannot exhaust the
// call stack. Matches are passed over until the walk has met `after`.
MXML_NODE *scan(MXML_NODE *start, std::string_view name, MXML_NODE *after, int depth_limit) {
  // Each entry pairs a node with its depth below `start`, which is depth 0, so `start` itself can
  // be the match.
  std::vector<std::pair<MXML_NODE *, int>> stack{{start, 0}};
  // With no after-node, matching starts at once; otherwise only named nodes that come after
  // `after` in pre-order count.
  bool passed = after == nullptr;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (node == nullptr || node->type == MXML_TYPE_DATA) continue;
    // The after-node itself is never returned, but its subtree is still walked, so the next match
    // can be one of its descendants.
    if (node == after) {
      passed = true;
    } else if (passed && named(node, name)) {
      return node;
    }
    const MXML_TAG *tag = tag_of(node);
    // A limit of -1 means unlimited. Otherwise children are pushed only while their depth stays
    // within the limit: limit 0 tests `start` alone, and limit 1 tests `start` and its direct
    // children.
    if (tag == nullptr || (depth_limit != -1 && depth + 1 > depth_limit)) continue;
    // Pushed in reverse so that branch 0 is popped first, which keeps the walk in document order.
    for (int32_t i = tag->num_branches; i-- > 0;) stack.emplace_back(tag->branches[i], depth + 1);
  }
  return nullptr;
}

// One level of a path: the candidates are the node itself and then its direct
// children, in that order (the name search with depth limit 1, repeated with
// the previous match as the after-node), walked directly.
void scan_level(MXML_NODE *node, const std::vector<std::string_view> &parts, size_t level,
                std::vector<MXML_NODE *> &found) {
  // An empty part, as in "a::b" or a trailing separator, ends this branch of the search without
  // matches.
  const std::string_view name = parts[level];
  if (name.empty() || node == nullptr || node->type == MXML_TYPE_DATA) return;
  // At the last part a match is collected; at any other part the match becomes the node that the
  // next part is searched under.
  auto take = [&](MXML_NODE *match) {
    if (level + 1 == parts.size()) {
      found.push_back(match);
    } else {
      scan_level(match, parts, level + 1, found);
    }
  };
  // The node itself is tested before its children, so "root:item" run on a node named root matches
  // root at level 0.
  if (named(node, name)) take(node);
  const MXML_TAG *tag = tag_of(node);
  if (tag == nullptr) return;
  for (int32_t i = 0; i < tag->num_branches; ++i) {
    MXML_NODE *child = tag->branches[i];
    // A node listed among its own branches is skipped here, because it was already tested as
    // itself above.
    if (child != nullptr && child != node && named(child, name)) take(child);
  }
}

// Empty parts are kept, so "a::b" with ":" gives "a", "", "b", and "" gives one empty part. The
// separator must not be empty, or find would return 0 forever and the loop would never advance.
std::vector<std::string_view> split(std::string_view path, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = path.find(separator);
    parts.push_back(path.substr(0, at));
    if (at == std::string_view::npos) return parts;
    path.remove_prefix(at + separator.size());
  }
}

}  // namespace

extern "C" {

MXML_NODE *MXML_node_scan_tagname_next(MXML_NODE *node, const char *name, MXML_NODE *after,
                                       int depth_limit) {
  // An empty name is rejected before any walk.
  if (node == nullptr || name == nullptr || *name == '\0') return nullptr;
  // Growing the work stack can throw std::bad_alloc; at the C boundary that is turned into null,
  // the same as no match.
  try {
    return scan(node, name, after, depth_limit);
  } catch (...) {
    return nullptr;
  }
}

MXML_NODE **MXML_node_scan_matches_ex(MXML_NODE *node, const char *path, int *count,
                                      const char *separator) {
  // The count is cleared first, so every failure path leaves it at 0.
  if (count != nullptr) *count = 0;
  if (separator == nullptr) separator = ":";
  // An empty separator is refused because split would never advance past it.
  if (node == nullptr || path == nullptr || *separator == '\0') return nullptr;
  try {
    const std::vector<std::string_view> parts = split(path, separator);
    std::vector<MXML_NODE *> found;
    scan_level(node, parts, 0, found);
    if (found.empty()) return nullptr;
    // The caller owns this malloc'd array of node pointers and releases it with free; the nodes
    // themselves stay in the tree.
    auto *result = static_cast<MXML_NODE **>(std::malloc(found.size() * sizeof(MXML_NODE *)));
    if (result == nullptr) return nullptr;
    std::memcpy(result, found.data(), found.size() * sizeof(MXML_NODE *));
    if (count != nullptr) *count = static_cast<int>(found.size());
    return result;
  } catch (...) {
    return nullptr;
  }
}

MXML_NODE **MXML_node_scan_matches(MXML_NODE *node, const char *path, int *count) {
  return MXML_node_scan_matches_ex(node, path, count, nullptr);
}

}  // extern "C"
