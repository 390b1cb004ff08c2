// The three-way merge of an upgrade, compared byte for byte.
#include "config_test_util.h"

namespace {

TEST_F(ConfigTest, MergeTable) {
  // orig is the previously shipped file, old the user's copy, and fresh the newly shipped one. The
  // result keeps fresh's layout and comments, and takes the user's value for every key old still
  // has, even when it is unchanged from orig. Keys and sections the user deleted stay deleted.
  // Sections that exist only in old are appended, repeated keys pair up in order, and section
  // names match without case but keep fresh's spelling.
  struct Case { const char *what, *orig, *old, *fresh; std::string merged; } cases[] = {
      {"user's change wins", "port=80\n", "port=8000\n", "port=80\ntimeout=5\n",
       "port=8000\r\ntimeout=5\r\n"},
      {"unchanged value still overrides the new one", "threads=4\n", "threads=4\n", "threads=8\n",
       "threads=4\r\n"},
      {"key deleted by the user", "a=1\nb=2\n", "a=1\n", "a=1\nb=3\nc=4\n", "a=1\r\nc=4\r\n"},
      {"section deleted by the user", "a=1\n[x]\nk=1\n[y]\nj=2\n", "a=1\n[y]\nj=2\n",
       "a=1\n[x]\nk=1\nk2=2\n[y]\nj=2\n", "a=1\r\n[y]\r\nj=2\r\n"},
      {"section only in old is appended", "a=1\n", "a=1\n[mine]\nm=1  # kept\n", "a=1\nb=2\n",
       "a=1\r\nb=2\r\n[mine]\r\nm=1     # kept\r\n"},
      {"repeated key", "k=1\nk=2\n", "k=1\nk=3\n", "k=1\nk=2\n", "k=1\r\nk=3\r\n"},
      {"comments of old are not carried, new's stay", "a=1\n", "# mine\n\na=2\n", "# shipped\na=1\n",
       "# shipped\r\na=2\r\n"},
      {"key before the first header when new starts with one", "a=1\n", "a=2\n", "[s]\nk=v\n",
       "a=2\r\n[s]\r\nk=v\r\n"},
      {"sections match without case", "[Net]\nport=1\n", "[net]\nport=2\n", "[NET]\nport=1\n",
       "[NET]\r\nport=2\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same three file names in the test folder, so no case sees another's
    // files.
    const std::string orig = file("orig.conf", c.orig), old = file("old.conf", c.old),
                      fresh = file("new.conf", c.fresh);
    char err[256] = "";
    // The argument order is the original file, then the user's file, then the new file.
    K_config_entry *m = K_merge_configs(orig.c_str(), old.c_str(), fresh.c_str(), err, sizeof err);
    ASSERT_NE(m, nullptr) << err;
    EXPECT_EQ(text(m), c.merged);
    K_config_free(m);
  }
}

// Every key of the user's file is carried, those before the first header
// too, whether the new file starts with its header or not; what the user
// removed stays removed, down to nothing at all but the new file's comments.
TEST_F(ConfigTest, MergeKeepsTheUsersKeysBeforeTheFirstHeader) {
  const char *orig = "[main]\ngreeting=hello\nport=80\n";
  const char *fresh = "[main]\ngreeting=hi\nport=80\ntimeout=5\n";
  struct Case { const char *what, *old; std::string merged; } cases[] = {
      {"empty", "", ""},
      {"comments only", "# mine\n#\n", ""},
      {"blank lines only", "\n  \n\t\n", ""},
      {"keys before any header only", "x=1\ny = 2  # why\n", "x=1\r\ny=2     # why\r\n"},
      {"keys before and after the first header", "top=1\n[main]\ngreeting=hello\nend=2\n",
       "top=1\r\n[main]\r\ngreeting=hello\r\ntimeout=5\r\nend=2\r\n"},
      {"a repeated key before the first header", "x=1\nx=2\n[main]\nport=80\n",
       "x=1\r\nx=2\r\n[main]\r\nport=80\r\ntimeout=5\r\n"},
  };
  // Every case runs twice, the second time with a leading comment in the new file, which must then
  // come first in the merged result.
  for (const std::string lead : {"", "# shipped\n"}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (lead.empty() ? "" : ", new file with a comment first"));
      const std::string o = file("orig.conf", orig), u = file("old.conf", c.old),
                        n = file("new.conf", lead + fresh);
      const std::string merged = (lead.empty() ? "" : "# shipped\r\n") + c.merged;
      char err[256] = "";
      K_config_entry *m = K_merge_configs(o.c_str(), u.c_str(), n.c_str(), err, sizeof err);
      EXPECT_STREQ(err, "");
      // When nothing is left to keep, the merge returns null while err stays empty, which is how
      // the test tells an empty result apart from a failure.
      EXPECT_EQ(text(m), merged.empty() ? "(null)" : merged);
      K_config_free(m);
    }
  }
}

TEST_F(ConfigTest, MergeFailsWhenAFileCannotBeRead) {
  const std::string good = file("good.conf", "a=1\n"), bad = file("bad.conf", "[]\n");
  const std::string missing = dir_ + "/missing.conf";
  char err[256] = "";
  // A missing user or new file gives null with the system error text; an original that cannot be
  // parsed gives null with err left empty.
  EXPECT_EQ(K_merge_configs(good.c_str(), missing.c_str(), good.c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "No such file or directory");
  EXPECT_EQ(K_merge_configs(good.c_str(), good.c_str(), missing.c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "No such file or directory");
  EXPECT_EQ(K_merge_configs(bad.c_str(), good.c_str(), good.c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "");
}

// The merge result written over the new file, merged again at the next
// upgrade with the same files, gives the same bytes: no growth.
TEST_F(ConfigTest, MergedFileDoesNotGrowOnRewrite) {
  const std::string orig = file("orig.conf", "[main] # shipped\nport=80\n");
  const std::string old = file("old.conf", "[main] # shipped\nport=81\n");
  const std::string fresh = file("new.conf", "[main] # shipped\nport=80\n");
  std::string first;
  for (int round = 0; round < 3; ++round) {
    char err[256] = "";
    K_config_entry *m = K_merge_configs(orig.c_str(), old.c_str(), fresh.c_str(), err, sizeof err);
    ASSERT_NE(m, nullptr) << err;
    // The merge result is written over the user's file, so each later round merges its own earlier
    // output.
    ASSERT_EQ(K_config_write(old.c_str(), m, err, sizeof err), 1) << err;
    K_config_free(m);
    if (round == 0) first = slurp(old);
    EXPECT_EQ(slurp(old), first) << round;
  }
  // The header comment gains one '#' on the first write ("# shipped" becomes "# # shipped") and
  // keeps that form in every later round.
  EXPECT_EQ(first, "[main]     # # shipped\r\nport=81\r\n");
}

}  // namespace
