// The system's own base64 codec: standard alphabet, '=' padding, 65-character
// lines on output, white space skipped on input. Neither function allocates.
#include "encodings.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr uint64_t kLineLength = 65;

// Value of a base64 character, or -1 for anything outside the alphabet.
int alphabet_value(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

bool is_space(unsigned char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Writes characters into the output, breaking lines after every 65 of them.
class LineWriter {
 public:
  explicit LineWriter(char *out) : out_(out) {}
  void put(char ch) {
    if (on_line_ == kLineLength) {
      out_[pos_++] = '\n';
      on_line_ = 0;
    }
    out_[pos_++] = ch;
    ++on_line_;
  }
  void finish() { out_[pos_] = '\0'; }
  size_t length() const { return pos_; }

 private:
  char *out_;
  size_t pos_ = 0;
  uint64_t on_line_ = 0;
};

// Input of the decoder: ends at the given length or at the first NUL.
class Reader {
 public:
  Reader(const char *in, uint32_t len) : in_(in), len_(in ? len : 0) {}
  // Next byte, or -1 at the end of the input.
  int next() {
    if (pos_ >= len_ || in_[pos_] == '\0') return -1;
    return static_cast<unsigned char>(in_[pos_++]);
  }
  // Next byte that is not white space, or -1 at the end.
  int next_non_space() {
    int ch;
    do ch = next(); while (ch >= 0 && is_space(static_cast<unsigned char>(ch)));
    return ch;
  }

 private:
  const char *in_;
  uint32_t len_;
  uint32_t pos_ = 0;
};

}  // namespace

extern "C" int i_base64_encode(const unsigned char *in, uint32_t inlen, char *out, uint32_t outsize) {
  // Counted in 64 bits: four thirds of a 32-bit length does not fit in 32.
  const uint64_t chars = 4 * ((uint64_t{inlen} + 2) / 3);
  const uint64_t needed = chars + (chars ? (chars - 1) / kLineLength : 0) + 1;
  if (out == nullptr || needed > outsize || needed - 1 > INT_MAX) return -1;

  LineWriter w(out);
  uint32_t i = 0;
  for (; inlen - i >= 3; i += 3) {
    const uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    w.put(kAlphabet[v >> 18]);
    w.put(kAlphabet[(v >> 12) & 63]);
    w.put(kAlphabet[(v >> 6) & 63]);
    w.put(kAlphabet[v & 63]);
  }
  if (inlen - i == 2) {
    const uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8;
    w.put(kAlphabet[v >> 18]);
    w.put(kAlphabet[(v >> 12) & 63]);
    w.put(kAlphabet[(v >> 6) & 63]);
    w.put(kPad);
  } else if (inlen - i == 1) {
    const uint32_t v = uint32_t{in[i]} << 16;
    w.put(kAlphabet[v >> 18]);
    w.put(kAlphabet[(v >> 12) & 63]);
    w.put(kPad);
    w.put(kPad);
  }
  w.finish();
  return static_cast<int>(w.length());
}

extern "C" int i_base64_decode(const char *in, uint32_t inlen, unsigned char *out, uint32_t outsize) {
  Reader r(in, inlen);
  size_t index = 0;  // output byte being filled
  int state = 0;     // characters of the current group read so far
  int ch;
  while ((ch = r.next_non_space()) >= 0 && ch != kPad) {
    const int v = alphabet_value(static_cast<unsigned char>(ch));
    if (v < 0) return -1;
    switch (state) {
      case 0:
        if (out) {
          if (index >= outsize) return -1;
          out[index] = static_cast<unsigned char>(v << 2);
        }
        break;
      case 1:
        // The spare low bits go ahead into the next byte, which must exist.
        if (out) {
          if (index + 1 >= outsize) return -1;
          out[index] |= static_cast<unsigned char>(v >> 4);
          out[index + 1] = static_cast<unsigned char>((v & 0x0f) << 4);
        }
        ++index;
        break;
      case 2:
        if (out) {
          if (index + 1 >= outsize) return -1;
          out[index] |= static_cast<unsigned char>(v >> 2);
          out[index + 1] = static_cast<unsigned char>((v & 0x03) << 6);
        }
        ++index;
        break;
      default:
        if (out) {
          if (index >= outsize) return -1;
          out[index] |= static_cast<unsigned char>(v);
        }
        ++index;
        break;
    }
    state = (state + 1) % 4;
  }

  if (ch != kPad) return state == 0 && index <= INT_MAX ? static_cast<int>(index) : -1;

  // Padding: one '=' after three characters, two after two, never earlier.
  if (state < 2) return -1;
  if (state == 2 && r.next_non_space() != kPad) return -1;
  if (r.next_non_space() >= 0) return -1;
  // Non-zero spare bits would make two texts decode to the same bytes.
  if (out && out[index] != 0) return -1;
  return static_cast<int>(index);
}
