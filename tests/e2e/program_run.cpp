/*
 * Starts the program under test as a child process with its standard streams on pipes, or its
 * input on a pseudo-terminal. Threads feed its input and gather its output while the caller polls
 * for its exit against a time limit, and the wait status becomes a shell-style number. start() and
 * reap() split this for runs the caller kills. Tmux drives a console session through tmux
 * commands, each one itself a run(). line() and key() keep the screen as it was before the keys,
 * so wait_next() can wait for one more occurrence than was already shown.
 */
#include "tests/e2e/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace korvane::e2e {
namespace {

// The pointers point into `texts`, so it must outlive the result and not be resized; the trailing
// null ends argv as execve needs.
std::vector<char *> c_vector(std::vector<std::string> &texts) {
  std::vector<char *> out;
  for (auto &t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

struct Pipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};  // only with split_error
  int terminal = -1;  // the master side of the pseudo-terminal
};

// A pseudo-terminal whose slave becomes the child's standard input.
std::string open_terminal(Pipes &p) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal; any failure gives
  // an empty name, which makes spawn fail.
  p.terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.terminal < 0 || grantpt(p.terminal) != 0 || unlockpt(p.terminal) != 0) return {};
  const char *name = ptsname(p.terminal);
  return name ? name : "";
}

pid_t spawn(const std::string &program, const std::vector<std::string> &args,
            const RunOptions &options, Pipes &p) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto c_argv = c_vector(argv);
  // O_CLOEXEC keeps every pipe end out of the executed program except the copies dup2 puts on 0, 1
  // and 2, since dup2 clears the flag on the copy; otherwise stray write ends would keep the
  // readers from seeing end of file.
  if (pipe2(p.in, O_CLOEXEC) != 0 || pipe2(p.out, O_CLOEXEC) != 0) return -1;
  if (options.split_error && pipe2(p.err, O_CLOEXEC) != 0) return -1;
  const std::string terminal = options.terminal ? open_terminal(p) : "";
  if (options.terminal && terminal.empty()) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // The slave is opened after fork, so only the child holds it.
    const int in = terminal.empty() ? p.in[0] : open(terminal.c_str(), O_RDWR | O_NOCTTY);
    dup2(in, 0);
    dup2(p.out[1], 1);
    dup2(options.split_error ? p.err[1] : p.out[1], 2);
    // A SIGPIPE disposition left ignored would survive execve; this restores the default.
    signal(SIGPIPE, SIG_DFL);
    // 126 marks a failed setup step and 127 a failed execve; run() reports both as ordinary exit
    // statuses.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.as_user) {
      // Supplementary groups are dropped before setgid and setuid, since once setuid leaves root
      // those calls are no longer permitted.
      if (setgroups(0, nullptr) != 0 || setgid(*options.as_user) != 0 ||
          setuid(*options.as_user) != 0)
        _exit(126);
    }
    // putenv keeps the pointers themselves; they stay valid because `options` lives on up to
    // execve.
    for (const auto &e : options.env) putenv(const_cast<char *>(e.c_str()));
    execve(program.c_str(), c_argv.data(), environ);
    _exit(127);
  }
  // The parent closes the child's ends, so the readers see end of file once every holder of the
  // write ends has exited.
  close(p.in[0]);
  close(p.out[1]);
  if (p.err[1] >= 0) close(p.err[1]);
  return pid;
}

// Example: exit(3) gives 3, and SIGKILL gives 128 + 9 = 137.
int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options) {
  Pipes p;
  RunResult result;
  const pid_t pid = spawn(program, args, options, p);
  if (pid < 0) return result;
  // Input is written on its own thread, so a child that fills its output pipe before reading all
  // its input cannot deadlock the parent.
  std::thread feeder([&] {
    (void)!write(p.in[1], options.input.data(), options.input.size());
    close(p.in[1]);
  });
  auto read_all = [](int fd, std::string &to) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) to.append(buf, size_t(n));
  };
  std::thread reader([&] { read_all(p.out[0], result.out); });
  std::thread error_reader([&] {
    if (p.err[0] >= 0) read_all(p.err[0], result.err);
  });
  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  int raw = 0;
  // WNOHANG polling every 5 ms lets the deadline be checked; after a kill the child is reaped, so
  // raw holds the signal and the status is 137.
  for (;;) {
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      result.out += "\n[killed after the time limit]\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The readers finish only at end of file, which can come after the exit if a descendant still
  // holds a write end.
  feeder.join();
  reader.join();
  error_reader.join();
  close(p.out[0]);
  if (p.err[0] >= 0) close(p.err[0]);
  if (p.terminal >= 0) close(p.terminal);
  result.status = status_of(raw);
  return result;
}

pid_t start(const std::string &program, const std::vector<std::string> &args,
            const RunOptions &options) {
  Pipes p;
  const pid_t pid = spawn(program, args, options, p);
  if (pid < 0) return pid;
  close(p.in[1]);  // end of input at once
  if (p.terminal >= 0) close(p.terminal);
  // Output goes nowhere: a reader would outlive the run.
  std::thread([fd = p.out[0]] {
    // The detached thread owns the read end and drains it until end of file, so the child never
    // blocks on a full pipe.
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
  }).detach();
  return pid;
}

int reap(pid_t pid) {
  int raw = 0;
  // Blocks until the child ends; each started pid needs exactly one reap.
  waitpid(pid, &raw, 0);
  return status_of(raw);
}

std::string out_dir() { return KORVANE_OUT_DIR; }
std::string source_dir() { return KORVANE_SOURCE_DIR; }

std::string read_file(const std::string &path) {
  // A file that is missing gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_text(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

int count(const std::string &text, const std::string &needle) {
  int n = 0;
  // The search resumes one past each match, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

int mode_of(const std::string &path) {
  struct stat st {};
  // lstat reports a link itself; 07777 keeps the permission, setuid, setgid and sticky bits and
  // drops the file type.
  return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

long owner_of(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? long(st.st_uid) : -1;
}

Tmux::Tmux(const std::string &socket_dir, const std::string &command)
    : socket_(socket_dir + "/tmux.sock") {
  // A long history, so that the whole run can be read back.
  const std::string conf = socket_dir + "/tmux.conf";
  write_text(conf, "set -g history-limit 20000\n");
  // After the command exits, `echo EXIT=$?` and the sleep keep the pane readable along with the
  // exit status.
  tmux({"-f", conf, "new-session", "-d", "-x", "160", "-y", "50",
        command + "; echo EXIT=$?; sleep 600"});
  started_ = run("/usr/bin/tmux", {"-S", socket_, "has-session"}, {}).status == 0;
}

Tmux::~Tmux() { tmux({"kill-server"}); }

std::string Tmux::tmux(const std::vector<std::string> &args) {
  std::vector<std::string> all{"-S", socket_};
  all.insert(all.end(), args.begin(), args.end());
  RunOptions options;
  options.limit = std::chrono::milliseconds(10000);
  return run("/usr/bin/tmux", all, options).out;
}

void Tmux::line(const std::string &text) {
  // The program writes only after the keys, so this is what it showed.
  before_ = screen();
  // With -l the text is sent literally, so words in it are not read as key names.
  if (!text.empty()) tmux({"send-keys", "-l", text});
  tmux({"send-keys", "Enter"});
}

void Tmux::key(const std::string &name) {
  before_ = screen();
  tmux({"send-keys", name});
}

std::string Tmux::screen() {
  // Capture starts 10000 lines back in the history, within the 20000 configured.
  const std::string raw = tmux({"capture-pane", "-p", "-S", "-10000"});
  std::string out, line;
  std::istringstream in(raw);
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) out += line + "\n";
  }
  return out;
}

bool Tmux::wait_next(const std::string &text, std::chrono::milliseconds limit) {
  // Example: if before_ shows "Done" twice, this waits for a third.
  return wait_for(text, count(before_, text) + 1, limit);
}

bool Tmux::wait_for(const std::string &text, int times, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::string s = screen();
    if (count(s, text) >= times) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace korvane::e2e
