/* A package module as a package ships it: compiled against the installer's
   headers, it references every name they declare (all_names.c is linked in)
   and its pre-install callback calls a few of them, writing what they answered
   to the file named by KORVANE_TEST_EXPORTS_OUT. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "i_package_module.h"
#include "installer_common.h"
#include "installer_exports.h"

extern const void *const korvane_all_names[];

static int pre_install(const char *x, const char *p, const char *t, const char *w, const char *i,
                       int m, void **s, i_productversion *nv, i_productversion *ov, char *err,
                       size_t errlen) {
  (void)x; (void)p; (void)t; (void)w; (void)m; (void)s; (void)nv; (void)ov;
  const char *out = getenv("KORVANE_TEST_EXPORTS_OUT");
  FILE *f = out ? fopen(out, "w") : NULL;
  if (!f || !korvane_all_names[0]) {
    snprintf(err, errlen, "cannot write the report");
    if (f) fclose(f);
    return 0;
  }
  char *text = i_installer_processmessage("one\\ntwo\\r\\\\");
  fprintf(f, "message=%s|\n", text ? text : "(null)");
  free(text);
  fprintf(f, "strlen=%lu\n", (unsigned long)i_strlen(i));

  K_CONN conn = NULL;
  iK_InitConn(&conn);
  fprintf(f, "connect=%d\n", iK_Connect(&conn));
  fprintf(f, "error=%s\n", iK_ConnectionError(&conn));
  unsigned long trans = iK_TransNew(&conn);
  fprintf(f, "keyval=%d\n", iK_TransKeyVal(&conn, trans, "action", "sale"));
  fprintf(f, "status=%d\n", iK_CheckStatus(&conn, trans));
  fprintf(f, "deleted=%d\n", iK_DeleteTrans(&conn, trans));
  iK_DestroyConn(&conn);
  fprintf(f, "handle=%s\n", conn == NULL ? "cleared" : "kept");
  fprintf(f, "uwait=%d\n", iK_uwait(1000));
  fclose(f);
  return 1;
}

static i_package_module table = {I_PACKAGE_API_MAJOR, I_PACKAGE_API_MINOR, I_PACKAGE_API_RELEASE,
                                 pre_install, NULL, NULL, NULL, NULL, NULL, NULL, NULL};

i_package_module *get_module(void) { return &table; }
