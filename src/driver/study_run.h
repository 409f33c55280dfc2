// A study: the cases of the listed scenario options run one after the other,
// each written as the single run of its settings writes it under DIR/<case>,
// then the study's own files at DIR.
#pragma once

namespace quorlen {

struct RunConfig;

// Runs every case of a study configuration and writes the study's files;
// returns the exit status (the worst of the cases').
int RunStudy(const RunConfig& config);

}  // namespace quorlen
