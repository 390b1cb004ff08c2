// Reading lines into entries and writing them back with CR LF.
#include <cstring>

#include "config_test_util.h"

namespace {

const char *show(const char *s) { return s ? s : "(null)"; }

TEST_F(ConfigTest, LinesReadAndWriteBack) {
  // Type codes as the table uses them: 1 for a blank line, 2 for a comment, 3 for a section, 5 for
  // a key. An empty written form means the writer produces nothing for that entry.
  struct Case {
    std::string line;
    int type;
    const char *name, *value, *comment;
    std::string written;
  } cases[] = {
      {"port = 80   # web port", 5, "port", "80", " web port", "port=80     # web port\r\n"},
      {"a=b#c", 5, "a", "b#c", "", "a=b#c\r\n"},
      {"a=b #c", 5, "a", "b", "c", "a=b     #c\r\n"},
      {"name=John  Q\tPublic", 5, "name", "John  Q Public", "", "name=John  Q Public\r\n"},
      {"a b = c d", 5, "ab", "c d", "", "ab=c d\r\n"},
      {"k=", 5, "k", "", "", "k=\r\n"},
      {"k= x=y  ", 5, "k", "x=y", "", "k=x=y\r\n"},
      {"k=v # a#b=c d", 5, "k", "v", " abc d", "k=v     # abc d\r\n"},
      {"=v", 5, "", "v", "", ""},
      {"   # note", 2, nullptr, nullptr, " note", "# note\r\n"},
      {"#", 2, nullptr, nullptr, "", "#\r\n"},
      {"garbage", 2, nullptr, nullptr, "garbage", "#garbage\r\n"},
      {"x#[a]=b", 2, nullptr, nullptr, "x#[a]=b", "#x#[a]=b\r\n"},
      {"[main]", 3, "main", nullptr, "", "[main]\r\n"},
      {"[main] # x", 3, "main", nullptr, " # x", "[main]     # # x\r\n"},
      {"pre[a]post", 3, "a", nullptr, "prepost", "[a]     #prepost\r\n"},
      {"[a][b]", 3, "b", nullptr, "", "[b]\r\n"},
      {"", 1, nullptr, nullptr, nullptr, "\r\n"},
      {" \t ", 1, nullptr, nullptr, nullptr, "\r\n"},
      {"k=v\rtrailing", 5, "k", "v", "", "k=v\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    K_config_entry *e = parse(c.line);
    ASSERT_NE(e, nullptr);
    // Each line in the table must read as exactly one entry.
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(e->type, c.type);
    EXPECT_STREQ(show(e->name), show(c.name));
    EXPECT_STREQ(show(e->value), show(c.value));
    EXPECT_STREQ(show(e->comment), show(c.comment));
    // An empty expected text stands for a null writer result, which the helper prints as "(null)".
    EXPECT_EQ(text(e), c.written.empty() ? "(null)" : c.written);
    K_config_free(e);
  }
}

TEST_F(ConfigTest, LineSplitting) {
  // A final newline does not add an entry, yet empty content still reads as one blank entry and
  // "\n\n" as two.
  struct Case { std::string content; int entries; } cases[] = {
      {"a=1\nb=2", 2}, {"a=1\nb=2\n", 2}, {"", 1}, {"\n", 1}, {"\n\n", 2}, {"a=1\r\nb=2\r\n", 2},
  };
  for (const auto &c : cases) {
    K_config_entry *e = parse(c.content);
    int n = 0;
    for (K_config_entry *p = e; p; p = p->next) ++n;
    EXPECT_EQ(n, c.entries) << testing::PrintToString(c.content);
    K_config_free(e);
  }
}

TEST_F(ConfigTest, NamelessSectionFailsTheReadWithoutMessage) {
  // err is preset, which shows that a nameless section clears it to empty while a missing file
  // fills it with the system error text.
  char err[64] = "stale";
  EXPECT_EQ(K_config_read(file("bad.conf", "a=1\n[]\nb=2\n").c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "");
  EXPECT_EQ(K_config_read((dir_ + "/missing").c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "No such file or directory");
}

TEST_F(ConfigTest, LongValuesAreKeptWhole) {
  // Lengths in the thousands check that section names, keys and values are read and looked up
  // whole, not cut.
  const std::string value(5000, 'v'), key(300, 'k'), name(400, 's');
  K_config_entry *e = parse("[" + name + "]\n" + key + "=" + value + "\n");
  EXPECT_STREQ(K_config_get_value(e, name.c_str(), key.c_str()), value.c_str());
  K_config_free(e);
}

// A file the writer wrote reads back and writes again byte for byte, so a
// configuration rewritten on every upgrade never grows.
TEST_F(ConfigTest, RewritingIsStable) {
  // Mixes the forms the writer changes: a comment after a header, spaced keys and values, a
  // garbage line, a value starting with '#', and a line already in written form.
  const std::string original =
      "# header\n\n[main] # x\nport = 80   # web port\n  spaced   key =  v  v \ngarbage\n"
      "[other]     #already written form\nk=#v\nk2=     #only comment\n";
  K_config_entry *first = parse(original);
  const std::string once = text(first);
  K_config_free(first);
  std::string current = once;
  // The first write may change the text; every later round must reproduce that first output
  // exactly.
  for (int round = 0; round < 3; ++round) {
    K_config_entry *again = parse(current);
    const std::string next = text(again);
    K_config_free(again);
    EXPECT_EQ(next, once) << "round " << round;
    current = next;
  }
  EXPECT_EQ(once,
            "# header\r\n\r\n[main]     # # x\r\nport=80     # web port\r\nspacedkey=v  v\r\n#garbage\r\n"
            "[other]     #already written form\r\nk=#v\r\nk2=     #only comment\r\n");
}

TEST_F(ConfigTest, WriteToFile) {
  K_config_entry *e = parse("[s]\na=1\n");
  char err[256] = "";
  const std::string out = dir_ + "/out.conf";
  ASSERT_EQ(K_config_write(out.c_str(), e, err, sizeof err), 1) << err;
  EXPECT_EQ(slurp(out), "[s]\r\na=1\r\n");
  // A path under missing folders fails with 0 and the system error text.
  EXPECT_EQ(K_config_write((dir_ + "/no/such/dir/x").c_str(), e, err, sizeof err), 0);
  EXPECT_STREQ(err, "No such file or directory");
  K_config_free(e);
  std::strcpy(err, "untouched");
  // A null entry list returns 0 without touching err, and write_str on null gives null with len
  // set to 0.
  EXPECT_EQ(K_config_write(out.c_str(), nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "untouched");
  size_t len = 7;
  EXPECT_EQ(K_config_write_str(&len, nullptr), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(K_config_free(nullptr), 1);
}

}  // namespace

namespace {

// The fields compared in the round-trip test, with nulls shown as "(null)" so that a null field
// and an empty one stay different.
struct Fields {
  int type;
  std::string name, value, comment;
  bool operator==(const Fields &) const = default;
};

std::vector<Fields> fields(const K_config_entry *e) {
  std::vector<Fields> out;
  for (; e; e = e->next)
    out.push_back({e->type, show(e->name), show(e->value), show(e->comment)});
  return out;
}

}  // namespace

// A written file reads back to the same entries, and writing those again
// gives the same bytes, also for section names the usual "[name]" form
// cannot hold (a '#' or '=' in the name makes that line a comment or a key).
TEST_F(ConfigTest, WrittenFileReadsBackToTheSameEntries) {
  // Bracket, '#' and '=' combinations whose written form could otherwise read back as a different
  // type of entry or a different name.
  const std::string lines[] = {
      "[][#",          "[]#[=",          "[][a#]b=",     "[]#x=y[k=v",  "[]     #[n",
      "[a]     #     #x", "pre[a]post",  "[main] # x",   "[a=b]#",      "[x]#[y=z",
      "k=v # a#b=c d", "a=b#c",          "garbage",      "x#[a]=b",     "   # note",
      "[s]\t#\ttab",   "k= x=y  ",       "[#]",
  };
  for (const auto &line : lines) {
    SCOPED_TRACE(testing::PrintToString(line));
    K_config_entry *first = parse(line);
    ASSERT_NE(first, nullptr);
    const std::string written = text(first);
    K_config_entry *second = parse(written);
    ASSERT_NE(second, nullptr) << written;
    // Both the entries read back and a second write must match, so a write followed by a read
    // loses nothing.
    EXPECT_EQ(fields(second), fields(first)) << written;
    EXPECT_EQ(text(second), written);
    K_config_free(first);
    K_config_free(second);
  }
}
