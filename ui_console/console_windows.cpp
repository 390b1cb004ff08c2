// The wizard windows: welcome, login menu with the internet login, offline
// directory and proxy settings. Each stores the next action for the loop.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console_ask.h"
#include "console_event.h"
#include "console_private.h"
#include "i_actions.h"
#include "i_globals.h"
#include "i_gui.h"
#include "i_installer_db.h"
#include "installer_common.h"
#include "proxy_fields.hpp"

namespace {

constexpr const char *kSource = "../common/c/installer/console_gui";
constexpr int kErrSize = 255;

// Replaces a globals string with a heap copy of value.
void replace(char *&word, const std::string &value) {
  std::free(word);
  word = i_strdup(value.c_str());
}

void internet_login() {
  char err[kErrSize] = "";
  char *email = nullptr;
  char *password = nullptr;
  if (!i_installer_retrcredentials(&email, &password, err, sizeof err)) {
    i_debuglog("%s(): unable to retr credentials: %s\r\n", kSource, err);
    email = password = nullptr;
  }
  const std::optional<std::string> user =
      console::ask("Please enter your username (usually your e-mail) for authentication",
                   email ? email : "");
  // Asked with echo off; a stored password shows masked in the brackets.
  const std::optional<std::string> secret =
      user ? console::ask("Please enter your password for authentication",
                          password ? password : "", true)
           : std::nullopt;
  std::free(email);
  std::free(password);
  // The end of input cancels the login, and with it the run.
  if (!user || !secret) return console::set_event(I_GUI_ACTION_EXIT);
  i_globals_t *g = i_global();
  replace(g->username, *user);
  replace(g->password, *secret);
  g->source = I_SOURCE_INTERNET;
  console::set_event(I_GUI_ACTION_NEXT);
}

const char *type_name(int type) {
  if (type == I_PROXY_SOCKS5) return "SOCKS5";
  if (type == I_PROXY_HTTP) return "WEB";
  return "NONE";
}

// The proxy type; none at the end of input.
std::optional<int> ask_proxy_type(int current) {
  for (;;) {
    const std::optional<std::string> answer = console::ask("Proxy type (NONE,SOCKS5,WEB)", type_name(current));
    if (!answer) return std::nullopt;
    if (strcasecmp(answer->c_str(), "NONE") == 0) return I_PROXY_NONE;
    if (strcasecmp(answer->c_str(), "SOCKS5") == 0) return I_PROXY_SOCKS5;
    if (strcasecmp(answer->c_str(), "HTTP") == 0 || strcasecmp(answer->c_str(), "WEB") == 0)
      return I_PROXY_HTTP;
    console::line("Invalid entry\r");
  }
}

// Asks until the answer passes `valid`, saying `refusal` otherwise; none at
// the end of input.
template <typename Valid>
std::optional<std::string> ask_until(const char *prompt, const std::string &def, Valid valid,
                                     const char *refusal) {
  for (;;) {
    std::optional<std::string> answer = console::ask(prompt, def.c_str());
    if (!answer || valid(*answer)) return answer;
    console::line((std::string(refusal) + "\r").c_str());
  }
}

std::string text_or(const char *text, const char *fallback) {
  return text && *text ? text : fallback;
}

// The proxy settings as read and stored; the strings are heap copies.
struct ProxyValues {
  int type = I_PROXY_NONE;
  char *host = nullptr, *user = nullptr, *password = nullptr, *localnets = nullptr;
  uint16_t port = 1080;

  ProxyValues() = default;
  ProxyValues(const ProxyValues &) = delete;
  ProxyValues &operator=(const ProxyValues &) = delete;
  ~ProxyValues() {
    for (char *text : {host, user, password, localnets}) std::free(text);
  }
};

// Replaces value with the answer; false at the end of input.
bool take(char *&value, const std::optional<std::string> &answer) {
  if (!answer) return false;
  std::free(value);
  value = i_strdup(answer->c_str());
  return true;
}

bool ask_text(char *&value, const char *prompt, const char *fallback, bool secret = false) {
  const std::string def = text_or(value, fallback);
  return take(value, console::ask(prompt, def.c_str(), secret));
}

// Asks for the type and, for a proxy, the rest, each with the current value
// as default; false at the end of input.
bool ask_proxy_values(ProxyValues &v) {
  const std::optional<int> type = ask_proxy_type(v.type);
  if (!type) return false;
  v.type = *type;
  // No proxy: the stored host, port, user, password and networks stay.
  if (v.type == I_PROXY_NONE) return true;
  if (!take(v.host, ask_until("Proxy hostname", text_or(v.host, ""), korvane::proxy_host_valid,
                              korvane::kInvalidProxyHost)))
    return false;
  const std::optional<std::string> port =
      ask_until("Proxy port", std::to_string(v.port),
                [](const std::string &t) { return korvane::parse_proxy_port(t).has_value(); },
                korvane::kInvalidProxyPort);
  if (!port) return false;
  v.port = *korvane::parse_proxy_port(*port);
  return ask_text(v.user, "Proxy username", "") && ask_text(v.password, "Proxy password", "", true) &&
         ask_text(v.localnets, "Proxy local networks", "localhost,127.0.0.1");
}

}  // namespace

extern "C" {

int console_welcome_window(void) {
  std::printf("Welcome to the Korvane Installer v%d.%d.%d!\r\n\r\n", I_INSTALLER_VERSION_MAJOR,
              I_INSTALLER_VERSION_MINOR, I_INSTALLER_VERSION_RELEASE);
  console::set_event(I_GUI_ACTION_NEXT);
  return 1;
}

int console_login_window(void) {
  console::line("\r");
  console::line("(I) perform internet installation\r");
  console::line("(O) perform offline installation\r");
  console::line("(A) advanced (proxy settings)\r");
  console::line("(X) exit\r");
  for (;;) {
    // The end of input is X: the menu would otherwise ask for ever.
    const std::string answer = console::ask("Please choose an option").value_or("X");
    const char *a = answer.c_str();
    if (i_strcasecmp(a, "O") == 0) return console::set_event(I_GUI_ACTION_HAVEDISK), 1;
    if (i_strcasecmp(a, "X") == 0) return console::set_event(I_GUI_ACTION_EXIT), 1;
    if (i_strcasecmp(a, "A") == 0) return console::set_event(I_GUI_ACTION_ADVANCED), 1;
    if (i_strcasecmp(a, "I") == 0) {
      internet_login();
      return 1;
    }
    console::line("**Invalid choice!**\r");
  }
}

int console_havedisk_window(void) {
  i_globals_t *g = i_global();
  std::free(g->offline_dir);
  g->offline_dir = i_directory_browser("Please choose a directory where offline_licenses.xml exists", "", 1);
  if (!g->offline_dir) {
    // The end of input ends the run (as the login menu's X does); any other
    // failure leaves the event as it was.
    if (console::input_ended()) console::set_event(I_GUI_ACTION_EXIT);
    return 0;
  }
  g->source = I_SOURCE_OFFLINE;
  console::set_event(I_GUI_ACTION_NEXT);
  return 1;
}

int console_advanced_window(void) {
  ProxyValues v;
  char err[kErrSize] = "";
  if (!i_installer_retrproxy(&v.type, &v.host, &v.port, &v.user, &v.password, &v.localnets, err,
                             sizeof err)) {
    // A failed read leaves the start values as they were.
    i_debuglog("%s(): unable to retr proxy settings: %s\r\n", kSource, err);
  }
  // The end of input cancels the window: the stored settings stay as they
  // were, and the run ends since nothing more can be answered.
  if (!ask_proxy_values(v)) {
    console::set_event(I_GUI_ACTION_EXIT);
    return 1;
  }
  err[0] = '\0';
  if (!i_installer_updateproxy(v.type, v.host, v.port, v.user, v.password, v.localnets, err,
                               sizeof err))
    i_debuglog("%s(): unable to update proxy settings: %s\r\n", kSource, err);
  // The user goes on whether or not the settings could be stored.
  console::set_event(I_GUI_ACTION_NEXT);
  return 1;
}

}  // extern "C"
