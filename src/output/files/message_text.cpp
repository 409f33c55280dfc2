/*
 * Makes arbitrary bytes fit for one line of a message. EscapeForMessage walks the value from front
 * to back: ASCII is handled in its switch, and from 0x80 up PrintableUtf8Length decides whether a
 * whole character is copied or a single byte escaped. QuoteForMessage adds only the quotes.
 */
#include "output/files/message_text.h"

#include <cstdint>

namespace quorlen {

namespace {

// Length of the well-formed UTF-8 sequence of a printable character at the
// start of `text`, or 0. Overlong forms, surrogates, code points above
// U+10FFFF and the C1 controls U+0080 to U+009F do not count.
size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&text](size_t k) { return static_cast<uint8_t>(text[k]); };
  // Reads the first byte unchecked, so the text must not be empty; EscapeForMessage calls this
  // only while bytes remain.
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint32_t code_point = 0;
  // Leads 0xc0 and 0xc1 could only begin overlong forms, and those from 0xf5 up lie beyond
  // U+10FFFF, so no branch takes them.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code_point = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code_point = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xc0u) != 0x80u) return 0;
    code_point = (code_point << 6) | (byte(k) & 0x3fu);
  }
  // Indexed by sequence length. The bytes e0 80 af decode to 0x2f, below the 0x800 that three
  // bytes must reach, and are refused as overlong.
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kSmallest[length] || code_point > 0x10ffff) return 0;
  if (code_point >= 0xd800 && code_point <= 0xdfff) return 0;
  if (code_point <= 0x9f) return 0;
  return length;
}

void AppendHexEscape(std::string& out, uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xfu];
}

}  // namespace

std::string EscapeForMessage(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  size_t k = 0;
  while (k < value.size()) {
    const uint8_t byte = static_cast<uint8_t>(value[k]);
    if (byte >= 0x80) {
      const size_t length = PrintableUtf8Length(value.substr(k));
      if (length == 0) {
        // Only one byte is consumed, so that a good character right after a broken one survives:
        // the byte e3 followed by "A" gives \xe3A.
        AppendHexEscape(out, byte);
        ++k;
      } else {
        out.append(value.substr(k, length));
        k += length;
      }
      continue;
    }
    switch (byte) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          AppendHexEscape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++k;
  }
  return out;
}

std::string QuoteForMessage(std::string_view value) { return "'" + EscapeForMessage(value) + "'"; }

}  // namespace quorlen
