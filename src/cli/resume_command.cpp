#include "cli/resume_command.h"

#include <algorithm>
#include <cstring>

#include "output/files/message_text.h"

namespace quorlen {

namespace {

bool IsPlainWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("_@%+=:,./-", c) != nullptr;
}

// Printable text that stays itself inside single quotes: the escaping of
// messages leaves it alone and it holds no backslash (which that escaping
// would double).
bool ShowsAsItIs(const std::string& arg) {
  return arg.find('\\') == std::string::npos && EscapeForMessage(arg) == arg;
}

std::string AnsiCQuoted(const std::string& arg) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "$'";
  for (const char c : arg) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string QuoteForShell(const std::string& arg) {
  bool plain = !arg.empty();
  for (const char c : arg) plain = plain && IsPlainWordByte(c);
  if (plain) return arg;
  if (!ShowsAsItIs(arg)) return AnsiCQuoted(arg);
  std::string out = "'";
  for (const char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ResumeCommand(const CommandLine& command, int64_t seed) {
  std::vector<std::string> extra;
  if (!command.has_seed) extra = {"--seed", std::to_string(seed)};
  if (!command.resume) extra.push_back("--resume");
  // After "--" nothing is an option any more: then the new options go first.
  std::vector<std::string> words = command.words;
  const size_t at = command.options_end < words.size() ? std::min<size_t>(1, words.size())
                                                       : words.size();
  words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += QuoteForShell(word);
  }
  return line;
}

}  // namespace quorlen
