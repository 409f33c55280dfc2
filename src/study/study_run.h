// A study: the cases of the listed scenario options run one after the other,
// each written as the single run of its settings writes it under DIR/<case>,
// then the study's own files at DIR.
#pragma once

#include <string>
#include <vector>

namespace quorlen {

struct CommandLine;
struct RunConfig;

// Runs every case of a study configuration and writes the study's files;
// returns the exit status (the worst of the cases', or that of a stopped
// case, which ends the study). `args` is the command line as given, for the
// line that resumes a stopped study.
int RunStudy(const RunConfig& config, const CommandLine& args);

// Whether `root` holds the shards of a study: the list of its cases, and no
// point files of its own.
bool IsStudyRoot(const std::string& root);

// Merges every case of the study at config.out_dir, then writes the study's
// own files; returns the exit status.
// Refuses (status 2) a case list that is no regular file or names something
// other than a case directory, and any case whose points a merge refuses,
// before it writes any case.
int RunStudyMerge(const RunConfig& config, const CommandLine& command);

}  // namespace quorlen
