#include "cli/options.h"

#include <string_view>

#include "cli/option_table.h"
#include "cli/study_cases.h"
#include "output/files/message_text.h"

namespace quorlen {

namespace {

// Stores the value of a FLAG, NUMBER or CHOICE option. A scenario option
// takes a list: one value is stored as any other, several go to the study.
bool ApplyValue(const OptionRow& row, std::string_view text, RunConfig& c, std::string& error) {
  if (!IsStudied(row)) {
    int64_t value = 0;
    if (!ParseValue(row, text, value, error)) return false;
    row.set(c, value);
    return true;
  }
  std::vector<int64_t> values;
  if (!ParseList(row, text, MAX_STUDY_CASES, "value", ListOrder::DISTINCT, values, error)) {
    return false;
  }
  std::vector<int32_t>& listed = StudyList(row, c.study);
  listed.clear();
  if (values.size() > 1) listed.assign(values.begin(), values.end());
  row.set(c, values.front());
  return true;
}

bool Apply(const OptionRow& row, std::string_view text, RunConfig& c, std::string& error) {
  if (row.apply != nullptr) return row.apply(row, text, c, error);
  return ApplyValue(row, text, c, error);
}

OptionValue Describe(const OptionRow& row, const RunConfig& c) {
  if (row.describe != nullptr) return row.describe(c);
  if (row.kind == ValueKind::FLAG) return row.get(c) != 0;
  if (IsStudied(row) && !StudyList(row, c.study).empty()) {
    std::string list;
    for (const int32_t value : StudyList(row, c.study)) {
      list += (list.empty() ? "" : ",") + ValueText(row, value);
    }
    return list;
  }
  if (row.kind == ValueKind::CHOICE) return ValueText(row, row.get(c));
  return row.get(c);
}

// "--tick: unknown option; did you mean --ticks?"
std::string UnknownOption(std::string_view name) {
  std::string error = "--" + EscapeForMessage(name) + ": unknown option";
  if (const OptionRow* nearest = NearestOption(name)) {
    error += "; did you mean " + Flag(*nearest) + "?";
  }
  return error;
}

// The rules between the settings of one run: the messages of SettingsConflict.
std::string DescribeConflict(const SweepSettings& s) {
  switch (s.FindConflict()) {
    case SettingsConflict::NONE:
      return "";
    case SettingsConflict::WARMUP_NOT_BELOW_TICKS:
      return "--warmup: " + std::to_string(s.warmup) + " is not below the ticks of a load point (" +
             std::to_string(s.ticks) + ")";
    case SettingsConflict::PARTNER_BEYOND_RANGE:
      return "--partner-distance: " + std::to_string(s.partner_distance) + " is above the range (" +
             std::to_string(s.range) + "), so that no flow could deliver";
    case SettingsConflict::INTERFERENCE_BELOW_RANGE:
      return "--interference-range: " + std::to_string(s.interference_range) +
             " is below the range (" + std::to_string(s.range) + ")";
    case SettingsConflict::CW_MIN_ABOVE_CW_MAX:
      return "--cw-min: " + std::to_string(s.cw_min) + " is above --cw-max (" +
             std::to_string(s.cw_max) + ")";
    case SettingsConflict::ARRIVALS_ABOVE_ONE_PER_TICK:
      return (s.loads.empty() ? "--max-load: " : "--loads: the highest load, ") +
             std::to_string(s.max_load) + " Mbit/s on each of " +
             std::to_string(s.FlowCount()) +
             " flows offers more than one packet per tick at payload " +
             std::to_string(s.payloads.front()) +
             " (flows x max-load must be at most 8 x the smallest payload)";
    case SettingsConflict::FLOW_OUT_OF_REACH: {
      TopologyFile file;
      file.path = s.topology->name;
      file.topology = *s.topology;
      return "--topology: " +
             UnreachableFlowMessage(file, FindUnreachableFlow(*s.topology, s.range), s.range);
    }
  }
  return "";
}

// Every case as a single run would check it; a study is bad input as a whole
// when one of its cases is.
std::string CheckCases(const RunConfig& c) {
  const std::string too_many = CheckCaseCount(c);
  if (!too_many.empty()) return too_many;
  for (const StudyCase& study_case : ExpandStudy(c)) {
    const std::string conflict = DescribeConflict(study_case.settings);
    if (conflict.empty()) continue;
    if (study_case.name.empty()) return conflict;
    // "--cw-min: in case cw-max-32, 64 is above --cw-max (32)"
    const std::string::size_type colon = conflict.find(": ") + 2;
    return conflict.substr(0, colon) + "in case " + study_case.name + ", " + conflict.substr(colon);
  }
  return "";
}

// The rules between options; returns the problem, or an empty string.
std::string CheckCombination(const RunConfig& c, const std::string& other_than_out) {
  if (c.merge) {
    if (!other_than_out.empty()) {
      return "--merge: takes its settings from the point files; " + other_than_out +
             " cannot be given with it (only --out)";
    }
    return "";
  }
  if (c.has_loads && c.has_max_load) {
    return "--loads: cannot be given with --max-load (the last listed load is the highest)";
  }
  const std::string cases = CheckCases(c);
  if (!cases.empty()) return cases;
  if (c.rng == StreamKind::RAN1 && c.jobs != 1) {
    return "--jobs: " + std::to_string(c.jobs) +
           " needs --rng philox: the ran1 stream is one sequence through the whole sweep, so "
           "its load points cannot run at once";
  }
  if (c.IsShard() && c.rng != StreamKind::PHILOX) {
    return "--shard: needs --rng philox, so that every load point has a stream of its own";
  }
  if (c.IsShard() && !c.has_seed) {
    return "--shard: needs --seed, so that every shard runs the same sweep";
  }
  return "";
}

}  // namespace

void AppendWrapped(std::string& out, std::string line, std::string_view text, size_t indent) {
  constexpr size_t kWidth = 79;
  bool has_word = false;  // on this line
  std::string_view::size_type start = 0;
  while (start < text.size()) {
    std::string_view::size_type space = text.find(' ', start);
    if (space == std::string_view::npos) space = text.size();
    const std::string_view word = text.substr(start, space - start);
    if (has_word && line.size() + 1 + word.size() > kWidth) {
      out += line + '\n';
      line = std::string(indent, ' ');
      has_word = false;
    }
    if (has_word) line += ' ';
    line += word;
    has_word = true;
    start = space + 1;
  }
  out += line + '\n';
}

namespace {

// What the usage says of an option after its name: the help with its range
// and its default.
std::string HelpText(const OptionRow& row) {
  std::string help = row.help;
  const std::string range = RangeText(row);
  const std::string::size_type mark = help.find("{range}");
  if (mark != std::string::npos) {
    help.replace(mark, 7, range);
  } else if (!range.empty()) {
    help += ", " + range;
  }
  constexpr std::string_view kLineOptions = "{line options}";
  const std::string::size_type line = help.find(kLineOptions);
  if (line != std::string::npos) help.replace(line, kLineOptions.size(), LineOptionsText());
  if (row.default_text != nullptr) return help + " (default: " + row.default_text + ")";
  if (row.kind == ValueKind::FLAG || row.kind == ValueKind::ACTION) return help;
  const OptionValue value = Describe(row, RunConfig{});
  if (const int64_t* number = std::get_if<int64_t>(&value)) {
    help += " (default " + std::to_string(*number) + ")";
  } else if (const std::string* text = std::get_if<std::string>(&value)) {
    help += " (default " + *text + ")";
  }
  return help;
}

// The options that place the line of pairs and choose its flows, which a
// topology file does in their place.
bool IsLineOption(const OptionRow& row) {
  const ScenarioField* field = FieldOf(row);
  return field != nullptr && field->line_only;
}

// A topology with the options of the line, or with a flow that no route
// serves at one of the ranges of the run.
std::string CheckTopology(const RunConfig& c, const std::string& line_option) {
  if (c.topology_files.empty()) return "";
  if (!line_option.empty()) {
    return "--topology: cannot be given with " + line_option +
           " (the topology file places the nodes and names the flows)";
  }
  const std::vector<int32_t>& listed = c.study[ScenarioFieldId::RANGE];
  const std::vector<int32_t> ranges = listed.empty() ? std::vector<int32_t>{c.range} : listed;
  for (const TopologyFile& file : c.topology_files) {
    for (const int32_t range : ranges) {
      const int32_t flow = FindUnreachableFlow(file.topology, range);
      if (flow >= 0) {
        return "--topology: " + EscapeForMessage(UnreachableFlowMessage(file, flow, range));
      }
    }
  }
  return "";
}

// What a pass over the arguments has seen so far.
struct CommandLineScan {
  // --help and --version answer only a command line that is good otherwise,
  // so that a stray word next to them is refused as it is everywhere else.
  ParsedOptions::Action answer = ParsedOptions::RUN;
  std::string other_than_out;           // the first option that --merge cannot take
  std::string line_option;              // the first option that places the line of pairs
  const char* first_operand = nullptr;  // refused once every option has been read
  bool options_ended = false;           // by "--"
};

// The long option at argv[k] and its value, which is the rest after "=" or
// the next argument (even one that starts with "--"). Returns the problem,
// or an empty string.
std::string ReadLongOption(int argc, char** argv, int& k, CommandLineScan& scan, RunConfig& c) {
  const std::string_view arg = argv[k];
  // Names are only known in full: no abbreviations, ambiguous or not.
  const std::string_view::size_type equals = arg.find('=');
  const std::string_view name =
      arg.substr(2, equals == std::string_view::npos ? equals : equals - 2);
  const OptionRow* row = FindOption(name);
  if (row == nullptr) return UnknownOption(name);
  const bool takes_value = row->kind != ValueKind::FLAG && row->kind != ValueKind::ACTION;
  if (!takes_value && equals != std::string_view::npos) return Flag(*row) + ": takes no value";
  std::string_view value;
  if (takes_value && equals != std::string_view::npos) {
    value = arg.substr(equals + 1);
  } else if (takes_value) {
    if (k + 1 == argc) return Flag(*row) + ": missing value";
    value = argv[++k];
  }
  if (row->kind == ValueKind::ACTION) {
    if (scan.answer == ParsedOptions::RUN) {
      scan.answer =
          std::string_view(row->name) == "help" ? ParsedOptions::HELP : ParsedOptions::VERSION;
    }
    return "";
  }
  if (!row->merge_takes && scan.other_than_out.empty()) scan.other_than_out = Flag(*row);
  if (IsLineOption(*row) && scan.line_option.empty()) scan.line_option = Flag(*row);
  if (row->kind == ValueKind::FLAG) {
    row->set(c, 1);
    return "";
  }
  std::string error;
  Apply(*row, value, c, error);
  return error;
}

}  // namespace

std::string UsageText() {
  constexpr size_t kHelpColumn = 17;
  std::string out =
      "usage: quorlen [options]\n"
      "Simulates the 802.11a DCF on a line of station pairs (default five) and\n"
      "writes the result files.\n"
      "\n";
  std::string listed;
  for (const OptionRow& row : OptionRows()) {
    std::string head = "  " + Flag(row);
    if (*row.value_name != '\0') head += std::string(" ") + row.value_name;
    if (head.size() + 1 > kHelpColumn) {
      out += head + '\n';
      head.clear();
    }
    head.resize(kHelpColumn, ' ');
    AppendWrapped(out, head, HelpText(row), kHelpColumn);
    if (IsStudied(row)) listed += (listed.empty() ? "" : ", ") + Flag(row);
  }
  out += '\n';
  AppendWrapped(out, "",
                "Each of " + listed +
                    " also takes a comma-separated list of distinct values: the run is then a "
                    "study of every combination, at most " +
                    std::to_string(MAX_STUDY_CASES) + " cases.",
                0);
  AppendWrapped(out, "",
                "'quorlen topology KIND [options]' writes a topology file: a chain, a grid, "
                "hidden or exposed senders, a random placement or the line; 'quorlen topology "
                "--help' lists them.",
                0);
  return out;
}

std::vector<RunOption> DescribeOptions(const RunConfig& c) {
  std::vector<RunOption> options;
  for (const OptionRow& row : OptionRows()) {
    if (row.kind == ValueKind::ACTION) continue;
    OptionValue value = Describe(row, c);
    if (row.listed_only_when_given && std::holds_alternative<std::monostate>(value)) continue;
    options.push_back({row.name, std::move(value)});
  }
  return options;
}

ParsedOptions ParseOptions(int argc, char** argv) {
  ParsedOptions out;
  out.options_end = argc;
  CommandLineScan scan;
  for (int k = 1; k < argc && out.error.empty(); ++k) {
    const std::string_view arg = argv[k];
    if (scan.options_ended || arg.size() < 2 || arg[0] != '-') {
      if (scan.first_operand == nullptr) scan.first_operand = argv[k];
    } else if (arg == "--") {
      scan.options_ended = true;
      out.options_end = k;
    } else if (arg[1] != '-') {
      out.error = "-" + EscapeForMessage(arg.substr(1, 1)) + ": unknown option";
    } else {
      out.error = ReadLongOption(argc, argv, k, scan, out.config);
    }
  }
  if (out.error.empty() && scan.first_operand != nullptr) {
    out.error = QuoteForMessage(scan.first_operand) + ": unexpected argument";
  }
  if (out.error.empty() && scan.answer != ParsedOptions::RUN) {
    out.action = scan.answer;
    return out;
  }
  if (out.error.empty()) {
    if (!out.config.has_interference_range) out.config.interference_range = out.config.range;
    out.error = CheckTopology(out.config, scan.line_option);
    if (out.error.empty()) out.error = CheckCombination(out.config, scan.other_than_out);
    // The plain 0, 1, ..., N is the default sweep of --max-load N, in every
    // file: it is kept as such.
    if (!IsLoadList(out.config.loads, out.config.max_load)) out.config.loads.clear();
  }
  if (!out.error.empty()) out.action = ParsedOptions::ERROR;
  return out;
}

}  // namespace quorlen
