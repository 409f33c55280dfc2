// The command line: its options are the rows of driver/option_table.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/run_config.h"
#include "output/exports/run_metadata.h"

namespace quorlen {

struct ParsedOptions {
  enum Action { RUN, HELP, VERSION, ERROR } action = RUN;
  RunConfig config;
  std::string error;  // one line naming the option and the problem
  int options_end = 0;  // argv index of the "--" that ends the options; argc without one
};

ParsedOptions ParseOptions(int argc, char** argv);

// The text printed by --help.
std::string UsageText();

// Greedy word wrap of `text` into lines of at most 79 columns, the first
// starting after `line`, the others after `indent` spaces; appended to `out`.
void AppendWrapped(std::string& out, std::string line, std::string_view text, size_t indent);

// The line that follows the one line of a bad-input message.
constexpr const char* kTryHelpLine = "Try 'quorlen --help' for the options.";

// Every option of a run with the value it used, defaults included, in the
// order of the usage text. --help and --version are actions, not settings.
std::vector<RunOption> DescribeOptions(const RunConfig& config);

constexpr const char* kVersion = "1.0.0";
constexpr const char* kVersionLine = "quorlen 1.0.0";
static_assert(std::string_view(kVersionLine).ends_with(kVersion));

}  // namespace quorlen
