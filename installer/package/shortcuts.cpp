// Program shortcuts and registry keys have no counterpart on this system;
// the hooks exist for package modules and answer success.
#include "installer_package.h"

extern "C" int i_CreateShortcutsToProgram(const char *, const char *, const char *, const char *,
                                          const char *, const char *, int, int, char *, size_t) {
  return 1;
}

extern "C" int i_RemoveShortcutsToProgram(const char *, const char *, int, int, char *, size_t) {
  return 1;
}
