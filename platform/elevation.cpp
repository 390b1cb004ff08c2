#include "platform/elevation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/child_signal.h"
#include "platform/paths.h"

namespace korvane {

namespace {

std::string find_in_path(const std::string &name) {
  const char *path = nonempty_env("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty() || dir[0] != '/') continue;  // never a relative folder
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

std::string elevation_tool(bool terminal) { return find_in_path(terminal ? "sudo" : "pkexec"); }

int run_elevated(const std::string &tool, const std::string &program,
                 const std::vector<std::string> &args, std::string &err) {
  std::vector<std::string> argv{tool};
  // sudo takes its own options up to "--"; pkexec takes the program first.
  if (tool.size() >= 5 && tool.compare(tool.size() - 5, 5, "/sudo") == 0) argv.push_back("--");
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> c_argv;
  for (auto &a : argv) c_argv.push_back(a.data());
  c_argv.push_back(nullptr);

  DefaultChildSignal child_signal;
  const pid_t pid = fork();
  if (pid < 0) {
    err = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    execv(c_argv[0], c_argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      err = std::string("waitpid: ") + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace korvane
