// Building and editing trees through the public operations.
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "mxml_test_support.h"

using namespace mxml_test;

namespace {

// Every error text the library writes begins with `kPrefix`.
std::string msg(const char *text) { return std::string(kPrefix) + text; }

TEST(MxmlEdit, BuildEditAndWrite) {
  char err[256] = "";
  // A base node has no parent. Branches added under it form the document, and `output` writes them
  // back as text.
  Doc base(MXML_init_basenode(err, sizeof err));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->parent, nullptr);
  MXML_NODE *root = nullptr, *node = nullptr;
  ASSERT_EQ(MXML_add_branch(base.get(), MXML_TYPE_TAG, nullptr, &root, err, sizeof err), 1);
  ASSERT_EQ(MXML_tag_add_tagname(tag(root), "Installer", err, sizeof err), 1);
  for (const char *n : {"email", "key", "password"}) {
    ASSERT_EQ(MXML_add_branch(root, MXML_TYPE_TAG, nullptr, &node, err, sizeof err), 1);
    EXPECT_EQ(node->parent, root);
    MXML_tag_add_tagname(tag(node), n, err, sizeof err);
    // A null out-argument is accepted when the caller does not need the new node.
    ASSERT_EQ(MXML_add_branch(node, MXML_TYPE_DATA, const_cast<char *>("v"), nullptr, err, sizeof err), 1);
  }
  // A caller's tag record becomes the node's.
  MXML_TAG *record = MXML_alloc_tag(err, sizeof err);
  MXML_tag_add_tagname(record, "Package", err, sizeof err);
  EXPECT_EQ(MXML_tag_add_element(record, "id", "1", err, sizeof err), 1);
  // A key with a null value is written as `bare=""`.
  EXPECT_EQ(MXML_tag_add_element(record, "bare", nullptr, err, sizeof err), 1);
  ASSERT_EQ(MXML_add_branch(root, MXML_TYPE_TAG, record, &node, err, sizeof err), 1);
  // The node holds the caller's record itself, the same pointer, rather than a copy.
  EXPECT_EQ(node->payload, record);
  EXPECT_EQ(output(base.get()),
            "<Installer>\n\t<email>v</email>\n\t<key>v</key>\n\t<password>v</password>\n"
            "\t<Package id=\"1\" bare=\"\"/>\n</Installer>\n");

  // Freed removal and kept removal: later children move down one place.
  ASSERT_EQ(MXML_del_branch(root, 1, 1, err, sizeof err), 1);
  MXML_NODE *kept = child(root, 0);
  ASSERT_EQ(MXML_del_branch(root, 0, 0, err, sizeof err), 1);
  EXPECT_EQ(kept->parent, root);  // still names the old parent
  EXPECT_EQ(output(base.get()), "<Installer>\n\t<password>v</password>\n\t<Package id=\"1\" bare=\"\"/>\n</Installer>\n");
  EXPECT_EQ(MXML_free_node(kept, err, sizeof err), 1);

  // Renaming replaces the name.
  ASSERT_EQ(MXML_tag_add_tagname(tag(root), "Other", err, sizeof err), 1);
  EXPECT_EQ(name(root), "Other");
}

TEST(MxmlEdit, RefusedEditsLeaveTheTreeAndSayWhy) {
  // Base's children are the processing instruction (an INFO node) and `a`, whose only child is the
  // text node.
  Parsed p = parse("<?pi?><a k=\"1\">t</a>");
  MXML_NODE *base = p.doc.get();
  MXML_NODE *info = child(base, 0);
  MXML_NODE *a = child(base, 1);
  MXML_NODE *text = child(a, 0);
  char err[256];
  MXML_NODE *out = nullptr;
  struct Case {
    const char *what;
    std::function<int()> call;
    int result;
    const char *message;
  } cases[] = {
      {"add under DATA", [&] { out = a; return MXML_add_branch(text, MXML_TYPE_TAG, nullptr, &out, err, sizeof err); },
       0, "can't add branch to node of DATA type"},
      {"add under INFO", [&] { out = a; return MXML_add_branch(info, MXML_TYPE_TAG, nullptr, &out, err, sizeof err); },
       0, "can't add branche to node of INFO type"},
      {"delete from BASE", [&] { return MXML_del_branch(base, 0, 1, err, sizeof err); },
       0, "can't remove branch from node of this type"},
      {"delete from DATA", [&] { return MXML_del_branch(text, 0, 1, err, sizeof err); },
       0, "can't remove branch from node of this type"},
      {"delete past the end", [&] { return MXML_del_branch(a, 1, 1, err, sizeof err); },
       0, "branch_num 1 exceeds number of branches in node"},
      {"delete negative", [&] { return MXML_del_branch(a, -1, 1, err, sizeof err); },
       0, "branch_num -1 exceeds number of branches in node"},
      {"free nothing", [&] { return MXML_free_node(nullptr, err, sizeof err); }, 0, "Node is not allocated"},
      {"name without tag", [&] { return MXML_tag_add_tagname(nullptr, "x", err, sizeof err); },
       0, "tag not allocated"},
      {"attribute without tag", [&] { return MXML_tag_add_element(nullptr, "x", "1", err, sizeof err); },
       0, "tag not allocated"},
      {"existing key", [&] { return MXML_tag_add_element(tag(a), "K", "2", err, sizeof err); },
       0, "element with key 'K' already exists"},
      {"lookup without tag", [&] { return MXML_tag_element_exist(nullptr, "k", err, sizeof err); },
       -2, "tag not allocated"},
      {"missing value", [&] { return MXML_tag_get_element(tag(a), "z", err, sizeof err) == nullptr ? 0 : 1; },
       0, "element with key 'z' not found"},
      {"value without tag", [&] { return MXML_tag_get_element(nullptr, "z", err, sizeof err) == nullptr ? 0 : 1; },
       0, "tag not allocated"},
  };
  const std::string before = output(base);
  for (const auto &c : cases) {
    // Resets the buffer so every case must write its own message.
    std::snprintf(err, sizeof err, "untouched");
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(err, msg(c.message)) << c.what;
  }
  // `out` was set to `a` before the two refused adds and is nullptr afterwards.
  EXPECT_EQ(out, nullptr);  // the out-argument is emptied even when refused
  EXPECT_EQ(output(base), before);
  // The refused "K" add left the original value in place.
  EXPECT_STREQ(MXML_tag_get_element(tag(a), "k", err, sizeof err), "1");
}

// `MXML_tag_element_exist` returns 0 for a key that has a value, 1 for a key stored with a null
// value and -1 for an absent key, ignoring case. An absent key writes no error. Freeing a null tag
// returns 1.
TEST(MxmlEdit, AttributeLookupIgnoresCase) {
  char err[128] = "untouched";
  MXML_TAG *t = MXML_alloc_tag(err, sizeof err);
  MXML_tag_add_element(t, "First", "1", err, sizeof err);
  MXML_tag_add_element(t, "second", nullptr, err, sizeof err);
  EXPECT_EQ(MXML_tag_element_exist(t, "FIRST", err, sizeof err), 0);
  EXPECT_EQ(MXML_tag_element_exist(t, "Second", err, sizeof err), 1);
  EXPECT_EQ(MXML_tag_element_exist(t, "third", err, sizeof err), -1);
  EXPECT_STREQ(err, "untouched");
  EXPECT_EQ(MXML_free_tag(t, err, sizeof err), 1);
  EXPECT_EQ(MXML_free_tag(nullptr, err, sizeof err), 1);
}

// The attribute count is a signed 8-bit field: the 128th attribute is refused.
TEST(MxmlEdit, AtMost127Attributes) {
  char err[128] = "";
  MXML_TAG *t = MXML_alloc_tag(err, sizeof err);
  // Keys k0 to k126 fill the 127 slots.
  for (int i = 0; i < 127; ++i) {
    ASSERT_EQ(MXML_tag_add_element(t, ("k" + std::to_string(i)).c_str(), "v", err, sizeof err), 1);
  }
  EXPECT_EQ(MXML_tag_add_element(t, "k127", "v", err, sizeof err), 0);
  EXPECT_EQ(t->num_elements, 127);
  // The refusal reports the size of an array of 128 entries, and the count stays at 127.
  EXPECT_EQ(std::string(err), msg(("unable to allocate " + std::to_string(128 * sizeof(MXML_KEYVAL)) + " bytes").c_str()));
  MXML_free_tag(t, err, sizeof err);
}

}  // namespace
