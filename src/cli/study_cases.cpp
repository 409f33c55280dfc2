/*
 * Turns the comma-separated lists of a study into the configurations of single runs. The functions
 * walk OptionRows() in one order, and an option with an empty list keeps its single value and
 * stays out of the case names. ExpandStudy relies on the limit that CheckCaseCount tests, and
 * CaseConfig turns one of its cases into a run of its own.
 */
#include "cli/study_cases.h"

#include "cli/option_table.h"

namespace quorlen {

namespace {

const std::vector<int32_t>& Listed(const RunConfig& config, const OptionRow& row) {
  return StudyList(row, config.study);
}

}  // namespace

bool IsStudy(const RunConfig& config) {
  for (const OptionRow& row : OptionRows()) {
    if (IsStudied(row) && !Listed(config, row).empty()) return true;
  }
  return false;
}

std::vector<StudyCase> ExpandStudy(const RunConfig& config) {
  struct Partial {
    std::string name;
    RunConfig config;
  };
  // One unnamed case to start from, which is also the result without lists. Each listed option
  // replaces every case by one copy per value: lists 0,1 and then 10,20 give 0/10, 0/20, 1/10,
  // 1/20.
  std::vector<Partial> cases = {{"", config}};
  for (const OptionRow& row : OptionRows()) {
    if (!IsStudied(row) || Listed(config, row).empty()) continue;
    std::vector<Partial> longer;
    for (const Partial& c : cases) {
      for (const int32_t value : Listed(config, row)) {
        Partial next = c;
        row.set(next.config, value);
        if (!next.name.empty()) next.name += '_';
        next.name += row.name;
        next.name += '-';
        // Read back from next.config, so the value must have been set there first.
        next.name += CaseValueText(row, next.config);
        longer.push_back(std::move(next));
      }
    }
    cases = std::move(longer);
  }
  std::vector<StudyCase> expanded;
  for (const Partial& c : cases) {
    StudyCase study_case{c.name, c.config};
    // Done after the last list is applied, so that it follows the range the case ends up with.
    if (!config.has_interference_range) {
      study_case.settings.interference_range = study_case.settings.range;
    }
    expanded.push_back(std::move(study_case));
  }
  return expanded;
}

RunConfig CaseConfig(const RunConfig& study, const StudyCase& study_case) {
  RunConfig single = study;
  static_cast<SweepSettings&>(single) = study_case.settings;
  // With its lists emptied the case is no study to IsStudy and cannot be expanded again.
  single.study = StudyLists{};
  single.in_study = !study_case.name.empty();
  // A case's run.json names the one file it ran.
  std::erase_if(single.topology_files, [&](const TopologyFile& f) {
    return !single.IsTopology() || f.topology.name != single.topology->name;
  });
  if (!study_case.name.empty()) single.out_dir += "/" + study_case.name;
  return single;
}

std::string CheckCaseCount(const RunConfig& config) {
  size_t cases = 1;
  for (const OptionRow& row : OptionRows()) {
    if (!IsStudied(row) || Listed(config, row).empty()) continue;
    cases *= Listed(config, row).size();  // at most 64 x 64: no overflow
    if (cases > MAX_STUDY_CASES) {
      return Flag(row) + ": the lists up to this one give " + std::to_string(cases) +
             " cases, more than " + std::to_string(MAX_STUDY_CASES);
    }
  }
  return "";
}

std::string CaseArguments(const SweepSettings& settings) {
  RunConfig config;
  static_cast<SweepSettings&>(config) = settings;
  std::string arguments;
  for (const OptionRow& row : OptionRows()) {
    if (!IsStudied(row)) continue;
    // A topology's name is no file to give; a line has none.
    if (row.case_text != nullptr) continue;
    arguments += (arguments.empty() ? "" : " ") + Flag(row) + " " + ValueText(row, row.get(config));
  }
  return arguments;
}

}  // namespace quorlen
