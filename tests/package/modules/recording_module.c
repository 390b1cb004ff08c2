/* A package module for the sequence tests. Each callback appends its name to
   the file named by KORVANE_TEST_MODULE_LOG and fails when its name is the
   value of KORVANE_TEST_MODULE_FAIL. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "i_package_module.h"

/* Builds a test package module in which all eight callbacks funnel into record, which appends the
   callback's own name to the log file, seeds the caller's state cell on the first call, flags any
   later call that finds another value in that cell, and fails on request. The table carries the
   API version and the callbacks, and get_module returns it unless NO_GET_MODULE is defined. */
static int record(const char *name, void **state, char *err, size_t errlen) {
  const char *log = getenv("KORVANE_TEST_MODULE_LOG");
  const char *fail = getenv("KORVANE_TEST_MODULE_FAIL");
  /* With the variable unset or the open failing, f stays NULL and the callback still does its
     state and failure work. */
  FILE *f = log ? fopen(log, "a") : NULL;
  /* The state cell is shared by every callback of one run. */
  if (*state == NULL) *state = (void *)0x5eed;
  /* The name is written before the failure check, so a callback made to fail still appears in the
     log. */
  if (f) {
    fprintf(f, "%s%s\n", name, *state == (void *)0x5eed ? "" : " (lost state)");
    fclose(f);
  }
  /* Only an exact match fails: with the variable set to post_install, undo_post_install still
     returns 1. */
  if (fail && strcmp(fail, name) == 0) {
    snprintf(err, errlen, "%s failed on purpose", name);
    return 0;
  }
  return 1;
}

/* #name makes the logged text the generated function's own name; only the state cell and the error
   buffer reach record. */
#define INSTALL_CALLBACK(name)                                                              \
  static int name(const char *x, const char *p, const char *t, const char *w, const char *i, \
                  int m, void **s, i_productversion *nv, i_productversion *ov, char *e,     \
                  size_t n) {                                                               \
    (void)x; (void)p; (void)t; (void)w; (void)i; (void)m; (void)nv; (void)ov;              \
    return record(#name, s, e, n);                                                          \
  }
#define UNINSTALL_CALLBACK(name)                                                            \
  static int name(const char *x, const char *p, const char *t, const char *w, const char *i, \
                  int m, void **s, char *e, size_t n) {                                     \
    (void)x; (void)p; (void)t; (void)w; (void)i; (void)m;                                  \
    return record(#name, s, e, n);                                                          \
  }

/* The table below fills its fields by position, so these names must follow the callback order of
   i_package_module. */
INSTALL_CALLBACK(pre_install)
INSTALL_CALLBACK(undo_pre_install)
INSTALL_CALLBACK(post_install)
INSTALL_CALLBACK(undo_post_install)
UNINSTALL_CALLBACK(pre_uninstall)
UNINSTALL_CALLBACK(undo_pre_uninstall)
UNINSTALL_CALLBACK(post_uninstall)
UNINSTALL_CALLBACK(undo_post_uninstall)

static i_package_module table = {API_MAJOR,        API_MINOR,          API_RELEASE,
                                 pre_install,      undo_pre_install,   post_install,
                                 undo_post_install, pre_uninstall,     undo_pre_uninstall,
                                 post_uninstall,   undo_post_uninstall};

#ifndef NO_GET_MODULE
i_package_module *get_module(void) { return &table; }
#else
/* The same table is built but has another name, so the module exports no get_module. */
i_package_module *unused_table(void) { return &table; }
#endif
