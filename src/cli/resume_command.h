// The command line that resumes a stopped run, ready to paste into a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorlen {

// `arg` as one word of a POSIX shell: as it is when it holds only characters
// no shell treats specially, in single quotes otherwise, and as $'...' with
// \xHH escapes when it holds control bytes or bytes outside printable UTF-8,
// so that the line shows nothing a terminal would act on.
std::string QuoteForShell(const std::string& arg);

// The command line as it was given, with what parsing found in it: the
// line that resumes a stopped run is built from these, never by looking for
// option names among the words (a value may be spelled "--resume").
struct CommandLine {
  std::vector<std::string> words;  // words[0]: the program as it was called
  size_t options_end = 0;          // the "--" that ends the options; words.size() without one
  bool has_seed = false;           // --seed was given
  bool resume = false;             // --resume was given as an option
};

// The run's own words, the seed it used when it chose one from the clock,
// and --resume unless it was given, each quoted.
std::string ResumeCommand(const CommandLine& command, int64_t seed);

}  // namespace quorlen
