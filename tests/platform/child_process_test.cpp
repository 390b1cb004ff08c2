#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/temp_folder.h"
#include "platform/child_process.h"

using korvane::ChildStdio;

// The status as the child ended, also while the program ignores SIGCHLD
// (which would let the kernel reap the child before waitpid sees it).
TEST(ChildProcess, AnswersHowTheChildEnded) {
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &old);
  struct Case {
    std::vector<std::string> argv;
    int status;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, 0},
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"/no/such/program"}, 127},
      {{"sh", "-c", "exit 0"}, 127},  // no PATH search
      {{"/bin/sh", "-c", "exit 5", "a b; exit 0"}, 5},  // words stay words: no shell around them
  };
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(korvane::run_and_wait(c.argv, ChildStdio::kInherited, err), c.status) << c.argv.back();
    EXPECT_EQ(err, "");
  }
  struct sigaction now {};
  sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN) << "the caller's handling is put back";
  sigaction(SIGCHLD, &old, nullptr);

  std::string err;
  EXPECT_EQ(korvane::run_and_wait({}, ChildStdio::kInherited, err), -1);
  EXPECT_FALSE(err.empty());
}

// The standard descriptors go to /dev/null when asked, and the environment
// given is the child's whole environment.
TEST(ChildProcess, StdioAndEnvironment) {
  TempFolder tmp;
  const std::string record = tmp / "record";
  // Each standard descriptor compared with /dev/null before anything redirects it.
  const std::string script = "for n in 0 1 2; do if [ /proc/$$/fd/$n -ef /dev/null ]; then echo null >>" + record +
                             "; else echo other >>" + record + "; fi; done; echo \"[${ONLY-unset}][${HOME-unset}]\" >>" +
                             record;
  std::string err;
  char only[] = "ONLY=given";
  char *environment[] = {only, nullptr};
  ASSERT_EQ(korvane::run_and_wait({"/bin/sh", "-c", script}, ChildStdio::kNull, err, environment), 0) << err;
  EXPECT_EQ(read_text(record), "null\nnull\nnull\n[given][unset]\n");
  std::remove(record.c_str());
  ASSERT_EQ(korvane::run_and_wait({"/bin/sh", "-c", script}, ChildStdio::kInherited, err, environment), 0) << err;
  EXPECT_NE(read_text(record), "null\nnull\nnull\n[given][unset]\n");
}
