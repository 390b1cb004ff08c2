// The uninstall-entry hooks: no system registry of installed programs to
// keep on this platform, so both succeed without doing anything.
#include "installer_combined.h"

extern "C" int i_create_uninstallentry(const char *, int, const char *) { return 1; }
extern "C" int i_remove_uninstallentry(const char *, int, const char *) { return 1; }
