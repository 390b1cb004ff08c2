// bzip2 decompression with a progress report between blocks. The library's
// own step is driven with its output window held to about one block, so the
// progress function runs before any output and again for every further block.
#include <algorithm>

#include "radiv.h"

namespace {

constexpr unsigned kBlockOutput = 900000;  // one 900k block of output
constexpr const char *kProgressText = "Decompressing archive";

void tell(radiv_status_t progress, int percent) {
  if (progress) progress(kProgressText, percent);
}

}  // namespace

int BZ2_bzDecompress(bz_stream *strm, radiv_status_t progress, int percent) {
  tell(progress, percent);
  if (!strm || !progress) return ::BZ2_bzDecompress(strm);
  for (;;) {
    const unsigned window = std::min(strm->avail_out, kBlockOutput);
    const unsigned beyond = strm->avail_out - window;
    strm->avail_out = window;
    const int ret = ::BZ2_bzDecompress(strm);
    strm->avail_out += beyond;
    // The library stops short of the window only at the stream's end, on an
    // error, or when it needs more input: all of them go back to the caller.
    if (ret != BZ_OK || window == 0 || strm->avail_out != beyond || beyond == 0) return ret;
    tell(progress, percent);
  }
}

int BZ2_bzBuffToBuffDecompress(char *dest, unsigned int *dest_len, char *source,
                               unsigned int source_len, int small, int verbosity,
                               radiv_status_t progress, int percent) {
  if (!dest || !dest_len || !source || (small != 0 && small != 1) || verbosity < 0 ||
      verbosity > 4) {
    return BZ_PARAM_ERROR;
  }
  bz_stream strm{};
  int ret = ::BZ2_bzDecompressInit(&strm, verbosity, small);
  if (ret != BZ_OK) return ret;
  strm.next_in = source;
  strm.avail_in = source_len;
  strm.next_out = dest;
  strm.avail_out = *dest_len;
  ret = BZ2_bzDecompress(&strm, progress, percent);
  if (ret == BZ_STREAM_END) {
    *dest_len -= strm.avail_out;
    ret = BZ_OK;
  } else if (ret == BZ_OK) {
    ret = strm.avail_out > 0 ? BZ_UNEXPECTED_EOF : BZ_OUTBUFF_FULL;
  }
  ::BZ2_bzDecompressEnd(&strm);
  return ret;
}
