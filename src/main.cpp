// Entry point of quorlen.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/resume_command.h"
#include "cli/standard_streams.h"
#include "cli/study_cases.h"
#include "cluster/merge.h"
#include "cluster/shard.h"
#include "resume/stop_signal.h"
#include "study/study_run.h"
#include "sweep/sweep.h"
#include "topology/topology_command.h"

namespace {

// The status of everything but the final check of standard output.
int RunCommandLine(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "topology") {
    return quorlen::RunTopologyCommand(argc - 1, argv + 1);
  }
  const quorlen::ParsedOptions options = quorlen::ParseOptions(argc, argv);
  switch (options.action) {
    case quorlen::ParsedOptions::HELP:
      std::fputs(quorlen::UsageText().c_str(), stdout);
      return 0;
    case quorlen::ParsedOptions::VERSION:
      std::printf("%s\n", quorlen::kVersionLine);
      return 0;
    case quorlen::ParsedOptions::ERROR:
      std::fprintf(stderr, "quorlen: %s\n%s\n", options.error.c_str(), quorlen::kTryHelpLine);
      return 2;
    case quorlen::ParsedOptions::RUN:
      break;
  }
  quorlen::CommandLine args;
  args.words.assign(argv, argv + argc);
  args.options_end = static_cast<size_t>(options.options_end);
  args.has_seed = options.config.has_seed;
  args.resume = options.config.resume;
  if (quorlen::IsStudy(options.config)) return quorlen::RunStudy(options.config, args);
  if (options.config.merge && quorlen::IsStudyRoot(options.config.out_dir)) {
    quorlen::CatchStopSignals();
    return quorlen::RunStudyMerge(options.config, args);
  }
  quorlen::CatchStopSignals();
  if (options.config.merge) return quorlen::RunMerge(options.config.out_dir, args);
  if (options.config.IsShard()) return quorlen::RunShard(options.config, args);
  return quorlen::RunSweep(options.config, args);
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) the kernel would kill the run with no
  // word; ignored, the write fails with EFBIG and the file is named as for a
  // full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that goes away (`quorlen | head -1`) would kill the run with no
  // word and no point file; ignored, the write fails with EPIPE, the run goes
  // on, and the lost console is said at the end as for a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  if (!quorlen::OpenClosedStandardDescriptors()) {
    std::fprintf(stderr, "quorlen: /dev/null: %s\n", std::strerror(errno));
    return 1;
  }
  quorlen::CheckedStandardOutput console;
  if (console.start_error() != 0) {
    std::fprintf(stderr, "quorlen: standard output: %s\n", std::strerror(console.start_error()));
    return 1;
  }
  int status = RunCommandLine(argc, argv);
  const int console_error = console.Finish();
  if (console_error != 0) {
    std::fprintf(stderr, "quorlen: standard output: %s\n", std::strerror(console_error));
    if (status == 0) status = 1;
  }
  return status;
}
