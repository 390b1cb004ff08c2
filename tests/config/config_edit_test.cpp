// Queries and edits of configurations.
#include <cstdlib>

#include "config_test_util.h"

namespace {

// Holds a key before any header, a [Main] section with two keys that differ only in case, and a
// second [main] header further down. Lookups must therefore treat headers that match without case
// as one section.
const char kSample[] = "top=1\n[Main]\nKey=a\nkey=b\n[other]\nkey=c\n[main]\nkey=d\n";

TEST_F(ConfigTest, QueriesMatchSectionsAndKeysWithoutCase) {
  K_config_entry *c = parse(kSample);
  EXPECT_STREQ(K_config_get_value(c, nullptr, "TOP"), "1");
  // A null section means only the entries before the first header, and "key" appears only inside
  // sections.
  EXPECT_EQ(K_config_get_value(c, nullptr, "key"), nullptr);
  // Of the matching keys in the section, the first one in file order answers, so "a" is returned,
  // not "b".
  EXPECT_STREQ(K_config_get_value(c, "MAIN", "KEY"), "a");
  EXPECT_STREQ(K_config_get_value(c, "other", "key"), "c");
  EXPECT_EQ(K_config_get_value(c, "main", "top"), nullptr);
  // The header entry itself is returned; it is c->next because top=1 is the first entry.
  EXPECT_EQ(K_section_exist_in_config(c, "MAIN"), c->next);
  EXPECT_EQ(K_section_exist_in_config(c, "none"), nullptr);
  int count = -1;
  // Collects the matches across both matching headers into one array, which the caller frees, and
  // sets count.
  K_config_entry **all = K_keys_exist_in_config(c, "main", "key", &count);
  ASSERT_EQ(count, 3);  // both [Main] and [main] headers
  EXPECT_STREQ(all[0]->value, "a");
  EXPECT_STREQ(all[1]->value, "b");
  EXPECT_STREQ(all[2]->value, "d");
  std::free(all);
  EXPECT_EQ(K_keys_exist_in_config(c, "none", "key", &count), nullptr);
  // On no match, count is reset to 0 rather than left at its earlier value.
  EXPECT_EQ(count, 0);
  K_config_free(c);
}

TEST_F(ConfigTest, AddKeyval) {
  // When multi is 0, an existing key, matched without case, has its value replaced and its old
  // comment dropped. When multi is 1, a new line is added unless that exact value is already
  // present. A missing section is appended together with its key. With a null section the key goes
  // before the first header, and if there is nothing before it, the call still returns 1 but adds
  // nothing. An empty or null key, or a null value, returns 0.
  struct Case {
    const char *content, *section, *key, *value, *comment;
    int multi, result;
    std::string after;
  } cases[] = {
      {"a=1\n[s]\nb=2\n", nullptr, "c", "3", nullptr, 0, 1, "a=1\r\nc=3\r\n[s]\r\nb=2\r\n"},
      {"a=1\n[s]\nb=2\n[t]\n", "s", "c", "3", "n", 0, 1, "a=1\r\n[s]\r\nb=2\r\nc=3     #n\r\n[t]\r\n"},
      {"a=1\n[s]\nb=2\n", "s", "B", "9", nullptr, 0, 1, "a=1\r\n[s]\r\nb=9\r\n"},
      {"[s]\nb=2  #old\n", "s", "b", "9", nullptr, 0, 1, "[s]\r\nb=9\r\n"},
      {"[s]\nb=2\n", "s", "b", "2", nullptr, 1, 1, "[s]\r\nb=2\r\n"},
      {"[s]\nb=2\n", "s", "b", "3", nullptr, 1, 1, "[s]\r\nb=2\r\nb=3\r\n"},
      {"a=1\n", "new", "k", "v", nullptr, 0, 1, "a=1\r\n[new]\r\nk=v\r\n"},
      {"[s]\nb=2\n", nullptr, "c", "3", nullptr, 0, 1, "[s]\r\nb=2\r\n"},  // nothing before the header
      {"a=1\n", nullptr, "", "3", nullptr, 0, 0, "a=1\r\n"},
      {"a=1\n", nullptr, nullptr, "3", nullptr, 0, 0, "a=1\r\n"},
      {"a=1\n", nullptr, "c", nullptr, nullptr, 0, 0, "a=1\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.content)));
    K_config_entry *conf = parse(c.content);
    EXPECT_EQ(K_config_add_keyval(conf, c.section, c.key, c.value, c.comment, c.multi), c.result);
    EXPECT_EQ(text(conf), c.after);
    K_config_free(conf);
  }
  // A null configuration still gives 1 from add_keyval, but 0 from add_keyval_here.
  EXPECT_EQ(K_config_add_keyval(nullptr, nullptr, "k", "v", nullptr, 0), 1);
  EXPECT_EQ(K_config_add_keyval_here(nullptr, "k", "v", nullptr), 0);
}

TEST_F(ConfigTest, AddSection) {
  K_config_entry *c = parse("a=1\n[s]\n");
  // "S" matches the existing [s] without case, so it returns 1 without adding a second header or
  // the comment.
  EXPECT_EQ(K_config_add_section(c, "S", "x"), 1);
  EXPECT_EQ(K_config_add_section(c, "t", "c"), 1);
  EXPECT_EQ(text(c), "a=1\r\n[s]\r\n[t]     #c\r\n");
  EXPECT_EQ(K_config_add_section(nullptr, "t", nullptr), 0);
  K_config_free(c);
}

TEST_F(ConfigTest, RemoveSection) {
  // Every header that matches without case is removed along with its keys. Removing everything
  // leaves a null list, which text prints as "(null)".
  struct Case { const char *content, *name; int result; std::string after; } cases[] = {
      {"a=1\n[s]\nb=2\n[t]\nc=3\n", "S", 1, "a=1\r\n[t]\r\nc=3\r\n"},
      {"[s]\nb=2\n[s]\nd=4\n[t]\nc=3\n", "s", 1, "[t]\r\nc=3\r\n"},
      {"[s]\nb=2\n", "s", 1, "(null)"},
      {"a=1\n", "s", 0, "a=1\r\n"},
  };
  for (const auto &c : cases) {
    K_config_entry *conf = parse(c.content);
    // The address is passed because removing the first entries changes the head of the list.
    EXPECT_EQ(K_config_remove_section(&conf, c.name), c.result) << c.content;
    EXPECT_EQ(text(conf), c.after) << c.content;
    K_config_free(conf);
  }
  K_config_entry *none = nullptr;
  EXPECT_EQ(K_config_remove_section(&none, "s"), 0);
}

TEST_F(ConfigTest, RemoveKeyval) {
  // A null section and an empty section both mean the entries before the first header. Only the
  // first matching key is removed, so a repeated key keeps its later copies.
  struct Case { const char *content, *section, *key; int result; std::string after; } cases[] = {
      {"a=1\n[s]\na=2\n", nullptr, "A", 1, "[s]\r\na=2\r\n"},
      {"a=1\n[s]\na=2\n", "", "a", 1, "[s]\r\na=2\r\n"},
      {"a=1\n[s]\na=2\na=3\n", "s", "a", 1, "a=1\r\n[s]\r\na=3\r\n"},
      {"a=1\n", "s", "a", 0, "a=1\r\n"},
  };
  for (const auto &c : cases) {
    K_config_entry *conf = parse(c.content);
    EXPECT_EQ(K_config_remove_keyval(&conf, c.section, c.key), c.result) << c.content;
    EXPECT_EQ(text(conf), c.after) << c.content;
    K_config_free(conf);
  }
}

}  // namespace
