#include "platform/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/scoped_signal.h"

extern char **environ;

namespace korvane {

int run_and_wait(const std::vector<std::string> &argv, ChildStdio stdio, std::string &err,
                 char *const *environment) {
  if (argv.empty()) {
    err = "no program to run";
    return -1;
  }
  // Everything the child needs is made before the fork: after it, only
  // async-signal-safe calls.
  std::vector<char *> c_argv;
  for (const auto &a : argv) c_argv.push_back(const_cast<char *>(a.c_str()));
  c_argv.push_back(nullptr);
  char *const *env = environment ? environment : environ;

  // The engine ignores SIGCHLD, which makes the kernel reap children at once
  // and waitpid lose their status; the default is in force only while one
  // child runs.
  const ScopedSignal child_signal(SIGCHLD, SIG_DFL);
  const pid_t pid = ::fork();
  if (pid < 0) {
    err = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    if (stdio == ChildStdio::kNull) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2) ::close(null);
      }
    }
    ::execve(c_argv[0], c_argv.data(), env);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      err = std::string("waitpid: ") + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace korvane
