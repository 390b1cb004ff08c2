/* Getting an archive and its MD5 sum file (kept pair, mirrors or offline
   directory), the sum files themselves, download progress, and the product
   and release lists from the chosen source. */
#ifndef KORVANE_INSTALLER_ARCHIVES_H
#define KORVANE_INSTALLER_ARCHIVES_H

#include <stddef.h>
#include <stdint.h>

#include "i_license_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 with a heap copy of the normalised archive path in *archive_path, or 0. */
int i_combined_download_radiv(int online, const char *user, const char *password,
                              const char *offline_dir, i_license_list *rows, int index,
                              int major, int minor, int release, char **archive_path,
                              char *err, size_t errlen);
/* The download client's progress report: status bar text and percent. */
void download_progress_callback(uint32_t total, uint32_t done);
/* The archive functions' status report: i_update_statusbar(text, percent). */
int radiv_status_callback(const char *text, int percent);

/* Writes "<32 upper-case hex digits>  <file>\n" to sum_file; 1/0. */
int i_create_md5sum(const char *file, const char *sum_file);
/* 1 when the first 32 characters of sum_file are file's MD5 in any case. */
int i_validate_md5(const char *file, const char *sum_file);

/* online 1: account server; 0: offline_dir. Heap rows, cross-referenced with
   installer.xml and sorted, or NULL. */
i_license_list *i_combined_getlicenses(int online, const char *user, const char *password,
                                       const char *offline_dir, int *count, char *err,
                                       size_t errlen);
i_license_list *i_combined_getinstalledlicenses(int *count, char *err, size_t errlen);
/* count is ignored; *n receives the number of releases. */
i_release *i_combined_getreleases(int online, const char *user, const char *password,
                                  i_license_list *rows, int count, int index, int *n,
                                  char *err, size_t errlen);

#ifdef __cplusplus
}
#endif

#endif
