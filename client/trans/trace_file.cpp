#include "client/trans/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korvane_client.h"
#include "platform/paths.h"
#include "platform/regular_file_open.h"

namespace korvane::client {

std::string trace_path() {
  return rooted_path(kTmp) + "/zodezaduva-" + std::to_string(getpid()) + ".log";
}

FILE *open_trace() {
  // A world-writable folder at a name others can predict: nothing planted
  // there (link, FIFO, someone else's file) is used.
  int fd = open_regular_nofollow(AT_FDCWD, trace_path().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, "ab");
  if (!f) ::close(fd);
  return f;
}

}  // namespace korvane::client

extern "C" void K_output_buffer(FILE *trace, const char *label, const unsigned char *bytes, int length) {
  if (!trace || !bytes) return;
  for (int i = 0; i < length; ++i) {
    int v = static_cast<signed char>(bytes[i]);
    char shown = (bytes[i] >= 32 && bytes[i] <= 126) ? static_cast<char>(bytes[i]) : ' ';
    std::fprintf(trace, "%s: %05d : %c -- HEX : 0x%0x DEC: %02d\n", label, length, shown,
                 static_cast<unsigned>(v), v);
  }
}
