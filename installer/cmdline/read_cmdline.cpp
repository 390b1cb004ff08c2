// The command-line parser: glibc getopt_long over the 27 options, filling
// i_globals. The --password= value is wiped from argv once copied, so that it
// does not stay visible in the process list, and it is left out of the saved
// arguments that the privileged copy is started with; that copy gets it
// handed over outside its argv instead.
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "i_globals.h"
#include "i_gui.h"
#include "installer_common.h"
#include "platform/elevation.h"

namespace {

constexpr int kOfflinePrefix = 256;  // the one option without a letter

// Leading ':' makes a missing value answer ':' instead of '?'.
constexpr const char *kShortOptions = ":qelirnoUIGsVBSKvhL:P:u:p:d:x:b:f:A:";

const option kLongOptions[] = {
    {"quiet", no_argument, nullptr, 'q'},
    {"accept-eulas", no_argument, nullptr, 'e'},
    {"accept-paths", no_argument, nullptr, 'l'},
    {"accept-install", no_argument, nullptr, 'i'},
    {"skip-readme", no_argument, nullptr, 'r'},
    {"use-internet", no_argument, nullptr, 'n'},
    {"use-offline", no_argument, nullptr, 'o'},
    {"uninstall", no_argument, nullptr, 'U'},
    {"install", no_argument, nullptr, 'I'},
    {"upgrade", no_argument, nullptr, 'G'},
    {"use-saved-credentials", no_argument, nullptr, 's'},
    {"latest-version", no_argument, nullptr, 'V'},
    {"latest-beta", no_argument, nullptr, 'B'},
    {"install-self-only", no_argument, nullptr, 'S'},
    {"install-package", no_argument, nullptr, 'K'},
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"license", required_argument, nullptr, 'L'},
    {"product", required_argument, nullptr, 'P'},
    {"username", required_argument, nullptr, 'u'},
    {"password", required_argument, nullptr, 'p'},
    {"offline-dir", required_argument, nullptr, 'd'},
    {"offline-prefix", required_argument, nullptr, kOfflinePrefix},
    {"exec-after", required_argument, nullptr, 'x'},
    {"begin-prompt", required_argument, nullptr, 'b'},
    {"finish-notice", required_argument, nullptr, 'f'},
    {"install-path", required_argument, nullptr, 'A'},
    {nullptr, 0, nullptr, 0},
};

std::vector<std::string> saved_args;
std::vector<char *> saved_argv;

void point_saved_argv() {
  saved_argv.clear();
  for (auto &arg : saved_args) saved_argv.push_back(arg.data());
  saved_argv.push_back(nullptr);
}

void save_arguments(int argc, char **argv) {
  saved_args.assign(argv, argv + argc);
  point_saved_argv();
}

void wipe_string(std::string &text) { explicit_bzero(text.data(), text.size()); }

// Where a password option stood: the argument holding the option, and the
// value (inside it, or the argument after it).
struct PasswordOption {
  const char *arg;
  const char *value;
};

// Leaves the password options out of the saved arguments. getopt_long
// reorders argv but never the texts, so the pointers find where each stood.
void leave_out_of_saved(const std::vector<char *> &original,
                        const std::vector<PasswordOption> &found) {
  if (found.empty()) return;
  auto index_of = [&](const char *text) {
    return std::size_t(std::find(original.begin(), original.end(), text) - original.begin());
  };
  std::vector<bool> dropped(original.size() + 1, false);
  for (const auto &p : found) {
    const std::size_t i = index_of(p.arg);
    if (i == original.size()) continue;
    const bool attached = p.value >= p.arg && p.value <= p.arg + std::strlen(p.arg);
    if (!attached) dropped[index_of(p.value)] = true;
    if (p.arg[1] == '-') {  // the long form, with its value or without
      dropped[i] = true;
      continue;
    }
    // '-qpSECRET' and '-qp SECRET' keep '-q'; a lone '-p' goes.
    std::string &saved = saved_args[i];
    const std::size_t letter = attached ? std::size_t(p.value - p.arg - 1) : saved.size() - 1;
    explicit_bzero(saved.data() + letter, saved.size() - letter);
    saved.resize(letter);
    if (saved == "-") dropped[i] = true;
  }
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < saved_args.size(); ++i)
    if (!dropped[i]) kept.push_back(saved_args[i]);
  for (auto &text : saved_args) wipe_string(text);
  saved_args = std::move(kept);
  point_saved_argv();
}

bool takes_value(char letter) {
  const char *at = std::strchr(kShortOptions + 1, letter);
  return at && at[1] == ':';
}

bool is_option_argument(const char *arg) { return arg[0] == '-' && arg[1] != '\0'; }

// Follows which argument getopt_long is working on, so that a failure can name
// it: getopt reorders argv and keeps its position inside a group of letters to
// itself.
class ArgumentTracker {
 public:
  // Call before each getopt_long call: the argument it is about to read.
  const char *next(int argc, char **argv, bool in_order) {
    if (group_) return group_;
    int at = optind == 0 ? 1 : optind;
    if (!in_order)
      while (at < argc && !is_option_argument(argv[at])) ++at;
    return at < argc ? argv[at] : nullptr;
  }

  // Call after it answered, with the argument `next` named.
  void advance(const char *arg) {
    if (!arg || arg[1] == '-') {  // a long option or "--"
      group_ = nullptr;
      return;
    }
    if (!group_) {
      group_ = arg;
      pos_ = 1;
    }
    const char letter = group_[pos_++];
    if (group_[pos_] == '\0' || takes_value(letter)) group_ = nullptr;
  }

 private:
  const char *group_ = nullptr;
  std::size_t pos_ = 0;
};

void replace_string(char *&word, const char *value) {
  std::free(word);
  word = strdup(value);
}

void set_error(char *err, std::size_t errlen, const char *format, const char *arg) {
  if (err && errlen) std::snprintf(err, errlen, format, arg ? arg : "");
}

void wipe(char *text) {
  if (text) std::memset(text, 0, std::strlen(text));
}

}  // namespace

extern "C" char *const *i_cmdline_saved_argv(int *argc) {
  if (saved_argv.empty()) return nullptr;
  if (argc) *argc = static_cast<int>(saved_args.size());
  return saved_argv.data();
}

extern "C" int i_installer_read_cmdline(int argc, char **argv, char *err, size_t errlen) {
  i_globals_t &g = *i_global();
  save_arguments(argc, argv);
  const std::vector<char *> original(argv, argv + argc);
  // Started with administrator rights by a run that had a password: it counts
  // as given on the command line.
  std::optional<std::string> handed = korvane::take_handed_password();
  const bool in_order = std::getenv("POSIXLY_CORRECT") != nullptr;
  std::vector<PasswordOption> passwords;  // argv text to wipe once parsing is over
  ArgumentTracker tracker;

  opterr = 0;
  optind = 0;  // full re-initialisation, as a fresh process would have
  int result = 1;
  for (;;) {
    const char *arg = tracker.next(argc, argv, in_order);
    const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    tracker.advance(arg);
    switch (c) {
      case 'q': ++g.quiet; break;
      case 'e': g.accept_eulas = 1; break;
      case 'l': g.accept_paths = 1; break;
      case 'i': g.accept_install = 1; break;
      case 'r': g.skip_readme = 1; break;
      case 'n': g.source = I_SOURCE_INTERNET; break;
      case 'o': g.source = I_SOURCE_OFFLINE; break;
      case 'U': g.action = I_ACTION_UNINSTALL; break;
      case 'I': g.action = I_ACTION_INSTALL; break;
      case 'G': g.action = I_ACTION_UPGRADE; break;
      case 's': g.use_saved_credentials = 1; break;
      case 'V': g.latest = 1; break;
      case 'B': g.latest = 2; break;
      case 'S': g.action = I_ACTION_SELF_INSTALL; break;
      case 'K': g.action = I_ACTION_INSTALL_PACKAGE; break;
      case 'v': {
        char text[64];
        std::snprintf(text, sizeof text, "Korvane Installer v%d.%d.%d", I_INSTALLER_VERSION_MAJOR,
                      I_INSTALLER_VERSION_MINOR, I_INSTALLER_VERSION_RELEASE);
        i_message_box(text);
        break;
      }
      case 'h':
        i_installer_usage(argc > 0 ? argv[0] : nullptr);
        result = 2;
        break;
      case 'L': g.license_id = i_atoi(optarg); break;
      case 'P': replace_string(g.product, optarg); break;
      case 'u': replace_string(g.username, optarg); break;
      case 'p':
        replace_string(g.password, optarg);
        passwords.push_back({arg, optarg});
        break;
      case 'd': replace_string(g.offline_dir, optarg); break;
      case kOfflinePrefix: replace_string(g.offline_prefix, optarg); break;
      case 'x': replace_string(g.exec_after, optarg); break;
      case 'b': replace_string(g.begin_prompt, optarg); break;
      case 'f': replace_string(g.finish_notice, optarg); break;
      case 'A': replace_string(g.install_path, optarg); break;
      case ':':
        set_error(err, errlen, "missing value for option '%s'", arg);
        result = 0;
        break;
      case '?':
        set_error(err, errlen, "unrecognized option '%s'", arg);
        result = 0;
        break;
      default: {
        const char letter[2] = {static_cast<char>(c), '\0'};
        set_error(err, errlen, "unknown option '%s'", letter);
        result = 0;
        break;
      }
    }
    if (result != 1) break;
  }
  leave_out_of_saved(original, passwords);
  for (const auto &p : passwords) wipe(const_cast<char *>(p.value));
  if (handed) {
    replace_string(g.password, handed->c_str());
    wipe_string(*handed);
  }
  if (result == 1 && g.install_path && (g.accept_paths || g.accept_install)) {
    std::free(g.install_path);
    g.install_path = nullptr;
  }
  return result;
}
