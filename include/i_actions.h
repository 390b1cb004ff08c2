/* The action dispatcher that both user-interface modules and main drive, the
   wizard step and the current product list. */
#ifndef KORVANE_I_ACTIONS_H
#define KORVANE_I_ACTIONS_H

#include "i_license_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Action codes handed to i_gui_process_action. */
#define I_GUI_ACTION_EXIT 0
#define I_GUI_ACTION_HAVEDISK 1
#define I_GUI_ACTION_ADVANCED 2
#define I_GUI_ACTION_NEXT 3
#define I_GUI_ACTION_BACK 4
#define I_GUI_ACTION_INSTALL 5
#define I_GUI_ACTION_UNINSTALL 6
#define I_GUI_ACTION_UPGRADE 7
#define I_GUI_ACTION_REINSTALL 8
#define I_GUI_ACTION_GLOBAL 12

/* Wizard steps (i_gui_currentstep). */
#define I_GUI_STEP_NONE 0
#define I_GUI_STEP_WELCOME 1
#define I_GUI_STEP_LOGIN 2
#define I_GUI_STEP_HAVEDISK 3
#define I_GUI_STEP_LICENSES 4
#define I_GUI_STEP_ADVANCED 5

/* Row statuses of i_determine_status. */
#define I_STATUS_UPGRADE 2
#define I_STATUS_NOT_INSTALLED 4
#define I_STATUS_CURRENT 6
#define I_STATUS_OTHER_OS 7

/* The dispatcher's answer value for "carry on". */
#define I_GUI_CONTINUE (-1)

extern int i_gui_currentstep;
extern i_license_list *global_licenses;
extern int global_num_licenses;

/* -1 carry on; action 3 may answer a command-line action's result (0/1).
   Actions 0 and 12 do not return. */
int i_gui_process_action(int action, int row);
/* 1 shown, 0 the run must end. */
int i_gui_licenselist(int refresh);
/* 0 the requested action succeeded, 1 otherwise. */
int i_gui_process_globalaction(void);
/* The result (0 succeeded, 1 not) of a command-line action that ran after a
   login or offline-directory window, or -1 when none ran: main ends the run
   with it, and action 0 exits with it. */
int i_gui_globalaction_result(void);
int i_installer_checkforselfupdate(i_license_list *rows, int count);
int i_installer_checkforinitialpackage(i_license_list *rows, int count, int online,
                                       const char *user, const char *password,
                                       const char *offline_dir);
int i_resolve_num(i_license_list *rows, int count, int id);
int i_resolve_product(i_license_list *rows, int count, const char *product);
int i_validate_opsys(i_license_list *rows, int index);
int i_determine_status(i_license_list *rows, int index);

#ifdef __cplusplus
}
#endif

#endif
