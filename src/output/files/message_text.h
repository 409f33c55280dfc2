// Values as they appear in messages on standard error.
#pragma once

#include <string>
#include <string_view>

namespace quorlen {

// `value` with every byte that would break or hide the one line of a message
// written as an escape: newline, tab and carriage return as \n, \t and \r,
// other control bytes and bytes outside well-formed UTF-8 as \xHH, and the
// backslash as \\ so that an escape is never mistaken for the value itself.
// Printable UTF-8 (a Japanese directory name, say) stays as it is.
std::string EscapeForMessage(std::string_view value);

// EscapeForMessage within single quotes, so that an empty value shows too.
std::string QuoteForMessage(std::string_view value);

}  // namespace quorlen
