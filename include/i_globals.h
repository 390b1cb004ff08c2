/* The run's shared state (command line, source, account, proxy) and its parser. */
#ifndef KORVANE_I_GLOBALS_H
#define KORVANE_I_GLOBALS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of the installer itself. */
#define I_INSTALLER_VERSION_MAJOR 1
#define I_INSTALLER_VERSION_MINOR 0
#define I_INSTALLER_VERSION_RELEASE 20

/* Product sources (word `source`). */
#define I_SOURCE_NONE 0
#define I_SOURCE_INTERNET 1
#define I_SOURCE_OFFLINE 2

/* Command-line actions (word `action`). */
#define I_ACTION_NONE 0
#define I_ACTION_INSTALL 1
#define I_ACTION_UNINSTALL 2
#define I_ACTION_SELF_INSTALL 4
#define I_ACTION_INSTALL_PACKAGE 5
#define I_ACTION_UPGRADE 6

/* Proxy types (word `proxy_type`). */
#define I_PROXY_NONE 0
#define I_PROXY_HTTP 1
#define I_PROXY_SOCKS5 2

/* One static record, all zero at start. String fields hold malloc'ed copies;
   a writer frees the string it replaces. Field order is the module interface. */
typedef struct i_globals_t {
  int running_from_installpath; /* 0 */
  int quiet;                    /* 1: one more per --quiet */
  int accept_eulas;             /* 2 */
  int accept_paths;             /* 3 */
  int accept_install;           /* 4 */
  int skip_readme;              /* 5 */
  int source;                   /* 6: I_SOURCE_* */
  int action;                   /* 7: I_ACTION_* */
  int use_saved_credentials;    /* 8 */
  int license_id;               /* 9: product row id, 0 = none */
  char *product;                /* 10 */
  char *username;               /* 11 */
  char *password;               /* 12: plain */
  char *offline_dir;            /* 13 */
  char *offline_prefix;         /* 14 */
  char *exec_after;             /* 15: kept, never run */
  char *begin_prompt;           /* 16: file asked as yes/no before any work */
  char *finish_notice;          /* 17: file shown at a successful end */
  int latest;                   /* 18: 0 ask, 1 newest release, 2 newest incl. beta */
  char *install_path;           /* 19 */
  int proxy_type;               /* 20: I_PROXY_* */
  char *proxy_host;             /* 21 */
  uint16_t proxy_port;          /* 22 */
  char *proxy_username;         /* 23 */
  char *proxy_password;         /* 24: plain */
  char *proxy_localnets;        /* 25: comma-separated no-proxy list */
} i_globals_t;

extern i_globals_t i_globals;

i_globals_t *i_global(void);
int i_globals_init(void);

/* 1 parsed, 0 error (message in err), 2 --help shown. */
int i_installer_read_cmdline(int argc, char **argv, char *err, size_t errlen);
int i_installer_usage(const char *program);

/* The arguments as they were before parsing (getopt_long reorders argv and
   the --password= value is wiped from it), without the password options,
   NULL-terminated, for the re-launch with administrator rights (the password
   is handed over outside argv); NULL before i_installer_read_cmdline ran. */
char *const *i_cmdline_saved_argv(int *argc);

#ifdef __cplusplus
}
#endif

#endif
