// Entry point of quorlen.
#include <cstdio>

#include "driver/options.h"
#include "driver/sweep.h"

// Help and version go to stdout with status 0; a parse error puts its message and the usage on
// stderr with status 2. Only RUN leaves the switch, and RunProgram's result becomes the exit
// status.
int main(int argc, char** argv) {
  const quorlen::ParsedOptions options = quorlen::ParseOptions(argc, argv);
  switch (options.action) {
    case quorlen::ParsedOptions::HELP:
      std::fputs(quorlen::UsageText().c_str(), stdout);
      return 0;
    case quorlen::ParsedOptions::VERSION:
      std::printf("%s\n", quorlen::kVersionLine);
      return 0;
    case quorlen::ParsedOptions::ERROR:
      std::fprintf(stderr, "quorlen: %s\n%s", options.error.c_str(), quorlen::UsageText().c_str());
      return 2;
    case quorlen::ParsedOptions::RUN:
      break;
  }
  return quorlen::RunProgram(options.config);
}
