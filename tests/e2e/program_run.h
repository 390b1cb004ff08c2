// Running the real program as a user runs it, in a folder of the test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::e2e {

struct RunResult {
  int status = -1;  // exit status, 128 + signal for a killed run
  std::string out;  // standard output and error (only output with split_error)
  std::string err;  // standard error, with split_error
};

struct RunOptions {
  std::string input;                        // standard input, then its end
  std::vector<std::string> env;             // NAME=value added to the environment
  std::optional<uid_t> as_user;             // run under this user and group (from root)
  std::chrono::milliseconds limit{120000};  // killed after this
  std::string cwd;                          // working directory, or the test's own
  bool terminal = false;                    // standard input a terminal no one types on
  bool split_error = false;                 // standard error apart, in RunResult::err
};

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options);

// Starts the program without waiting; the caller kills and reaps it.
pid_t start(const std::string &program, const std::vector<std::string> &args,
            const RunOptions &options);
// Reaps a started run: its status as run() gives it.
int reap(pid_t pid);

// The output folder of the build (program, modules, tools).
std::string out_dir();
std::string source_dir();

std::string read_file(const std::string &path);
bool write_text(const std::string &path, const std::string &text);
// How many times `needle` occurs in `text`.
int count(const std::string &text, const std::string &needle);
// Mode bits and owner of a path; -1 when it is missing.
int mode_of(const std::string &path);
long owner_of(const std::string &path);

// A console session in tmux on a private socket, killed with its server.
class Tmux {
 public:
  Tmux(const std::string &socket_dir, const std::string &command);
  ~Tmux();
  Tmux(const Tmux &) = delete;
  Tmux &operator=(const Tmux &) = delete;
  bool started() const { return started_; }
  // Types text and Enter; the screen before it is kept for wait_next.
  void line(const std::string &text);
  // Sends one key by its tmux name, such as C-d.
  void key(const std::string &name);
  // Waits until `text` shows more often than before the last line typed.
  bool wait_next(const std::string &text,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
  // The whole pane with its history, empty lines dropped.
  std::string screen();
  // Waits until the screen holds `text` `times` times; false after the limit.
  bool wait_for(const std::string &text, int times = 1,
                std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

 private:
  std::string tmux(const std::vector<std::string> &args);
  std::string socket_;
  std::string before_;
  bool started_ = false;
};

}  // namespace korvane::e2e
