/* The program's start-up checks and its installation of itself from its own
   package. */
#ifndef KORVANE_INSTALLER_INIT_H
#define KORVANE_INSTALLER_INIT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of i_init_installer. */
#define I_INIT_FAILED 0
#define I_INIT_READY 1
#define I_INIT_NOT_INSTALLED 2
#define I_INIT_DECLINED 3
#define I_INIT_UPGRADED 4

/* Signals, administrator rights, begin prompt, installer.xml version and
   platform, random generator: I_INIT_* (message in err for I_INIT_FAILED). */
int i_init_installer(int argc, char **argv, char *err, size_t errlen);
/* 1 when installer.xml names an install path (word 0 of i_globals then set),
   0 when it names none. */
int i_init_runningfrominstallpath(const char *program_path);

/* Installs the installer from the package.xml beside the program (else in
   the current directory) when installer.xml is missing; 1/0 with err. */
int install_installer(const char *program_path, char *err, size_t errlen);
/* Writes the installer's uninstall archive of package_dir and its MD5 file
   into the RadivPath directory; *archive_name gets a heap copy of the file
   name (NULL when the directory is unknown). 1/0. */
int i_create_uninstall_marc(const char *package_dir, const char *base_name, int major,
                            int minor, int release, char **archive_name);
int i_create_uninstall_marc_progress(const char *text, int percent);

#ifdef __cplusplus
}
#endif

#endif
