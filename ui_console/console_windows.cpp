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
  i_globals_t *g = i_global();
  replace(g->username,
          console::ask("Please enter your username (usually your e-mail) for authentication",
                       email ? email : "")
              .value_or(email ? email : ""));
  // Asked with echo off; a stored password shows masked in the brackets.
  replace(g->password, console::ask("Please enter your password for authentication",
                                    password ? password : "", true)
                           .value_or(password ? password : ""));
  g->source = I_SOURCE_INTERNET;
  std::free(email);
  std::free(password);
  console::set_event(I_GUI_ACTION_NEXT);
}

const char *type_name(int type) {
  if (type == I_PROXY_SOCKS5) return "SOCKS5";
  if (type == I_PROXY_HTTP) return "WEB";
  return "NONE";
}

// The proxy type. At the end of input the text entry answers the shown
// default, which is always a valid name.
int ask_proxy_type(int current) {
  for (;;) {
    const std::optional<std::string> answer = console::ask("Proxy type (NONE,SOCKS5,WEB)", type_name(current));
    if (!answer || strcasecmp(answer->c_str(), "NONE") == 0) return I_PROXY_NONE;
    if (strcasecmp(answer->c_str(), "SOCKS5") == 0) return I_PROXY_SOCKS5;
    if (strcasecmp(answer->c_str(), "HTTP") == 0 || strcasecmp(answer->c_str(), "WEB") == 0)
      return I_PROXY_HTTP;
    console::line("Invalid entry\r");
  }
}

uint16_t ask_proxy_port(uint16_t current) {
  const std::string def = std::to_string(current);
  for (;;) {
    const std::optional<std::string> answer = console::ask("Proxy port", def.c_str());
    const int number = answer ? i_atoi(answer->c_str()) : 0;
    if (number > 0) return static_cast<uint16_t>(number);  // kept modulo 65536
    // A stored port that is not valid must not make the end of input loop.
    if (console::input_ended()) return current;
    console::line("Invalid port\r");
  }
}

std::string text_or(const char *text, const char *fallback) {
  return text && *text ? text : fallback;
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
    if (console::input_ended()) return console::set_event(I_GUI_ACTION_EXIT), 1;
    console::line("**Invalid choice!**\r");
  }
}

int console_havedisk_window(void) {
  i_globals_t *g = i_global();
  std::free(g->offline_dir);
  g->offline_dir = i_directory_browser("Please choose a directory where offline_licenses.xml exists", "", 1);
  if (!g->offline_dir) return 0;
  g->source = I_SOURCE_OFFLINE;
  console::set_event(I_GUI_ACTION_NEXT);
  return 1;
}

int console_advanced_window(void) {
  int type = I_PROXY_NONE;
  char *host = nullptr, *user = nullptr, *password = nullptr, *localnets = nullptr;
  uint16_t port = 1080;
  char err[kErrSize] = "";
  if (!i_installer_retrproxy(&type, &host, &port, &user, &password, &localnets, err, sizeof err)) {
    i_debuglog("%s(): unable to retr proxy settings: %s\r\n", kSource, err);
    type = I_PROXY_NONE;
    port = 1080;
    host = user = password = localnets = nullptr;
  }
  type = ask_proxy_type(type);
  if (type != I_PROXY_NONE) {
    auto ask_text = [](char *&value, const char *prompt, const char *fallback, bool secret) {
      const std::string def = text_or(value, fallback);
      const std::string answer = console::ask(prompt, def.c_str(), secret).value_or(def);
      std::free(value);
      value = i_strdup(answer.c_str());
    };
    ask_text(host, "Proxy hostname", "", false);
    port = ask_proxy_port(port);
    ask_text(user, "Proxy username", "", false);
    ask_text(password, "Proxy password", "", true);
    ask_text(localnets, "Proxy local networks", "localhost,127.0.0.1", false);
  }
  err[0] = '\0';
  if (!i_installer_updateproxy(type, host, port, user, password, localnets, err, sizeof err))
    i_debuglog("%s(): unable to update proxy settings: %s\r\n", kSource, err);
  std::free(host);
  std::free(user);
  std::free(password);
  std::free(localnets);
  // The user goes on whether or not the settings could be stored.
  console::set_event(I_GUI_ACTION_NEXT);
  return 1;
}

}  // extern "C"
