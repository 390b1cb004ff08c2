#include "display.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace gui {

namespace {

// Opens and closes one X connection through the X client library that Qt's
// own X platform uses; it is loaded here only when needed.
bool x_server_reachable() {
  const char *display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  using connect_fn = void *(*)(const char *, int *);
  using has_error_fn = int (*)(void *);
  using disconnect_fn = void (*)(void *);
  auto connect = reinterpret_cast<connect_fn>(dlsym(xcb, "xcb_connect"));
  auto has_error = reinterpret_cast<has_error_fn>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<disconnect_fn>(dlsym(xcb, "xcb_disconnect"));
  bool ok = false;
  if (connect && has_error && disconnect) {
    void *conn = connect(nullptr, nullptr);
    ok = conn && has_error(conn) == 0;
    if (conn) disconnect(conn);  // also frees a connection in error
  }
  // libxcb stays loaded: Qt loads it again at once.
  return ok;
}

bool wayland_reachable() {
  const char *display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

bool platform_available(const std::string &name) {
  if (name == "xcb") return x_server_reachable();
  if (name.rfind("wayland", 0) == 0) return wayland_reachable();
  // offscreen, minimal, vnc, eglfs ... need no display server to start.
  return !name.empty();
}

}  // namespace

std::vector<std::string> platform_names(int argc, char **argv) {
  std::string wanted;
  for (int i = 1; argv && i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      wanted = argv[i + 1] ? argv[i + 1] : "";
    }
  }
  if (wanted.empty()) {
    const char *env = std::getenv("QT_QPA_PLATFORM");
    wanted = env ? env : "";
  }
  if (wanted.empty()) wanted = "xcb";
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= wanted.size()) {
    std::size_t end = wanted.find(';', start);
    if (end == std::string::npos) end = wanted.size();
    std::string name = wanted.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

bool display_available(int argc, char **argv) {
  for (const std::string &name : platform_names(argc, argv)) {
    if (platform_available(name)) return true;
  }
  return false;
}

std::string replacement_style(const std::string &current) {
  if (strcasecmp(current.c_str(), "cde") == 0 || strcasecmp(current.c_str(), "motif") == 0) {
    return "Fusion";
  }
  return std::string();
}

}  // namespace gui
