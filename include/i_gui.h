/* The user-interface table, the loading of a module and the engine's wrappers. */
#ifndef KORVANE_I_GUI_H
#define KORVANE_I_GUI_H

#include "i_license_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 21 slots in fixed order. The engine reaches slots 0-9 only through the
   wrappers below; it calls 10, 12-16 and 18-20 directly, so a module fills
   every one of those. Slots 11 and 17 are never called by the engine. */
typedef struct i_gui_functions {
  int (*message_box)(const char *text);                                     /* 0 */
  int (*yesno_box)(const char *text, const char *yes, const char *no);      /* 1 */
  char *(*textentry_box)(const char *prompt, const char *def, int password,
                         int confirm);                                      /* 2 */
  int (*init_statusbar)(const char *text, int percent);                     /* 3 */
  int (*update_statusbar)(const char *text, int percent);                   /* 4 */
  int (*destroy_statusbar)(void);                                           /* 5 */
  char *(*directory_browser)(const char *prompt, const char *def,
                             int must_exist);                               /* 6 */
  char *(*file_browser)(const char *caption, const char *def,
                        const char *filter, int mode);                      /* 7 */
  int (*show_eula)(const char *text);                                       /* 8 */
  int (*show_readme)(const char *text_path, const char *html_path);         /* 9 */
  int (*select_version)(const char **versions, int count);                  /* 10 */
  /* 11: the module's own; the console module keeps its product table here. */
  int (*reserved_11)(const char *title, i_license_list *rows, int count);
  int (*init_application)(int *argc, char **argv);                          /* 12 */
  int (*welcome_window)(void);                                              /* 13 */
  int (*login_window)(void);                                                /* 14 */
  int (*havedisk_window)(void);                                             /* 15 */
  int (*advanced_window)(void);                                             /* 16 */
  int (*reserved_17)(void);                                                 /* 17 */
  int (*main_window)(i_license_list *rows, int count);                      /* 18 */
  int (*event_loop)(void);                                                  /* 19 */
  int (*cleanup)(int unused);                                               /* 20 */
} i_gui_functions;

/* Each module exports this one function. */
typedef i_gui_functions *(*i_get_ui_module_fn)(void);

/* The loaded module's table (NULL while none) and its dlopen handle. */
extern i_gui_functions *global_gui;
extern void *ui_module;

/* 2 graphical module loaded, 1 console module, 0 none. */
int i_load_ui(const char *program_path, int want_graphical);
int i_load_ui_module(const char *program_path, const char *base_name);
void *i_try_load(const char *path);

/* The program's own path: /proc/self/exe, argv0 as fall-back. Heap text. */
char *i_program_path(const char *argv0);

int i_message_box(const char *text);
int i_message_box_quiet(int level, const char *text);
int i_yesno_box(const char *text, const char *yes, const char *no);
char *i_textentry_box(const char *prompt, const char *def, int password, int confirm);
int i_init_statusbar(const char *text, int percent);
int i_update_statusbar(const char *text, int percent);
int i_destroy_statusbar(void);
char *i_directory_browser(const char *prompt, const char *def, int must_exist);
char *i_file_browser(const char *caption, const char *def, const char *filter, int mode);
int i_show_eula(const char *text);
int i_show_readme(const char *text_path, const char *html_path);

/* The orderly exit: finish notice, module clean-up, exit(status). */
void K_cleanup_automated(int status) __attribute__((noreturn));

int i_free_urls(char **urls, int count);

#ifdef __cplusplus
}
#endif

#endif
