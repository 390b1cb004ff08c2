// The account database below the user and group operations: a real backend
// that runs groupadd/useradd/usermod, and a seam for tests to swap it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct Account {
  std::string name;
  long id = -1;
};

class AccountBackend {
 public:
  virtual ~AccountBackend() = default;
  // Every group or user with its id; nullopt when the database can't be read.
  virtual std::optional<std::vector<Account>> groups() = 0;
  virtual std::optional<std::vector<Account>> users() = 0;
  // Members of one group; nullopt when the group can't be read.
  virtual std::optional<std::vector<std::string>> members(const std::string &group) = 0;
  // Carries out one account command (argv[0] is the tool's path); true when
  // it ran and exited with status 0.
  virtual bool run(const std::vector<std::string> &argv) = 0;
};

// Runs groupadd/useradd/usermod by argv vector (never a shell). With a
// prefix, the tools and the readers work on PREFIX/etc/{passwd,group}
// instead of the machine's own account files.
std::unique_ptr<AccountBackend> make_tool_backend(std::string prefix = {});

// The backend the exported functions use; tests install a fake or a
// prefixed one and put the old one back.
AccountBackend &account_backend();
std::unique_ptr<AccountBackend> set_account_backend(std::unique_ptr<AccountBackend> backend);

// Names the account tools accept without surprises: a lower-case letter or
// '_' first, then lower-case letters, digits, '_' or '-', 32 at most.
bool is_valid_account_name(std::string_view name);

// Runs argv with fork/execv, output to /dev/null; true for exit status 0.
bool run_argv(const std::vector<std::string> &argv);

// The command as the messages show it: the words joined by blanks.
std::string command_text(const std::vector<std::string> &argv);

}  // namespace korvane
