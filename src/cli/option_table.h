// The options of the command line, one row each. The parser, the range
// checks, the usage text, run.json's list of options and the cases of a study
// are all read from these rows, so an option is one row and its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_config.h"
#include "output/exports/run_metadata.h"

namespace quorlen {

// The most cases a study may have, and so the longest list of one option.
constexpr size_t MAX_STUDY_CASES = 64;

enum class ValueKind {
  FLAG,    // no value: sets its field to 1
  ACTION,  // no value: --help and --version, answered instead of a run
  NUMBER,  // a whole number in [lo, hi]
  CHOICE,  // one of `choices`; the field holds its index
  TEXT,    // parsed and shown by the row's own functions
};

using OptionValue = decltype(RunOption::value);

struct OptionRow {
  // Both set by every row; a scenario row takes them from its field.
  const char* name = "";  // without the leading "--"; also its key in run.json
  ValueKind kind = ValueKind::FLAG;
  const char* value_name = "";  // as the usage shows it: "--ticks N"
  // NUMBER: the range of the value, or of every value of a list.
  int64_t lo = 0;
  int64_t hi = 0;
  int64_t step = 1;                       // NUMBER: a multiple of it
  std::span<const int32_t> allowed = {};  // NUMBER: the only values, if any are listed
  std::span<const char* const> choices = {};
  // The usage line; "{range}" stands for the range, which is otherwise
  // appended after a comma, and "{line options}" for LineOptionsText().
  const char* help = "";
  const char* range_text = nullptr;    // shown in place of the generated range
  const char* default_text = nullptr;  // shown in place of the default value
  // The field of a FLAG, NUMBER or CHOICE option.
  int64_t (*get)(const RunConfig&) = nullptr;
  void (*set)(RunConfig&, int64_t) = nullptr;
  // A scenario option: it takes a comma-separated list, and a study runs
  // every combination of the listed values. The index of its list in
  // StudyLists, which for a scenario field's row is the field's id.
  static constexpr size_t NOT_STUDIED = static_cast<size_t>(-1);
  size_t study = NOT_STUDIED;
  // TEXT options parse and describe their value themselves.
  bool (*apply)(const OptionRow& row, std::string_view text, RunConfig& config,
                std::string& error) = nullptr;
  OptionValue (*describe)(const RunConfig& config) = nullptr;
  // A scenario option whose value is no number (a topology file): its text
  // in a case's name and in the tables of a study, from the case's settings.
  std::string (*case_text)(const SweepSettings& settings) = nullptr;
  bool merge_takes = false;  // may be given with --merge
  // Left out of run.json's options when not given: an option that came
  // after run.json's list was fixed, so that a run without it writes the
  // same file as before.
  bool listed_only_when_given = false;
};

// Every option, in the order of the usage text and of run.json. The scenario
// options are in the order in which a study's cases vary them.
std::span<const OptionRow> OptionRows();

const OptionRow* FindOption(std::string_view name);

// Whether the option takes a study list.
inline bool IsStudied(const OptionRow& row) { return row.study != OptionRow::NOT_STUDIED; }

// The study list of a studied option.
inline std::vector<int32_t>& StudyList(const OptionRow& row, StudyLists& lists) {
  return lists.lists.at(row.study);
}
inline const std::vector<int32_t>& StudyList(const OptionRow& row, const StudyLists& lists) {
  return lists.lists.at(row.study);
}

// The scenario field whose option the row is, or null.
inline const ScenarioField* FieldOf(const OptionRow& row) {
  return row.study < kScenarioFieldCount ? &kScenarioFields[row.study] : nullptr;
}

// The known option nearest to a mistyped name, or null when none is near.
const OptionRow* NearestOption(std::string_view name);

// "--name".
std::string Flag(const OptionRow& row);

// One value of a NUMBER or CHOICE option; fills `error` naming the option.
bool ParseValue(const OptionRow& row, std::string_view text, int64_t& value, std::string& error);

// How a list's values must follow each other.
enum class ListOrder {
  INCREASING,  // strictly
  DISTINCT,
};

// A comma-separated list of values of `row`, checked item by item in order.
// `noun` names an item in the messages ("size": "has an empty size").
bool ParseList(const OptionRow& row, std::string_view text, size_t max_items, const char* noun,
               ListOrder order, std::vector<int64_t>& values, std::string& error);

// The values allowed, as a message or the usage lists them: "ran1 or philox".
std::string Alternatives(const OptionRow& row);

// The options that place the line of pairs, which a topology file replaces:
// "--pairs, --pair-distance, --partner-distance or --flows".
std::string LineOptionsText();

// What the usage says of the values: "1 to 32", "pairs or both".
std::string RangeText(const OptionRow& row);

// A value as the command line spells it: "30", "both".
std::string ValueText(const OptionRow& row, int64_t value);

// The value of a scenario option in `settings` as a case's name and a
// study's tables show it: "30", "both", a topology's name.
std::string CaseValueText(const OptionRow& row, const RunConfig& settings);

}  // namespace quorlen
