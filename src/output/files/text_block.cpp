#include "output/files/text_block.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace quorlen {

namespace {

// A point file writes every value of every node as a hex float and the
// collision report writes rows of eighteen numbers, so that vsnprintf, which
// reads its format anew for each call and goes through a stream for each
// conversion, would be most of the cost of a run outside its ticks. The
// conversions the writers use are formatted here by std::to_chars, which
// gives printf's characters for a fixed precision and for hex floats; a
// format with anything else goes to vsnprintf whole.

// One conversion of a format, as far as it is formatted here.
struct Conversion {
  bool left = false;    // '-'
  bool zeros = false;   // '0'
  int width = 0;
  int precision = -1;   // none given
  int length = 0;       // 0, 'l' (long), 'L' (long long), 'z' (size_t)
  char type = 0;        // d i u x f a s, or '%'
};

// Reads the conversion after a '%'; false for anything not formatted here.
bool ReadConversion(const char*& p, Conversion& c) {
  for (;; ++p) {
    if (*p == '-') {
      c.left = true;
    } else if (*p == '0') {
      c.zeros = true;
    } else {
      break;
    }
  }
  for (; *p >= '0' && *p <= '9'; ++p) c.width = c.width * 10 + (*p - '0');
  if (c.width > 100) return false;
  if (*p == '.') {
    ++p;
    c.precision = 0;
    for (; *p >= '0' && *p <= '9'; ++p) c.precision = c.precision * 10 + (*p - '0');
    if (c.precision > 100) return false;
  }
  if (*p == 'l') {
    ++p;
    c.length = 'l';
    if (*p == 'l') {
      ++p;
      c.length = 'L';
    }
  } else if (*p == 'z') {
    ++p;
    c.length = 'z';
  }
  c.type = *p;
  if (c.type == '\0') return false;
  ++p;
  switch (c.type) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
      // Zeros with '-' are ignored by printf, and a precision changes them.
      return c.precision < 0 && !(c.zeros && c.left);
    case 'f':
    case 'a':
      return !c.zeros && c.length == 0 && (c.type == 'f' || c.precision < 0);
    case 's':
      return !c.zeros && c.length == 0 && c.precision < 0;
    case '%':
      return !c.left && !c.zeros && c.width == 0 && c.precision < 0 && c.length == 0;
    default:
      return false;
  }
}

// Appends `text` padded to the conversion's width; zeros go after a sign.
// The block grows once, by the whole width: the collision and node tables
// pad most of their numbers.
void AppendPadded(std::string* out, const Conversion& c, const char* text, size_t n) {
  const size_t width = static_cast<size_t>(c.width);
  if (n >= width) {
    out->append(text, n);
    return;
  }
  const size_t pad = width - n;
  const size_t old = out->size();
  out->resize(old + width);
  char* p = out->data() + old;
  if (c.left) {
    std::memcpy(p, text, n);
    std::memset(p + n, ' ', pad);
  } else if (c.zeros) {
    const size_t sign = (n > 0 && text[0] == '-') ? 1 : 0;
    std::memcpy(p, text, sign);
    std::memset(p + sign, '0', pad);
    std::memcpy(p + sign + pad, text + sign, n - sign);
  } else {
    std::memset(p, ' ', pad);
    std::memcpy(p + pad, text, n);
  }
}

template <class Int>
void AppendInteger(std::string* out, const Conversion& c, Int v) {
  char text[32];
  const int base = c.type == 'x' ? 16 : 10;
  const auto r = std::to_chars(text, text + sizeof text, v, base);
  AppendPadded(out, c, text, static_cast<size_t>(r.ptr - text));
}

void AppendSigned(std::string* out, const Conversion& c, va_list& args) {
  switch (c.length) {
    case 'l':
      return AppendInteger(out, c, va_arg(args, long));
    case 'L':
      return AppendInteger(out, c, va_arg(args, long long));
    case 'z':
      return AppendInteger(out, c, static_cast<std::make_signed_t<size_t>>(va_arg(args, size_t)));
    default:
      return AppendInteger(out, c, va_arg(args, int));
  }
}

void AppendUnsigned(std::string* out, const Conversion& c, va_list& args) {
  switch (c.length) {
    case 'l':
      return AppendInteger(out, c, va_arg(args, unsigned long));
    case 'L':
      return AppendInteger(out, c, va_arg(args, unsigned long long));
    case 'z':
      return AppendInteger(out, c, va_arg(args, size_t));
    default:
      return AppendInteger(out, c, va_arg(args, unsigned));
  }
}

// printf's "%a": std::to_chars leaves out the "0x" that printf writes after
// the sign of a finite value; infinities and NaNs are the same words in both.
// Returns the end of the text.
char* HexFloatChars(char* first, char* last, double v) {
  if (std::isfinite(v)) {
    if (std::signbit(v)) *first++ = '-';
    *first++ = '0';
    *first++ = 'x';
    v = std::fabs(v);
  }
  return std::to_chars(first, last, v, std::chars_format::hex).ptr;
}

// %f and %a.
void AppendDouble(std::string* out, const Conversion& c, double v) {
  char text[512];  // the longest %f of a double (309 digits) at the largest precision read
  const char* end =
      c.type == 'a'
          ? HexFloatChars(text, text + sizeof text, v)
          : std::to_chars(text, text + sizeof text, v, std::chars_format::fixed,
                          c.precision < 0 ? 6 : c.precision)
                .ptr;
  AppendPadded(out, c, text, static_cast<size_t>(end - text));
}

void AppendConversion(std::string* out, const Conversion& c, va_list& args) {
  switch (c.type) {
    case 'd':
    case 'i':
      return AppendSigned(out, c, args);
    case 'u':
    case 'x':
      return AppendUnsigned(out, c, args);
    case 'f':
    case 'a':
      return AppendDouble(out, c, va_arg(args, double));
    case 's': {
      const char* s = va_arg(args, const char*);
      if (s == nullptr) s = "(null)";  // as glibc writes it
      return AppendPadded(out, c, s, std::strlen(s));
    }
    default:
      out->push_back('%');
  }
}

// Appends the formatted text; false, with only part of it appended, at the
// first conversion not formatted here.
bool AppendOwn(std::string* block, const char* format, va_list& args) {
  for (const char* p = format; *p != '\0';) {
    // The text up to the next conversion: most are a tab or a few
    // characters, too short for a call of strchr to pay.
    const char* literal = p;
    while (*literal != '%' && *literal != '\0') ++literal;
    block->append(p, static_cast<size_t>(literal - p));
    if (*literal == '\0') return true;
    p = literal + 1;
    Conversion c;
    if (!ReadConversion(p, c)) return false;
    AppendConversion(block, c, args);
  }
  return true;
}

void AppendByPrintf(std::string* block, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    block->append(small, static_cast<size_t>(n));
  } else {
    const size_t old = block->size();
    block->resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(block->data() + old, static_cast<size_t>(n) + 1, format, again);
    block->resize(old + static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace

void AppendFormatted(std::string* block, const char* format, va_list args) {
  va_list own;
  va_copy(own, args);
  const size_t old = block->size();
  if (!AppendOwn(block, format, own)) {
    block->resize(old);
    AppendByPrintf(block, format, args);
  }
  va_end(own);
}

void AppendHexFloat(std::string* block, double v) {
  char text[32];  // "-0x1.fffffffffffffp+1023" at the longest
  block->append(text, static_cast<size_t>(HexFloatChars(text, text + sizeof text, v) - text));
}

void AppendDecimal(std::string* block, int64_t v) {
  Conversion c;
  c.type = 'd';
  AppendInteger(block, c, v);
}

void AppendDecimal(std::string* block, uint64_t v) {
  Conversion c;
  c.type = 'u';
  AppendInteger(block, c, v);
}

void Print(std::string* block, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatted(block, format, args);
  va_end(args);
}

}  // namespace quorlen
