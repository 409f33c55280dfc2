// The cases of a study: every combination of the values of the scenario
// options given as comma-separated lists.
#pragma once

#include <string>
#include <vector>

#include "cli/run_config.h"
#include "model/sweep_settings.h"

namespace quorlen {

struct StudyCase {
  // The listed options with their values, "rts-threshold-0_pair-distance-30":
  // the case's directory under the root. Empty for a run without lists.
  std::string name;
  SweepSettings settings;
};

// Whether any scenario option was given a list of more than one value.
bool IsStudy(const RunConfig& config);

// Every combination of the listed values, the first option's values varying
// slowest, options in the order of the usage; a run without lists is one case
// with an empty name. Without --interference-range every case's interference
// range is its range. The config is one the command line accepted, so that
// there are at most MAX_STUDY_CASES cases.
std::vector<StudyCase> ExpandStudy(const RunConfig& config);

// The configuration of the single run that writes a case: the study's other
// options, the case's settings and no lists, written under DIR/<case name>
// (DIR itself for the one case of a run without lists).
RunConfig CaseConfig(const RunConfig& study, const StudyCase& study_case);

// Names the option whose list takes the cases above MAX_STUDY_CASES, or "".
std::string CheckCaseCount(const RunConfig& config);

// The options that give a single run a case's scenario, every one spelled
// out: "--rts-threshold 0 --pairs 5 ... --data-rate 54".
std::string CaseArguments(const SweepSettings& settings);

}  // namespace quorlen
