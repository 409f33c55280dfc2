// The command line: a seed, a short run, another output root.
#pragma once

#include <string>

#include "driver/run_config.h"

namespace quorlen {

struct ParsedOptions {
  enum Action { RUN, HELP, VERSION, ERROR } action = RUN;
  RunConfig config;
  std::string error;  // one line naming the option and the problem
};

ParsedOptions ParseOptions(int argc, char** argv);

// The text printed by --help and after an error.
std::string UsageText();

constexpr const char* kVersionLine = "quorlen 1.0.0";

}  // namespace quorlen
