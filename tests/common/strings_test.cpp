/*
 * Tests the installer's C string helpers and the path canonicalizer, mostly as tables of inputs
 * and expected outputs. Results the helpers allocate are wrapped in Text so they are released with
 * std::free. or_null prints a null result as "(null)", so a null and a real text can be compared
 * as strings and show up in failure messages.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/common/common_internal.h"
#include "installer_common.h"

namespace {

// Lets unique_ptr release helper results with std::free, matching how the tests below release
// lists by hand.
struct Freer {
  void operator()(void *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, Freer>;

std::string or_null(const char *s) { return s ? s : "(null)"; }

}  // namespace

TEST(Strings, NullIsAValue) {
  EXPECT_EQ(i_strlen(nullptr), 0u);
  EXPECT_EQ(i_strdup(nullptr), nullptr);
  EXPECT_EQ(i_strlower(nullptr), nullptr);
  EXPECT_EQ(i_fix_path(nullptr), nullptr);
  EXPECT_EQ(i_atoi(nullptr), 0);
  EXPECT_EQ(i_atol(nullptr), 0);
  // i_strcat returns 0 when either its destination or its source is null.
  EXPECT_EQ(i_strcat(nullptr, "x"), 0);
  char buf[4] = "abc";
  EXPECT_EQ(i_strcat(buf, nullptr), 0);
  // A NULL source still clears the destination.
  EXPECT_EQ(i_strlcpy(buf, nullptr, sizeof buf), 0);
  EXPECT_EQ(std::memcmp(buf, "\0\0\0\0", 4), 0);
  // A source longer than the buffer is cut to size minus one characters plus the terminator, and
  // reported with 1: "abcdef" copied into 4 bytes gives "abc".
  EXPECT_EQ(i_strlcpy(buf, "abcdef", sizeof buf), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(Text(i_strlower("AbC")).get(), std::string("abc"));
  // This value is outside 32-bit range, so the test checks that i_atol keeps a full long.
  EXPECT_EQ(i_atol("-123456789012"), -123456789012L);
}

TEST(Strings, CaseInsensitiveCompareTreatsNullAsEmpty) {
  // Null equals null or the empty string. Against a non-empty string, the table expects a positive
  // result in either order. Letters compare without case, so "b" is above "A".
  struct Case { const char *a, *b; int sign; } cases[] = {
      {nullptr, nullptr, 0}, {nullptr, "", 0}, {"", nullptr, 0}, {nullptr, "x", 1}, {"x", nullptr, 1},
      {"ABC", "abc", 0},     {"abc", "abd", -1}, {"b", "A", 1},
  };
  for (const auto &c : cases) {
    int r = i_strcasecmp(c.a, c.b);
    // Only the sign of the result is specified, so it is reduced to -1, 0 or 1 before the
    // comparison.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << or_null(c.a) << " vs " << or_null(c.b);
  }
}

TEST(Strings, TrueFalse) {
  for (const char *yes : {"yes", "Y", "1", "TRUE", "t"}) EXPECT_EQ(i_truefalse(yes), 1) << yes;
  // A whole-word match is needed: "truey" is refused although it starts with "true".
  for (const char *no : {"no", "", "0", "truey", "f"}) EXPECT_EQ(i_truefalse(no), 0) << no;
  EXPECT_EQ(i_truefalse(nullptr), 0);
}

TEST(Strings, FixPath) {
  // Backslashes become slashes, runs of slashes collapse to one, and a trailing slash is dropped
  // except when the path is the root alone. Dot segments and letter case are left untouched.
  struct Case { const char *in, *out; } cases[] = {
      {"a//b\\c/", "a/b/c"}, {"/", "/"}, {"//", "/"}, {"", ""}, {"\\\\server\\x\\", "/server/x"},
      {"a/./../b", "a/./../b"}, {"Mixed/CASE//", "Mixed/CASE"}, {"a", "a"},
  };
  for (const auto &c : cases) EXPECT_EQ(Text(i_fix_path(c.in)).get(), std::string(c.out)) << c.in;
}

// The form install paths are recorded and journaled in: resolved without
// looking at the disk, so the same text always gives the same path.
TEST(Strings, CanonicalPath) {
  // "." segments vanish and ".." removes the segment before it. At the root, ".." stays at "/"; in
  // a relative path, a ".." with nothing left to remove is kept, so "a/../../b" gives "../b". A
  // path that reduces to nothing relative becomes ".", and names such as "..x" are ordinary.
  struct Case { const char *in, *out; } cases[] = {
      {"/opt/./demo", "/opt/demo"},      {"/opt/x/../demo", "/opt/demo"},
      {"/opt/demo/.", "/opt/demo"},      {"/opt//demo/", "/opt/demo"},
      {"/opt/demo/..", "/opt"},          {"/../..", "/"},
      {"/..x/.y/...", "/..x/.y/..."},    {"/", "/"},
      {"a/../../b/./c", "../b/c"},        {"./a/..", "."},
      {"", ""},                          {"/opt\\.\\demo", "/opt/demo"},
  };
  for (const auto &c : cases) EXPECT_EQ(korvane::canonical_path(c.in), c.out) << c.in;
}

TEST(Strings, SemicolonSplitAndJoin) {
  struct Case { const char *text; std::vector<std::string> items; } cases[] = {
      {";a;;b;", {"a", "b"}}, {";;", {}}, {"", {}}, {" a ; b", {" a ", " b"}}, {"one", {"one"}},
  };
  for (const auto &c : cases) {
    char **list = i_parse_semicolonsep(c.text);
    std::vector<std::string> got;
    for (char **p = list; p && *p; ++p) got.emplace_back(*p);
    EXPECT_EQ(got, c.items) << c.text;
    // The parser returns a null list exactly when there are no items, so empty text and text made
    // only of separators are treated alike.
    EXPECT_EQ(list == nullptr, c.items.empty()) << c.text;
    std::string expect_join;
    for (size_t i = 0; i < c.items.size(); ++i) expect_join += (i ? ";" : "") + c.items[i];
    EXPECT_EQ(Text(i_semicolonlist_join(list)).get(), expect_join) << c.text;
    // Each item and the array itself are separate allocations, so both are freed.
    for (char **p = list; p && *p; ++p) std::free(*p);
    std::free(list);
  }
  EXPECT_EQ(i_parse_semicolonsep(nullptr), nullptr);
  EXPECT_STREQ(Text(i_semicolonlist_join(nullptr)).get(), "");
  // A join longer than the first 1024-byte block.
  std::string long_item(1500, 'x');
  // The array is null-terminated like a parsed list; its items point into long_item and must not
  // be freed.
  char *items[] = {long_item.data(), long_item.data(), nullptr};
  EXPECT_EQ(Text(i_semicolonlist_join(items)).get(), long_item + ";" + long_item);
}
