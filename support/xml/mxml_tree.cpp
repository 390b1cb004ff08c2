// Nodes and tag records: making, linking, unlinking and freeing them.
#include <cstdlib>
#include <cstring>
#include <array>
#include <memory_resource>
#include <vector>

#include "support/xml/mxml_internal.h"

using korvane::mxml::kSource;
using korvane::mxml::report;

namespace {

// The work list starts on the stack (see the parser's work lists).
struct Scratch {
  // 16 KiB of stack backs the work list first; the monotonic arena falls back to its upstream
  // resource when that runs out and releases everything only when Scratch dies.
  std::array<std::byte, 16384> buffer;
  std::pmr::monotonic_buffer_resource arena{buffer.data(), buffer.size()};
};

// Either pointer may be null, which free ignores.
void free_keyval(MXML_KEYVAL &attribute) {
  std::free(attribute.key);
  std::free(attribute.value);
}

// Frees the record itself and queues its children, so that deep documents are
// freed without deep recursion.
using NodeList = std::pmr::vector<MXML_NODE *>;

// Frees the attributes, both arrays, the name and the record, but only queues the children, so
// each call does a bounded amount of work.
void release_tag(MXML_TAG *tag, NodeList &pending) {
  for (int i = 0; i < tag->num_elements; ++i) free_keyval(tag->elements[i]);
  std::free(tag->elements);
  for (int32_t i = 0; i < tag->num_branches; ++i) {
    // Null branches are not queued, because release_all reads the type of every node it pops.
    if (tag->branches[i] != nullptr) pending.push_back(tag->branches[i]);
  }
  std::free(tag->branches);
  std::free(tag->name);
  std::free(tag);
}

// Works LIFO: a DATA payload is text, any other payload is a tag record, and a null tag payload is
// simply skipped.
void release_all(NodeList &pending) {
  while (!pending.empty()) {
    MXML_NODE *node = pending.back();
    pending.pop_back();
    if (node->type == MXML_TYPE_DATA) {
      std::free(node->payload);
    } else if (node->payload != nullptr) {
      release_tag(static_cast<MXML_TAG *>(node->payload), pending);
    }
    std::free(node);
  }
}

}  // namespace

namespace korvane::mxml {

// DATA nodes get their own copy of the text, so the caller keeps its string. Other types take
// ownership of the given tag record or get a fresh empty one. The parent is only recorded here;
// MXML_add_branch links the node in.
MXML_NODE *new_node(MXML_NODE *parent, int type, void *payload, char *err, uint32_t errlen) {
  auto *node = static_cast<MXML_NODE *>(std::malloc(sizeof(MXML_NODE)));
  if (node == nullptr) {
    report(err, errlen, "%s(): could not allocate %ld bytes of memory", kSource,
           static_cast<long>(sizeof(MXML_NODE)));
    return nullptr;
  }
  node->parent = parent;
  node->type = type;
  node->payload = nullptr;
  if (type == MXML_TYPE_DATA) {
    // A DATA node with no text keeps a null payload.
    if (payload != nullptr) {
      const char *text = static_cast<const char *>(payload);
      node->payload = copy_text(text);
      if (node->payload == nullptr) {
        report(err, errlen, "%s(): could not allocate %ld bytes of memory", kSource,
               static_cast<long>(std::strlen(text) + 1));
        std::free(node);
        return nullptr;
      }
    }
  } else {
    // When MXML_alloc_tag fails, it has already written the message.
    node->payload = payload != nullptr ? payload : MXML_alloc_tag(err, errlen);
    if (node->payload == nullptr) {
      std::free(node);
      return nullptr;
    }
  }
  return node;
}

}  // namespace korvane::mxml

extern "C" {

// Value-initialised: null name, no attributes and no branches.
MXML_TAG *MXML_alloc_tag(char *err, uint32_t errlen) {
  auto *tag = static_cast<MXML_TAG *>(std::malloc(sizeof(MXML_TAG)));
  if (tag == nullptr) {
    report(err, errlen, "%s(): could not allocate %ld bytes of memory", kSource,
           static_cast<long>(sizeof(MXML_TAG)));
    return nullptr;
  }
  *tag = MXML_TAG{};
  return tag;
}

// Returns null with `err` filled when allocation fails.
MXML_NODE *MXML_init_basenode(char *err, uint32_t errlen) {
  MXML_NODE *base = nullptr;
  MXML_add_branch(nullptr, MXML_TYPE_BASE, nullptr, &base, err, errlen);
  return base;
}

// `out` is cleared first, so the caller sees null on every failure. A null parent creates a
// detached node.
int MXML_add_branch(MXML_NODE *parent, int type, void *payload, MXML_NODE **out, char *err,
                    uint32_t errlen) {
  if (out != nullptr) *out = nullptr;
  // Any other parent type is assumed to carry a tag record in its payload.
  if (parent != nullptr && parent->type == MXML_TYPE_DATA) {
    report(err, errlen, "%s(): can't add branch to node of DATA type", kSource);
    return 0;
  }
  if (parent != nullptr && parent->type == MXML_TYPE_INFO) {
    report(err, errlen, "%s(): can't add branche to node of INFO type", kSource);
    return 0;
  }
  MXML_NODE *node = korvane::mxml::new_node(parent, type, payload, err, errlen);
  if (node == nullptr) return 0;
  if (parent != nullptr) {
    auto *tag = static_cast<MXML_TAG *>(parent->payload);
    // A parent with 2 branches asks for 3 pointers.
    const size_t bytes = (static_cast<size_t>(tag->num_branches) + 1) * sizeof(MXML_NODE *);
    auto *grown = static_cast<MXML_NODE **>(std::realloc(tag->branches, bytes));
    if (grown == nullptr) {
      report(err, errlen, "%s(): can't allocate %ld bytes of memory", kSource, static_cast<long>(bytes));
      // The new node is freed again, together with any tag payload the caller passed in, since
      // that payload was handed over to the node.
      MXML_free_node(node, nullptr, 0);
      return 0;
    }
    tag->branches = grown;
    // The node is appended as the last child.
    tag->branches[tag->num_branches++] = node;
  }
  if (out != nullptr) *out = node;
  return 1;
}

int MXML_del_branch(MXML_NODE *node, int branch_num, int free_flag, char *err, uint32_t errlen) {
  // Only TAG nodes qualify, so BASE nodes are refused here too.
  if (node == nullptr || node->type != MXML_TYPE_TAG) {
    report(err, errlen, "%s(): can't remove branch from node of this type", kSource);
    return 0;
  }
  auto *tag = static_cast<MXML_TAG *>(node->payload);
  // A null tag record is treated as having no branches, so every index is refused.
  const int32_t count = tag != nullptr ? tag->num_branches : 0;
  if (branch_num < 0 || branch_num >= count) {
    report(err, errlen, "%s(): branch_num %d exceeds number of branches in node", kSource, branch_num);
    return 0;
  }
  MXML_NODE *removed = tag->branches[branch_num];
  // Later branches shift down one place, keeping their order; removing branch 1 of 4 moves 2
  // pointers. The array is not shrunk.
  std::memmove(tag->branches + branch_num, tag->branches + branch_num + 1,
               static_cast<size_t>(count - branch_num - 1) * sizeof(MXML_NODE *));
  --tag->num_branches;
  // Without free_flag the detached subtree passes to the caller.
  if (free_flag && removed != nullptr) MXML_free_node(removed, nullptr, 0);
  return 1;
}

int MXML_free_node(MXML_NODE *node, char *err, uint32_t errlen) {
  // A null node is the only case that returns 0.
  if (node == nullptr) {
    report(err, errlen, "%s(): Node is not allocated", kSource);
    return 0;
  }
  try {
    Scratch scratch;
    // The whole subtree is freed through one work list instead of by recursion.
    NodeList pending{{node}, &scratch.arena};
    release_all(pending);
  } catch (...) {
    // Out of memory for the work list: what is left stays allocated.
  }
  return 1;
}

// Frees a tag record that is not held by a node, together with every node under its branches; null
// is a successful no-op and the error buffer is unused.
int MXML_free_tag(MXML_TAG *tag, char *, uint32_t) {
  if (tag == nullptr) return 1;
  try {
    Scratch scratch;
    NodeList pending{&scratch.arena};
    release_tag(tag, pending);
    release_all(pending);
  } catch (...) {
  }
  return 1;
}

}  // extern "C"
