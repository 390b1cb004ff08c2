/* System users and groups that packages ask for, exported for package modules. */
#ifndef KORVANE_INSTALLER_USERS_H
#define KORVANE_INSTALLER_USERS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Numeric id of a user or group name, -1 for NULL, "" or an unknown name. */
int i_getuid(const char *name);
int i_getgid(const char *name);

/* 1 created or added, 2 already there (nothing changed), 0 failed with a
   message in err. */
int i_addgroup(const char *name, char *err, size_t errlen);
int i_adduser(const char *name, char *err, size_t errlen);
int i_adduser_togroup(const char *user, const char *group, char *err, size_t errlen);

#ifdef __cplusplus
}
#endif

#endif
