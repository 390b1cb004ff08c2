/* Base64, MD5 and the small mc_ helpers of the support library. */
#ifndef KORVANE_ENCODINGS_H
#define KORVANE_ENCODINGS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zuvuv_md5_state {
  uint32_t count[2]; /* message bits, low word first */
  uint32_t abcd[4];  /* chaining words A, B, C, D */
  uint8_t buf[64];   /* the current, incomplete block */
} zuvuv_md5_state;

int i_base64_encode(const unsigned char *in, uint32_t inlen, char *out, uint32_t outsize);
int i_base64_decode(const char *in, uint32_t inlen, unsigned char *out, uint32_t outsize);

void zuvuv_md5_init(zuvuv_md5_state *state);
void zuvuv_md5_append(zuvuv_md5_state *state, const uint8_t *data, int32_t nbytes);
void zuvuv_md5_finish(zuvuv_md5_state *state, uint8_t digest[16]);

int mc_snprintf(char *buf, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
long long mc_strtoll(const char *text, char **end, int base);
int32_t mc_dollar_to_int(const char *text);
int mc_int_to_dollar(uint32_t cents, char *buf, size_t size);
char *mc_md5(const void *data, size_t len, char *out);
int mc_base64_encode(const unsigned char *in, int inlen, char *out);
int mc_base64_decode(char *text, int len, unsigned char *out);
int K_TrueFalse(const char *text);

#ifdef __cplusplus
}
#endif

#endif
