// The conversions follow the C library's printf with the library's own rules:
// flags '-' and '0' only, 'l' long, 'll' 64-bit, 'z' size_t, "???????" for
// anything else, integers ignore the precision and place the sign after blank
// fill, and "<NULL>" for a NULL string.
#include "client/format/format_engine.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

namespace korvane {
namespace {

// Written in place of any conversion character the switch does not know; no argument is taken for
// it.
constexpr char kUnknown[] = "???????";
// Written when the format ends right after a '%' and its flags, width, precision or length
// letters.
constexpr char kEndOfFormat[] = "**end of format**";

// One parsed conversion: flags, width, precision and length, read in that fixed order.
struct Spec {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  int longs = 0;       // count of 'l'
  bool size = false;   // 'z'
};

// Counts every character handed to the sink, so the result is the full length even when a sink
// drops bytes.
class Writer {
 public:
  explicit Writer(FormatSink &sink) : sink_(sink) {}
  // Output whose count no longer fits the int result is not produced at all.
  bool room(size_t n) {
    // Once count_ plus n would pass INT_MAX the writer stops for good. From then on nothing more
    // reaches the sink and result() answers -1.
    if (overflow_ || n > size_t{INT_MAX} - count_) overflow_ = true;
    return !overflow_;
  }
  void put(const char *s, size_t n) {
    if (n == 0 || !room(n)) return;
    sink_.put(s, n);
    count_ += n;
  }
  void put(const char *s) { put(s, std::strlen(s)); }
  // The whole fill is checked against the limit first, then written in blocks of 64; a fill of 150
  // goes out as 64, 64 and 22.
  void fill(char c, long n) {
    if (n <= 0 || !room(static_cast<size_t>(n))) return;
    char block[64];
    std::memset(block, c, sizeof block);
    while (n > 0) {
      size_t k = n > 64 ? 64 : static_cast<size_t>(n);
      put(block, k);
      n -= static_cast<long>(k);
    }
  }
  void fail() { overflow_ = true; }
  int result() const { return overflow_ ? -1 : static_cast<int>(count_); }

 private:
  FormatSink &sink_;
  size_t count_ = 0;
  bool overflow_ = false;
};

// Digits of an unsigned value in the given base, written backwards into `end`.
size_t to_digits(uint64_t v, unsigned base, bool upper, char *buf, size_t cap) {
  // The do-while makes zero give "0". A 64-bit value in octal needs 22 digits, within the 32
  // places callers pass.
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  size_t n = 0;
  do {
    buf[cap - 1 - n++] = digits[v % base];
    v /= base;
  } while (v);
  return n;
}

void put_integer(Writer &w, const Spec &s, bool negative, uint64_t magnitude, unsigned base,
                 bool upper) {
  char buf[32];
  size_t n = to_digits(magnitude, base, upper, buf, sizeof buf);
  const char *digits = buf + sizeof buf - n;
  // The padding is the width less the digit count. A negative pad means the digits already fill
  // the width, and fill then writes nothing.
  long pad = s.width - static_cast<long>(n);
  if (s.left) {
    if (negative) w.put("-", 1);
    w.put(digits, n);
    w.fill(' ', pad);
  } else if (s.zero) {
    // The sign takes one of the width's places.
    if (negative) {
      // With "%05d" and -42 there are 2 digits, so pad is 3; the sign takes one place, and the
      // output is "-0042", five characters.
      w.put("-", 1);
      --pad;
    }
    w.fill('0', pad);
    w.put(digits, n);
  } else {
    // Blank fill: the sign stands after the blanks and is not counted.
    w.fill(' ', pad);
    // With "%5d" and -42 the output is "   -42", six characters, because the sign is not counted
    // against the width.
    if (negative) w.put("-", 1);
    w.put(digits, n);
  }
}

void put_string(Writer &w, const Spec &s, const char *text) {
  if (!text) text = "<NULL>";
  if (s.precision == 0) return;
  // A precision limits how much of the text is read, so a string without a terminator is safe to
  // pass when a precision bounds it.
  size_t n = s.precision > 0 ? strnlen(text, static_cast<size_t>(s.precision)) : std::strlen(text);
  long width = s.width;
  // The width is also capped at the precision: "%10.3s" of "hello" becomes "hel" with no padding.
  if (s.precision > 0 && width > s.precision) width = s.precision;
  long pad = width - static_cast<long>(n);
  char fillc = s.zero ? '0' : ' ';
  if (s.left) {
    w.put(text, n);
    w.fill(' ', pad);
  } else {
    w.fill(fillc, pad);
    w.put(text, n);
  }
}

void put_double(Writer &w, const Spec &s, char conv, double v) {
  // signbit also catches -0.0, so negative zero prints with its '-'.
  bool negative = std::signbit(v);
  double magnitude = negative ? -v : v;
  char fmt[16];
  // The C library formats only the magnitude, with this engine's precision; sign and padding are
  // added below by this engine's rules.
  if (s.precision >= 0) std::snprintf(fmt, sizeof fmt, "%%.%d%c", s.precision, conv);
  else std::snprintf(fmt, sizeof fmt, "%%%c", conv);
  char small[128];
  int n = std::snprintf(small, sizeof small, fmt, magnitude);
  if (n < 0) return w.fail();  // digits beyond what an int counts
  std::string big;
  const char *digits = small;
  // Results too long for 128 bytes, such as "%f" of 1e300, are formatted again into a string sized
  // from the first count.
  if (static_cast<size_t>(n) >= sizeof small) {
    big.resize(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), fmt, magnitude);
    digits = big.data();
  }
  // The sign takes one place of the width here, in every alignment.
  long pad = s.width - n - (negative ? 1 : 0);
  char fillc = s.zero ? '0' : ' ';
  if (s.left) {
    if (negative) w.put("-", 1);
    w.put(digits, static_cast<size_t>(n));
    w.fill(fillc, pad);
  } else if (s.zero) {
    if (negative) w.put("-", 1);
    w.fill('0', pad);
    w.put(digits, static_cast<size_t>(n));
  } else {
    w.fill(' ', pad);
    if (negative) w.put("-", 1);
    w.put(digits, static_cast<size_t>(n));
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of the format, kept at INT_MAX once it passes it.
int read_number(const char *&p) {
  long long v = 0;
  while (is_digit(*p)) {
    v = v * 10 + (*p - '0');
    // Clamping at each step keeps v within long long: "99999999999" reads as INT_MAX.
    if (v > INT_MAX) v = INT_MAX;
    ++p;
  }
  return static_cast<int>(v);
}

}  // namespace

int format_to(FormatSink &sink, const char *format, va_list ap) {
  Writer w(sink);
  // A NULL format produces nothing and answers 0.
  if (!format) return 0;
  const char *p = format;
  while (*p) {
    const char *text = p;
    while (*p && *p != '%') ++p;
    w.put(text, static_cast<size_t>(p - text));
    if (!*p) break;
    ++p;  // the '%'
    Spec s;
    while (*p == '-') {
      s.left = true;
      ++p;
    }
    if (*p == '0') {
      s.zero = true;
      ++p;
    }
    // A negative '*' width means left alignment. INT_MIN is turned into INT_MAX because negating
    // it would overflow an int.
    if (*p == '*') {
      s.width = va_arg(ap, int);
      if (s.width < 0) {
        s.left = true;
        s.width = s.width == INT_MIN ? INT_MAX : -s.width;
      }
      ++p;
    } else {
      s.width = read_number(p);
    }
    if (*p == '.') {
      ++p;
      s.precision = 0;
      if (*p == '*') {
        s.precision = va_arg(ap, int);
        // A negative '*' precision counts as none given.
        if (s.precision < 0) s.precision = -1;
        ++p;
      } else {
        s.precision = read_number(p);
      }
    }
    while (*p == 'l' && s.longs < 2) {
      ++s.longs;
      ++p;
    }
    // 'z' counts only without 'l'; after "ll" it falls through as the conversion character.
    if (*p == 'z' && s.longs == 0) {
      s.size = true;
      ++p;
    }
    char conv = *p;
    if (!conv) {
      w.put(kEndOfFormat);
      break;
    }
    ++p;
    switch (conv) {
      case 'd': case 'i': case 'D': {
        int64_t v;
        if (s.size) v = static_cast<int64_t>(va_arg(ap, ssize_t));
        else if (s.longs == 2) v = va_arg(ap, long long);
        else if (s.longs == 1) v = va_arg(ap, long);
        else v = va_arg(ap, int);
        // The magnitude is taken in unsigned arithmetic so that INT64_MIN converts without
        // overflow; -5 gives 5.
        uint64_t mag = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        put_integer(w, s, v < 0, mag, 10, false);
        break;
      }
      case 'o': case 'O': case 'u': case 'U': case 'x': case 'X': {
        uint64_t v;
        if (s.size) v = va_arg(ap, size_t);
        else if (s.longs == 2) v = va_arg(ap, unsigned long long);
        else if (s.longs == 1) v = va_arg(ap, unsigned long);
        else v = va_arg(ap, unsigned int);
        // 'O' and 'U' act like 'o' and 'u', while only 'X' gives capital hex digits.
        unsigned base = (conv == 'o' || conv == 'O') ? 8 : (conv == 'u' || conv == 'U') ? 10 : 16;
        put_integer(w, s, false, v, base, conv == 'X');
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(ap, int));
        w.put(&c, 1);
        break;
      }
      case 's':
        put_string(w, s, va_arg(ap, const char *));
        break;
      case 'p':
        // A pointer prints as bare lowercase hex with no prefix and follows the width and zero
        // flag like an integer.
        put_integer(w, s, false, reinterpret_cast<uintptr_t>(va_arg(ap, void *)), 16, false);
        break;
      case 'e': case 'E': case 'f': case 'g': case 'G':
        put_double(w, s, conv, va_arg(ap, double));
        break;
      case '%':
        w.put("%", 1);
        break;
      default:
        w.put(kUnknown);
        break;
    }
  }
  return w.result();
}

}  // namespace korvane
