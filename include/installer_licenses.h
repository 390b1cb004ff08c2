/* Product lists: the offline product file, the installed products of
   installer.xml, their cross-reference and order. */
#ifndef KORVANE_INSTALLER_LICENSES_H
#define KORVANE_INSTALLER_LICENSES_H

#include <stddef.h>

#include "i_license_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each product-list reader comes in two forms, one taking the XML text itself and one taking a
   file path; the list comes back through the rows and count out-pointers, and err, errlen bytes
   long, takes any message. */
int i_retrieve_licenses_xml(i_license_list **rows, int *count, const char *xml_text, char *err,
                            size_t errlen);
int i_retrieve_licenses_xmlfile(i_license_list **rows, int *count, const char *path, char *err,
                                size_t errlen);
int i_retr_installed_licenses(i_license_list **rows, int *count, const char *xml_text, char *err,
                              size_t errlen);
int i_retr_installed_licenses_byfile(i_license_list **rows, int *count, const char *path,
                                     char *err, size_t errlen);
int i_crossreference_installed(i_license_list **rows, int *count, const char *xml_text,
                               char *err, size_t errlen);
int i_crossreference_installed_byfile(i_license_list **rows, int *count, const char *path,
                                      char *err, size_t errlen);
/* The download lookup picks by product id and a three-part version and returns a char pointer; it
   too has a text form and a file-path form. */
char *i_retrieve_downloadfile_xml(const char *xml_text, int id, int major, int minor,
                                  int release, char *err, size_t errlen);
char *i_retrieve_downloadfile_xmlfile(const char *path, int id, int major, int minor,
                                      int release, char *err, size_t errlen);
/* The three version parts come back through the int pointers; i_parse_osexts instead returns an
   i_osext array and puts its length in *count. */
int i_parse_version(const char *text, int *major, int *minor, int *release);
i_osext *i_parse_osexts(const char *text, int *count);
/* The free functions take the pointer together with the count that came back with it; only
   i_free_nulltermlist takes no count. */
int i_retrieve_licenses_free(i_license_list *rows, int count);
int i_free_osexts(i_osext *pairs, int count);
int i_free_nulltermlist(char **list);

#ifdef __cplusplus
}
#endif

#endif
