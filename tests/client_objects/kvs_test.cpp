// The key=value store: set, get, copy, clean, numbered access and the file
// form.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client_objects.hpp"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using List = std::unique_ptr<kvs, KvsFree>;

// Walks numbered access from 1 until it fails, copying each pair. kvs_get_key_val hands out
// strings the caller must free.
Pairs pairs_of(kvs *list) {
  Pairs out;
  for (int n = 1;; ++n) {
    char *k = nullptr, *v = nullptr;
    if (kvs_get_key_val(list, n, &k, &v) != 0) break;
    out.emplace_back(k, v);
    std::free(k);
    std::free(v);
  }
  return out;
}

List make(const Pairs &pairs) {
  List list(kvs_new());
  // Pairs are set in the given order, and each kvs_set must succeed.
  for (const auto &[k, v] : pairs) EXPECT_EQ(kvs_set(list.get(), k.c_str(), v.c_str()), 0);
  return list;
}

// Each test gets its own mkdtemp folder, removed again in TearDown.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string &name, const std::string &content) {
    std::string path = dir + "/" + name;
    // Binary mode writes NUL and CR bytes to the file unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir;
};

TEST(Kvs, SetReplacesByExactKeyAndGetIgnoresCase) {
  List list = make({{"a", "1"}, {"Key", "2"}, {"b", "3"}});
  // Setting an existing key moves it to the end with the new value.
  EXPECT_EQ(kvs_set(list.get(), "a", "4"), 0);
  EXPECT_EQ(pairs_of(list.get()), (Pairs{{"Key", "2"}, {"b", "3"}, {"a", "4"}}));
  // Another spelling is another pair; lookups of either find the first.
  EXPECT_EQ(kvs_set(list.get(), "key", "5"), 0);
  EXPECT_EQ(pairs_of(list.get()).size(), 4u);
  // Lookups ignore case and return the first match in list order, "Key" = 2, though "key" was set
  // later.
  EXPECT_STREQ(kvs_get(list.get(), "KEY"), "2");
  EXPECT_STREQ(kvs_get(list.get(), "key"), "2");
  // NULL deletes, present or not.
  EXPECT_EQ(kvs_set(list.get(), "Key", nullptr), 0);
  EXPECT_EQ(kvs_set(list.get(), "absent", nullptr), 0);
  EXPECT_EQ(pairs_of(list.get()), (Pairs{{"b", "3"}, {"a", "4"}, {"key", "5"}}));
  EXPECT_EQ(kvs_set(list.get(), "empty", ""), 0);
  EXPECT_STREQ(kvs_get(list.get(), "EMPTY"), "");
}

TEST(Kvs, RefusalsSetErrno) {
  List list = make({{"a", "1"}});
  struct Case {
    const char *what;
    int result, err;
    std::function<int()> call;
  } cases[] = {
      {"set on NULL list", -1, EINVAL, [] { return kvs_set(nullptr, "a", "b"); }},
      {"set NULL key", -1, EINVAL, [&] { return kvs_set(list.get(), nullptr, "b"); }},
      {"set empty key", -1, EINVAL, [&] { return kvs_set(list.get(), "", "b"); }},
      {"get absent", 0, ENOENT, [&] { return kvs_get(list.get(), "zz") ? 1 : 0; }},
      {"get empty key", 0, EINVAL, [&] { return kvs_get(list.get(), "") ? 1 : 0; }},
      {"get NULL list", 0, EINVAL, [] { return kvs_get(nullptr, "a") ? 1 : 0; }},
      {"clean NULL", 0, EINVAL, [] { return kvs_clean(nullptr) ? 1 : 0; }},
      {"copy NULL", 0, EINVAL, [] { return kvs_copy(nullptr) ? 1 : 0; }},
      {"free NULL", -1, EINVAL, [] { return kvs_free(nullptr); }},
      {"free_one NULL", -1, EINVAL, [] { return kvs_free_one(nullptr); }},
      {"save NULL list", -1, EINVAL, [] { return kvs_save_file(nullptr, "/tmp/x"); }},
      {"save empty path", -1, EINVAL, [&] { return kvs_save(list.get(), ""); }},
      {"open empty path", 0, EINVAL, [] { return kvs_open_file("") ? 1 : 0; }},
      {"open NULL path", 0, EINVAL, [] { return kvs_open_file(nullptr) ? 1 : 0; }},
  };
  // errno is cleared before each call so the check sees what that call set.
  for (auto &c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(errno, c.err) << c.what;
  }
  // None of the refused calls changed the list.
  EXPECT_EQ(pairs_of(list.get()), (Pairs{{"a", "1"}}));
}

TEST(Kvs, NumberedAccessCountsFromOne) {
  List list = make({{"a", "1"}, {"b", "2"}});
  // Indexes -1, 0 and 3 on a two-pair list are out of range. The call returns -1 and sets both out
  // pointers to null, replacing the non-null placeholder.
  for (int n : {-1, 0, 3}) {
    char *k = reinterpret_cast<char *>(1), *v = reinterpret_cast<char *>(1);
    EXPECT_EQ(kvs_get_key_val(list.get(), n, &k, &v), -1) << n;
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(v, nullptr);
  }
  char *k = nullptr, *v = nullptr;
  EXPECT_EQ(kvs_get_key_val(nullptr, 1, &k, &v), -1);
  ASSERT_EQ(kvs_get_key_val(list.get(), 2, &k, &v), 0);
  EXPECT_STREQ(k, "b");
  EXPECT_STREQ(v, "2");
  std::free(k);
  std::free(v);
}

// Space, tab, CR, LF, VT and FF are trimmed from both ends only, and the inner space stays. Each
// result is a new string the caller frees.
TEST(Kvs, CleanTrimsEveryBlank) {
  struct Case {
    const char *in, *out;
  } cases[] = {{" \t\r\n\v\fa b\f\v\n\r\t ", "a b"}, {"", ""}, {" \t ", ""}, {"x", "x"}};
  for (const auto &c : cases) {
    char *out = kvs_clean(c.in);
    EXPECT_STREQ(out, c.out) << c.in;
    std::free(out);
  }
}

TEST(Kvs, DumpWritesNumberedPairs) {
  List list = make({{"a", "1"}, {"b", ""}});
  testing::internal::CaptureStderr();
  kvs_dump(list.get());
  kvs_dump(nullptr);
  // One line per pair, numbered from 01, with both parts in single quotes. A null list prints
  // "empty keyval".
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "01: 'a' = '1'\n02: 'b' = ''\nempty keyval\n");
}

// Lines whose first non-blank is '#' are comments. Keys and values are trimmed. A line without '='
// or with an empty key is dropped. Only the first '=' splits, so "x = y = z" gives "y = z". Blank
// and CR LF lines are skipped, and duplicates are both kept.
TEST_F(Folder, FilesLoadAsTheirPairs) {
  struct Case {
    std::string content;
    Pairs pairs;
  } cases[] = {
      {"#x=1\n a = b \nc=\nd\n=e\n", {{"a", "b"}, {"c", ""}}},
      {"k=1\nk=2\n", {{"k", "1"}, {"k", "2"}}},
      {"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"a=1\n\n\r\n\nb=2", {{"a", "1"}, {"b", "2"}}},  // last line without LF
      {"  # c=1\n\tx = y = z\n", {{"x", "y = z"}}},
      {"\n\na=1", {{"a", "1"}}},
      {std::string("a=1\0b=2\n", 8), {{"a", "1"}}},  // the text ends at a NUL
  };
  for (const auto &c : cases) {
    List list(kvs_open_file(file("f", c.content).c_str()));
    ASSERT_TRUE(list) << c.content;
    EXPECT_EQ(pairs_of(list.get()), c.pairs) << c.content;
  }
  // Nothing to read: NULL.
  EXPECT_EQ(kvs_open_file(file("empty", "").c_str()), nullptr);
  errno = 0;
  // A file that starts with NUL has no text, so the result is null with errno EINVAL. A missing
  // path or a folder also gives null.
  EXPECT_EQ(kvs_open_file(file("nul", std::string("\0a=1\n", 5)).c_str()), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(kvs_open_file((dir + "/missing").c_str()), nullptr);
  EXPECT_EQ(kvs_open_file(dir.c_str()), nullptr);
}

TEST_F(Folder, DuplicateKeysLoadAndCopyKeepsTheLast) {
  List list(kvs_open_file(file("f", "k=first\nother=x\nK=second\n").c_str()));
  ASSERT_TRUE(list);
  // With two spellings loaded, a lookup still returns the earlier pair.
  EXPECT_STREQ(kvs_get(list.get(), "k"), "first");
  List copy(kvs_copy(list.get()));
  // K and k are different spellings: both stay, each with its own value.
  EXPECT_EQ(pairs_of(copy.get()), (Pairs{{"k", "first"}, {"other", "x"}, {"K", "second"}}));
  List same(kvs_open_file(file("g", "k=first\nother=x\nk=second\n").c_str()));
  EXPECT_EQ(pairs_of(same.get()), (Pairs{{"k", "first"}, {"other", "x"}, {"k", "second"}}));
  EXPECT_STREQ(kvs_get(same.get(), "k"), "first");
  List copied(kvs_copy(same.get()));
  // With the exact same key twice, the copy keeps only the last value and puts it after "other".
  // This matches kvs_set, which moves a re-set key to the end.
  EXPECT_EQ(pairs_of(copied.get()), (Pairs{{"other", "x"}, {"k", "second"}}));
}

TEST_F(Folder, SaveRoundTripsAndReplacesWhole) {
  const std::string path = dir + "/pairs.conf";
  List list = make({{"user", "name"}, {"amount", "1.00"}, {"empty", ""}, {"with space", "a b"}});
  ASSERT_EQ(kvs_save_file(list.get(), path.c_str()), 0);
  // One key=value line per pair with LF endings, in list order. Spaces inside keys and values are
  // written as they are.
  EXPECT_EQ(read(path), "user=name\namount=1.00\nempty=\nwith space=a b\n");
  List back(kvs_open_file(path.c_str()));
  EXPECT_EQ(pairs_of(back.get()), pairs_of(list.get()));

  // A shorter list replaces the whole file; an empty one leaves it empty.
  List one = make({{"a", "1"}});
  ASSERT_EQ(kvs_save(one.get(), path.c_str()), 0);
  EXPECT_EQ(read(path), "a=1\n");
  List none(kvs_new());
  ASSERT_EQ(kvs_save(none.get(), path.c_str()), 0);
  EXPECT_EQ(read(path), "");
  // Only pairs.conf remains in the folder, so saving leaves no other file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left
}

// Keys with '=', CR or LF, and values with CR or LF, cannot be written as lines. The whole save
// fails with EINVAL, the good pair "fine" is not written either, and the old file stays as it was.
TEST_F(Folder, PairsTheFileCannotCarryAreRefused) {
  const std::string path = file("old.conf", "kept=1\n");
  struct Case {
    const char *key, *value;
  } cases[] = {{"a=b", "1"}, {"a\nb", "1"}, {"a\rb", "1"}, {"a", "line\nbreak"}, {"a", "cr\r"}};
  for (const auto &c : cases) {
    List list = make({{"fine", "x"}, {c.key, c.value}});
    errno = 0;
    EXPECT_EQ(kvs_save_file(list.get(), path.c_str()), -1) << c.key;
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(read(path), "kept=1\n");
  }
}

TEST_F(Folder, FailedWriteLeavesTheOldFile) {
  const std::string path = file("old.conf", "kept=1\n");
  List big(kvs_new());
  kvs_set(big.get(), "big", std::string(64 * 1024, 'x').c_str());
  // A file size limit stands in for a full disk: the write fails part-way.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Ignoring SIGXFSZ turns an over-limit write into an EFBIG error instead of ending the process.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // A 4096-byte limit against a 64 KiB value makes the write stop part-way.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = kvs_save_file(big.get(), path.c_str());
  // errno is taken before setrlimit and signal run, since those calls may change it.
  const int err = errno;
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(read(path), "kept=1\n");
  // The old file is intact and no partly written file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  // A folder that does not exist fails too.
  EXPECT_EQ(kvs_save_file(big.get(), (dir + "/no/such.conf").c_str()), -1);
}

}  // namespace
