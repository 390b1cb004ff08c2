#include "platform/elevation.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/child_process.h"
#include "platform/paths.h"

extern char **environ;

namespace korvane {

namespace {

// The one variable sudo is told to keep for the copy.
constexpr const char *kPasswordVariable = "KORVANE_HANDED_PASSWORD";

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

bool is_sudo(const std::string &tool) {
  return tool.size() >= 5 && tool.compare(tool.size() - 5, 5, "/sudo") == 0;
}

// This process's environment with the password variable set, for the tool
// alone: this process itself never holds it.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const std::string *password) {
    const std::string prefix = std::string(kPasswordVariable) + "=";
    for (char **e = environ; e && *e; ++e)
      if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) pointers_.push_back(*e);
    if (password) {
      entry_ = prefix + *password;
      pointers_.push_back(entry_.data());
    }
    pointers_.push_back(nullptr);
  }
  ~ChildEnvironment() { explicit_bzero(entry_.data(), entry_.size()); }
  ChildEnvironment(const ChildEnvironment &) = delete;
  ChildEnvironment &operator=(const ChildEnvironment &) = delete;
  char **get() { return pointers_.data(); }

 private:
  std::string entry_;
  std::vector<char *> pointers_;
};

}  // namespace

std::string elevation_tool(bool terminal) { return find_in_path(terminal ? "sudo" : "pkexec"); }

bool can_hand_over_secret(const std::string &tool) { return is_sudo(tool); }

int run_elevated(const std::string &tool, const std::string &program,
                 const std::vector<std::string> &args, const std::string *password,
                 std::string &err) {
  if (password && !can_hand_over_secret(tool)) {
    err = tool + " cannot hand the password to the installer without showing it";
    return -1;
  }
  std::vector<std::string> argv{tool};
  // sudo takes its own options up to "--"; pkexec takes the program first.
  if (is_sudo(tool)) {
    if (password) argv.push_back(std::string("--preserve-env=") + kPasswordVariable);
    argv.push_back("--");
  }
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  ChildEnvironment env(password);
  return run_and_wait(argv, ChildStdio::kInherited, err, env.get());
}

std::optional<std::string> take_handed_password() {
  char *value = std::getenv(kPasswordVariable);
  if (!value) return std::nullopt;
  std::string password(value);
  // /proc/PID/environ shows the bytes the process started with, also after
  // unsetenv: wipe them in place first.
  explicit_bzero(value, password.size());
  unsetenv(kPasswordVariable);
  return password;
}

}  // namespace korvane
