/* A package module that holds an upgrade at one step, so that a test can kill
   the run exactly there: its pre_install watches the status texts, and at the
   text named by KORVANE_TEST_STOP_AT it creates the file named by
   KORVANE_TEST_STOPPED and waits until it is killed, or, when
   KORVANE_TEST_RESUME names a file, until that file exists. Once the first
   file exists, later runs pass through. Its pre_uninstall does the same for an
   uninstall. With KORVANE_TEST_FAIL_POST set, its post-install and
   post-uninstall steps fail, so that the run rolls back what it changed. */
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <string.h>
#include <unistd.h>

#include "i_gui.h"
#include "i_package_module.h"

static i_gui_functions watched;
static i_gui_functions *original;
static int (*shown)(const char *text, int percent);

static int watch(const char *text, int percent) {
  const char *at = getenv("KORVANE_TEST_STOP_AT");
  const char *stopped = getenv("KORVANE_TEST_STOPPED");
  if (at && stopped && text && strcmp(text, at) == 0) {
    int fd = open(stopped, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      close(fd);
      const char *resume = getenv("KORVANE_TEST_RESUME");
      const struct timespec tick = {0, 10 * 1000 * 1000};
      while (!resume || access(resume, F_OK) != 0) {
        if (resume)
          nanosleep(&tick, NULL);
        else
          pause();
      }
    }
  }
  return shown ? shown(text, percent) : 1;
}

static void hold_at_step(void) {
  const char *stopped = getenv("KORVANE_TEST_STOPPED");
  if (global_gui && stopped && access(stopped, F_OK) != 0) {
    original = global_gui;
    watched = *global_gui;
    shown = watched.update_statusbar;
    watched.update_statusbar = watch;
    global_gui = &watched;
  }
}

static int pre_install(const char *x, const char *p, const char *t, const char *w, const char *i,
                       int m, void **s, i_productversion *nv, i_productversion *ov, char *e,
                       size_t n) {
  (void)x; (void)p; (void)t; (void)w; (void)i; (void)m; (void)s; (void)nv; (void)ov; (void)e;
  (void)n;
  hold_at_step();
  return 1;
}

static int pre_uninstall(const char *x, const char *p, const char *t, const char *w,
                         const char *i, int m, void **s, char *e, size_t n) {
  (void)x; (void)p; (void)t; (void)w; (void)i; (void)m; (void)s; (void)e; (void)n;
  hold_at_step();
  return 1;
}

/* The program's table again before the module is unloaded. */
static int restore(const char *x, const char *p, const char *t, const char *w, const char *i,
                   int m, void **s, i_productversion *nv, i_productversion *ov, char *e,
                   size_t n) {
  (void)x; (void)p; (void)t; (void)w; (void)i; (void)m; (void)s; (void)nv; (void)ov; (void)e;
  (void)n;
  if (original) global_gui = original;
  original = NULL;
  return 1;
}

static int restore_after_uninstall(const char *x, const char *p, const char *t, const char *w,
                                   const char *i, int m, void **s, char *e, size_t n) {
  return restore(x, p, t, w, i, m, s, NULL, NULL, e, n);
}

static int failed_post(char *e, size_t n) {
  if (!getenv("KORVANE_TEST_FAIL_POST")) return 1;
  if (e && n) {
    strncpy(e, "the test's module failed its post step", n - 1);
    e[n - 1] = '\0';
  }
  return 0;
}

static int post_install(const char *x, const char *p, const char *t, const char *w, const char *i,
                        int m, void **s, i_productversion *nv, i_productversion *ov, char *e,
                        size_t n) {
  restore(x, p, t, w, i, m, s, nv, ov, e, n);
  return failed_post(e, n);
}

static int post_uninstall(const char *x, const char *p, const char *t, const char *w,
                          const char *i, int m, void **s, char *e, size_t n) {
  restore_after_uninstall(x, p, t, w, i, m, s, e, n);
  return failed_post(e, n);
}

static i_package_module table = {1,    0, 19, pre_install, restore, post_install, NULL,
                                 pre_uninstall, restore_after_uninstall, post_uninstall, NULL};

i_package_module *get_module(void) { return &table; }
