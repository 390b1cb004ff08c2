/* The system's own XML tree: parser, path queries, edits and writer. */
#ifndef KORVANE_MXML_H
#define KORVANE_MXML_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The type field holds one of these codes and decides what payload points to: text for DATA, an
   MXML_TAG for the other three. */
#define MXML_TYPE_BASE 0
#define MXML_TYPE_DATA 1
#define MXML_TYPE_TAG 2
#define MXML_TYPE_INFO 3

typedef struct MXML_NODE {
  struct MXML_NODE *parent;
  int32_t type;
  void *payload; /* DATA: char * text; BASE, TAG, INFO: MXML_TAG * */
} MXML_NODE;

typedef struct MXML_KEYVAL {
  char *key;
  char *value; /* NULL for a bare attribute */
} MXML_KEYVAL;

typedef struct MXML_TAG {
  char *name;
  /* As an int8_t, this attribute count cannot go above 127. */
  int8_t num_elements;
  MXML_KEYVAL *elements;
  /* Child nodes are kept as an array of num_branches node pointers, each node pointing back
     through its parent field. */
  int32_t num_branches;
  MXML_NODE **branches;
} MXML_TAG;

/* The MXML calls size err with a uint32_t errlen, whereas the installer headers use size_t. */
MXML_NODE *MXML_init_basenode(char *err, uint32_t errlen);
MXML_TAG *MXML_alloc_tag(char *err, uint32_t errlen);
int MXML_add_branch(MXML_NODE *parent, int type, void *payload, MXML_NODE **out,
                    char *err, uint32_t errlen);
/* A branch is removed by its index, and free_flag is passed along with it. */
int MXML_del_branch(MXML_NODE *node, int branch_num, int free_flag, char *err,
                    uint32_t errlen);
int MXML_free_node(MXML_NODE *node, char *err, uint32_t errlen);
int MXML_free_tag(MXML_TAG *tag, char *err, uint32_t errlen);
int MXML_tag_add_tagname(MXML_TAG *tag, const char *name, char *err, uint32_t errlen);
int MXML_tag_element_exist(MXML_TAG *tag, const char *key, char *err, uint32_t errlen);
int MXML_tag_add_element(MXML_TAG *tag, const char *key, const char *value, char *err,
                         uint32_t errlen);
char *MXML_tag_get_element(MXML_TAG *tag, const char *key, char *err, uint32_t errlen);
/* Scanning resumes after the after node and is limited by depth_limit, so repeated calls can walk
   through the matches one by one. */
MXML_NODE *MXML_node_scan_tagname_next(MXML_NODE *node, const char *name, MXML_NODE *after,
                                       int depth_limit);
MXML_NODE **MXML_node_scan_matches(MXML_NODE *node, const char *path, int *count);
/* The _ex form differs only in taking an explicit separator for the path string. */
MXML_NODE **MXML_node_scan_matches_ex(MXML_NODE *node, const char *path, int *count,
                                      const char *separator);
/* The input length is an int32_t, so a document larger than 2147483647 bytes cannot be given. */
MXML_NODE *MXML_parse(const char *text, int32_t length, char *err, uint32_t errlen);
/* The written text's length comes back through outlen. */
char *MXML_output(uint32_t *outlen, MXML_NODE *base, char *err, uint32_t errlen);

#ifdef __cplusplus
}
#endif

#endif
