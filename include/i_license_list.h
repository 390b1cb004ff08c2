/* Product rows, selectable versions and product versions shared by the engine
   and both user-interface modules. */
#ifndef KORVANE_I_LICENSE_LIST_H
#define KORVANE_I_LICENSE_LIST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Install states of a row. */
#define I_STATE_OFFERED 0
#define I_STATE_OFFERED_INSTALLED 1
#define I_STATE_INSTALLED_ONLY 2

/* One platform extension: name=ext. ext may be NULL. */
typedef struct i_osext {
  char *name;
  char *ext;
} i_osext;

/* One product row. Arrays travel with a separate int count and are freed with
   i_retrieve_licenses_free. Versions are {major, minor, release}. */
typedef struct i_license_list {
  int id;                   /* -1 for the installer's own entry */
  int group_id;             /* 0 or less: none */
  long ts;
  char *product;            /* "installer" (any case) is the installer itself */
  char *display_name;
  char *opsys;              /* OSType-Arch */
  char *compname;
  int max_release[3];
  int max_beta[3];          /* 0.0.0 when there is none */
  int official_release[3];
  char **install_dep;       /* NULL-terminated, or NULL */
  i_osext *osexts;          /* or NULL */
  int osext_count;
  int install_state;        /* I_STATE_* */
  char *installed_ext;
  int installed_version[3];
  char *install_path;
  char *radiv_name;
  long install_time;
} i_license_list;

/* One selectable version; arrays are freed with a single free. */
typedef struct i_release {
  int major;
  int minor;
  int release;
  int is_beta;
} i_release;

/* A product at one version; product is a heap copy or NULL. */
typedef struct i_productversion {
  char *product;
  int major;
  int minor;
  int release;
} i_productversion;

#ifdef __cplusplus
}
#endif

#endif
