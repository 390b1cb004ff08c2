/* The radiv ("march") archive: writer, reader, extraction, and the
 * progress-reporting bzip2 decompression the reader runs on. */
#ifndef KORVANE_RADIV_H
#define KORVANE_RADIV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode flags of a handle. The engine creates with 6 and reads with 5. */
enum {
  RADIV_MODE_READ = 1,
  RADIV_MODE_WRITE = 2,
  RADIV_MODE_BZIP2 = 4
};

/* Progress report: a text and a percent from 0 to 100. The result is ignored. */
typedef int (*radiv_status_t)(const char *text, int percent);

typedef struct radiv_entry {
  char *name;                /* writing: path given ("/" run reduced to one);
                                reading: stored name, "::symlink::" kept */
  uint32_t len;              /* data bytes */
  const unsigned char *data; /* reading: the data inside the payload */
  int symlink;               /* writing: 1 for a link, 0 for a file */
} radiv_entry_t;

typedef struct radiv {
  char *filename;           /* the archive's path */
  int fd;                   /* -1 when closed */
  int mode;                 /* RADIV_MODE_* flags */
  uint32_t payload_len;     /* reading: length of the payload */
  unsigned char *payload;   /* reading: the whole (decompressed) payload */
  int32_t num_files;        /* number of entries */
  radiv_entry_t *files;     /* entries in payload order */
  int pending_writes;       /* non-zero: radiv_close writes the archive */
} radiv_t;

radiv_t *radiv_new(const char *path, int mode, char *err, size_t errlen);
int radiv_add_file(radiv_t *radiv, const char *path, char *err, size_t errlen);
void radiv_combine_paths(const char *dir, const char *name, char *out, size_t outlen);
int radiv_close(radiv_t *radiv, char *err, size_t errlen);
int radiv_create_archive(const char *path, int compress, char *const *paths, int verbose,
                         radiv_status_t status, char *err, size_t errlen);

radiv_t *radiv_open(const char *path, int mode, radiv_status_t status, char *err, size_t errlen);
int radiv_uncompress(const unsigned char *data, size_t len, unsigned char **payload,
                     uint32_t *payload_len, char *err, size_t errlen, radiv_status_t status,
                     int percent);
int radiv_get_num_files(const radiv_t *radiv);
const char *radiv_get_filename(const radiv_t *radiv, int index);
uint32_t radiv_get_len(const radiv_t *radiv, int index);
int radiv_extract_archive(const char *path, int compressed, const char *target, int verbose,
                          int strip, radiv_status_t status, char *err, size_t errlen);
void radiv_free_split(char **list);

#ifdef __cplusplus
}

#include <bzlib.h>

/* The two bzip2 entry points with a progress function and a percent. They
 * keep C++ linkage on purpose: libbz2 reaches its own BZ2_bzDecompress through
 * the dynamic symbol table, and a C-linkage symbol of that name here would be
 * called in its place. */
int BZ2_bzDecompress(bz_stream *strm, radiv_status_t progress, int percent);
int BZ2_bzBuffToBuffDecompress(char *dest, unsigned int *dest_len, char *source,
                               unsigned int source_len, int small, int verbosity,
                               radiv_status_t progress, int percent);
#endif

#endif
