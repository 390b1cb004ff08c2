/*
 * Reads and changes the account database through a backend. Without a prefix it walks the system's
 * own user and group lists (setpwent/getpwent, setgrent/getgrent); with one it parses
 * PREFIX/etc/passwd and PREFIX/etc/group and puts "--prefix PREFIX" into each command it runs.
 * Commands go through run_argv, so none reaches a shell. A single process-wide slot holds the
 * backend: it is built unprefixed on first use, and set_account_backend swaps in another and hands
 * back the old one so that callers can restore it.
 */
#include "installer/users/account_backend.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/child_process.h"

namespace korvane {
namespace {

// Lets unique_ptr close the FILE on every return path of the prefixed readers.
struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

class ToolBackend final : public AccountBackend {
 public:
  explicit ToolBackend(std::string prefix) : prefix_(std::move(prefix)) {}

  std::optional<std::vector<Account>> groups() override {
    std::vector<Account> out;
    bool ok = for_each_group([&](const group &g) { out.push_back({g.gr_name, long(g.gr_gid)}); });
    if (!ok) return std::nullopt;
    return out;
  }

  std::optional<std::vector<Account>> users() override {
    std::vector<Account> out;
    if (prefix_.empty()) {
      // setpwent starts the enumeration from the first entry and endpwent releases it; the
      // unprefixed path always answers a list, perhaps an empty one.
      setpwent();
      while (passwd *p = getpwent()) out.push_back({p->pw_name, long(p->pw_uid)});
      endpwent();
      return out;
    }
    // "re" opens the file read-only and close-on-exec, so its descriptor is not inherited by the
    // account tools that run as children.
    File f(std::fopen((prefix_ + "/etc/passwd").c_str(), "re"));
    if (!f) return std::nullopt;
    while (passwd *p = fgetpwent(f.get())) out.push_back({p->pw_name, long(p->pw_uid)});
    return out;
  }

  std::optional<std::vector<std::string>> members(const std::string &name) override {
    std::optional<std::vector<std::string>> found;
    bool ok = for_each_group([&](const group &g) {
      // Only the first group with that name is used; when no group matches, found stays nullopt,
      // the same answer as an unreadable file.
      if (found || name != g.gr_name) return;
      found.emplace();
      // gr_mem is a null-terminated array, and the names are copied because the next getgrent or
      // fgetgrent call reuses the struct.
      for (char **m = g.gr_mem; m && *m; ++m) found->push_back(*m);
    });
    if (!ok) return std::nullopt;
    return found;
  }

  bool run(const std::vector<std::string> &argv) override {
    // An empty argv still goes to run_argv, where run_and_wait answers -1, so the result is false.
    if (prefix_.empty() || argv.empty()) return run_argv(argv);
    // Example: {"/usr/sbin/useradd", "-u", "70", "bob"} with prefix "/mnt" becomes
    // {"/usr/sbin/useradd", "--prefix", "/mnt", "-u", "70", "bob"}.
    std::vector<std::string> prefixed{argv.front(), "--prefix", prefix_};
    prefixed.insert(prefixed.end(), argv.begin() + 1, argv.end());
    return run_argv(prefixed);
  }

 private:
  // Shared by groups() and members(); it answers false only when the prefixed group file cannot be
  // opened.
  template <typename F>
  bool for_each_group(F &&visit) {
    if (prefix_.empty()) {
      setgrent();
      while (group *g = getgrent()) visit(*g);
      endgrent();
      return true;
    }
    File f(std::fopen((prefix_ + "/etc/group").c_str(), "re"));
    if (!f) return false;
    while (group *g = fgetgrent(f.get())) visit(*g);
    return true;
  }

  std::string prefix_;
};

std::unique_ptr<AccountBackend> &backend_slot() {
  // A function-local static, so it is built on the first call; without an argument the backend
  // works on the machine's own account files.
  static std::unique_ptr<AccountBackend> slot = make_tool_backend();
  return slot;
}

}  // namespace

std::unique_ptr<AccountBackend> make_tool_backend(std::string prefix) {
  return std::make_unique<ToolBackend>(std::move(prefix));
}

AccountBackend &account_backend() { return *backend_slot(); }

std::unique_ptr<AccountBackend> set_account_backend(std::unique_ptr<AccountBackend> backend) {
  std::swap(backend_slot(), backend);
  return backend;
}

bool is_valid_account_name(std::string_view name) {
  // Examples: "_svc-1" passes; "1svc" fails on its first character, "Svc" on the upper-case
  // letter, and any name of 33 characters on its length.
  if (name.empty() || name.size() > 32) return false;
  auto lower_or_underscore = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
  if (!lower_or_underscore(name.front())) return false;
  for (char c : name)
    if (!lower_or_underscore(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  return true;
}

bool run_argv(const std::vector<std::string> &argv) {
  std::string err;
  // Any nonzero status counts as failure, including -1 when the fork fails and 127 when exec
  // fails; the text in err is not passed on.
  return run_and_wait(argv, ChildStdio::kNull, err) == 0;
}

std::string command_text(const std::vector<std::string> &argv) {
  std::string out;
  for (const auto &a : argv) {
    // Words are joined without quoting, so an argument that holds a blank reads as two words.
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

}  // namespace korvane
