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

// The run's own arguments (`args[0]` the program as it was called), the seed
// it used when it chose one from the clock, and --resume, each quoted.
std::string ResumeCommand(const std::vector<std::string>& args, bool has_seed, int64_t seed);

}  // namespace quorlen
