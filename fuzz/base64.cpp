// Base64 texts (stored values, proxy credentials): decode, and encode back.
#include <cstring>
#include <string>
#include <vector>

#include "encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  // Decoding gives at most three bytes per four characters, so size + 8 is room enough.
  std::vector<unsigned char> out(size + 8);
  const int n = i_base64_decode(text.c_str(), static_cast<uint32_t>(size), out.data(), static_cast<uint32_t>(out.size()));
  if (n > 0) {
    // Encoding needs four characters per three bytes, rounded up; the 8 extra cover rounding and a
    // terminator.
    std::vector<char> again(static_cast<std::size_t>(n) * 4 / 3 + 8);
    i_base64_encode(out.data(), static_cast<uint32_t>(n), again.data(), static_cast<uint32_t>(again.size()));
  }
  // mc_base64_decode takes a writable pointer, so it gets a copy.
  std::string copy = text;
  std::vector<unsigned char> out2(size + 8);
  mc_base64_decode(copy.data(), static_cast<int>(copy.size()), out2.data());
  return 0;
}
