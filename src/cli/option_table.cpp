/*
 * Holds the command-line options as one table of rows, with the functions that parse, check and
 * print their values. A row for a plain number or choice has its text checked by ParseValue and a
 * set function to store the result, while a row with an apply function parses its own text. The
 * apply functions build their results in locals and store them after the last check, so a rejected
 * text leaves the configuration as it was. The get and describe functions lead back from the
 * configuration to a value or text, and the rows of scenario options are completed from the field
 * table.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "model/scenario_fields.h"
#include "model/topology_file.h"
#include "output/files/message_text.h"

namespace quorlen {

namespace {

// The member pointer is a template argument, so each instance is a plain function whose address a
// row can hold.
template <auto member>
int64_t Get(const RunConfig& c) {
  return static_cast<int64_t>(c.*member);
}

template <auto member>
void Set(RunConfig& c, int64_t value) {
  // The cast goes to the member's own type, which lets one setter serve integers, bools and enums.
  // It checks no range, so the value must already fit the member.
  c.*member = static_cast<std::remove_reference_t<decltype(c.*member)>>(value);
}

// A scenario option's row: its name, values and study list from the field
// table, the rest (how the usage shows it) given here.
template <ScenarioFieldId id>
int64_t GetField(const RunConfig& c) {
  return Field(id).get(c);
}
// The id is a template argument for the same reason as in Get: the row's function pointers carry
// no data, so the field has to be part of the function itself.
template <ScenarioFieldId id>
void SetField(RunConfig& c, int64_t value) {
  Field(id).set(c, value);
}
template <ScenarioFieldId id>
constexpr OptionRow ScenarioRow(OptionRow row) {
  const ScenarioField& f = Field(id);
  row.name = f.option;
  // A field with named choices is parsed by name and stored as the index of the name; one without
  // is parsed as a number against lo, hi or the allowed list.
  row.kind = f.choices.empty() ? ValueKind::NUMBER : ValueKind::CHOICE;
  row.lo = f.lo;
  row.hi = f.hi;
  row.allowed = f.allowed;
  row.choices = f.choices;
  row.get = GetField<id>;
  // A setter given in the row is kept. The interference range needs this, because its setter also
  // records that the value was given.
  if (row.set == nullptr) row.set = SetField<id>;
  // The field's id doubles as the index of its study list, so the order of the ids and that of the
  // lists must agree.
  row.study = static_cast<size_t>(id);
  return row;
}

// "a, b or c".
std::string JoinedWithOr(const std::vector<std::string>& names) {
  std::string text;
  for (size_t k = 0; k < names.size(); ++k) {
    // The last name is tested after the first, so a single name stands alone and two names give "a
    // or b" without a comma. An empty list gives an empty text.
    text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  }
  return text;
}

constexpr const char* kStreamNames[] = {"ran1", "philox"};  // StreamKind order
// ParseChoice returns the position of a name and Set casts it to StreamKind, so the names must
// stay in the order of the enum values.
static_assert(static_cast<int>(StreamKind::PHILOX) == 1);

bool ApplyOut(const OptionRow&, std::string_view text, RunConfig& c, std::string& error) {
  if (text.empty()) {
    error = "--out: the directory path is empty";
    return false;
  }
  c.out_dir = text;
  return true;
}

bool ApplyPayloads(const OptionRow& row, std::string_view text, RunConfig& c, std::string& error) {
  std::vector<int64_t> sizes;
  // The row's lo and hi bound each size, and the increasing order also rules out duplicates.
  if (!ParseList(row, text, MAX_PAYLOADS, "size", ListOrder::INCREASING, sizes, error)) {
    return false;
  }
  c.payloads.assign(sizes.begin(), sizes.end());
  return true;
}

// "A:B:S": A, A + S, ... up to B.
bool ParseLoadRange(const OptionRow& row, std::string_view text, std::vector<int64_t>& loads,
                    std::string& error) {
  // ApplyLoads comes here only for a text with a colon, so `first` is a real position and the
  // second search starts just behind it.
  const std::string_view::size_type first = text.find(':');
  const std::string_view::size_type second = text.find(':', first + 1);
  // Exactly two colons are accepted: "0:10" lacks the second one and "0:10:2:1" has a third.
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
    error = "--loads: " + QuoteForMessage(text) + " is not of the form A:B:S";
    return false;
  }
  int64_t from = 0;
  int64_t to = 0;
  int64_t step = 0;
  // All three parts are checked against the row of --loads, so each lies within its lo and hi,
  // which also bounds the length of the list built below. An empty part, as in "0::5", fails as
  // not a whole number.
  if (!ParseValue(row, text.substr(0, first), from, error) ||
      !ParseValue(row, text.substr(first + 1, second - first - 1), to, error) ||
      !ParseValue(row, text.substr(second + 1), step, error)) {
    return false;
  }
  if (from > to) {
    error = "--loads: " + EscapeForMessage(text) + ": A is above B";
    return false;
  }
  // The row's lowest value is 0, a valid load, so a step of 0 gets through ParseValue. It has to
  // be refused here, or the loop below would not end.
  if (step < 1) {
    error = "--loads: " + EscapeForMessage(text) + ": the step S must be at least 1";
    return false;
  }
  loads.clear();
  // B is included only when a step lands on it: "0:10:5" gives 0, 5, 10, while "0:10:4" gives 0,
  // 4, 8. With A equal to B the list has one load.
  for (int64_t load = from; load <= to; load += step) loads.push_back(load);
  return true;
}

bool ApplyLoads(const OptionRow& row, std::string_view text, RunConfig& c, std::string& error) {
  std::vector<int64_t> loads;
  // A colon selects the range form. The list may hold MAX_LOAD_LIMIT + 1 items, as many as there
  // are whole loads from 0 to the limit.
  const bool ok = text.find(':') != std::string_view::npos
                      ? ParseLoadRange(row, text, loads, error)
                      : ParseList(row, text, MAX_LOAD_LIMIT + 1, "load", ListOrder::INCREASING,
                                  loads, error);
  if (!ok) return false;
  c.has_loads = true;
  c.loads.assign(loads.begin(), loads.end());
  // Both forms give a non-empty increasing list, so its last load is the highest. has_max_load
  // stays as it is and still tells whether --max-load itself was given.
  c.max_load = c.loads.back();
  return true;
}

// "K/N" with 1 <= K <= N <= 100000.
bool ApplyShard(const OptionRow& row, std::string_view text, RunConfig& c, std::string& error) {
  const std::string_view::size_type slash = text.find('/');
  if (slash == std::string_view::npos) {
    error = "--shard: " + QuoteForMessage(text) + " is not of the form K/N";
    return false;
  }
  int64_t index = 0;
  int64_t count = 0;
  // Both numbers are held to the row's range of 1 to 100000, which rules out K = 0 and N = 0. A
  // second slash, as in "1/2/3", leaves "2/3" as the count, which is not a whole number.
  if (!ParseValue(row, text.substr(0, slash), index, error) ||
      !ParseValue(row, text.substr(slash + 1), count, error)) {
    return false;
  }
  if (index > count) {
    error = "--shard: " + EscapeForMessage(text) + ": K is above N";
    return false;
  }
  c.shard_index = static_cast<int32_t>(index);
  c.shard_count = static_cast<int32_t>(count);
  return true;
}

// One topology file, read and checked at once; the flows' reach is checked
// once the range is known (options.cpp).
bool ReadOneTopology(std::string_view path, std::vector<TopologyFile>& files, std::string& error) {
  if (path.empty()) {
    error = "--topology: the file path is empty";
    return false;
  }
  TopologyFile file;
  if (!ReadTopologyFile(std::string(path), file, error)) {
    error = "--topology: " + EscapeForMessage(error);
    return false;
  }
  // A study's cases and a run's directory are named by the topology's name.
  for (const TopologyFile& earlier : files) {
    // Each new file is compared with all earlier ones, so the names in `files` are distinct at any
    // time. Listing the same file twice is refused by this test too.
    if (earlier.topology.name == file.topology.name) {
      error = "--topology: " + EscapeForMessage(earlier.path) + " and " + EscapeForMessage(file.path) +
              " have the same name '" + file.topology.name +
              "' (their results and cases are named by it)";
      return false;
    }
  }
  files.push_back(std::move(file));
  return true;
}

// A comma-separated list of files makes a study over them, in the order given.
bool ApplyTopology(const OptionRow&, std::string_view text, RunConfig& c, std::string& error) {
  std::vector<TopologyFile> files;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    // Tested before the next file is read, so the file that exceeds the limit is not opened.
    // Exactly MAX_STUDY_CASES files are still accepted.
    if (files.size() == MAX_STUDY_CASES) {
      error = "--topology: more than " + std::to_string(MAX_STUDY_CASES) + " files";
      return false;
    }
    // Without a further comma the length is npos and substr takes the rest of the text. A doubled
    // or trailing comma yields an empty path, which ReadOneTopology refuses.
    if (!ReadOneTopology(text.substr(start, comma == std::string_view::npos ? comma : comma - start),
                         files, error)) {
      return false;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The loop has read at least one file by now, so front() exists. A run that is not a study uses
  // this topology.
  c.topology = files.front().topology;
  std::vector<int32_t>& listed = c.study.lists[StudyLists::TOPOLOGY];
  // Entries of an earlier --topology are dropped first, since they would index the old file list.
  listed.clear();
  // A single file leaves the list empty, so it makes no study. Three files give 0, 1, 2, the
  // indices that SetTopology looks up in topology_files.
  for (size_t k = 0; files.size() > 1 && k < files.size(); ++k) {
    listed.push_back(static_cast<int32_t>(k));
  }
  // Moved last, because the steps above still read `files`.
  c.topology_files = std::move(files);
  return true;
}

// A topology case is named by its topology's name.
std::string TopologyCaseText(const SweepSettings& s) { return s.IsTopology() ? s.topology->name : ""; }

// A case of a study over topologies takes the file of its index.
void SetTopology(RunConfig& c, int64_t index) {
  // Only the active topology changes; the file list stays whole for the cases that follow. An
  // index beyond the list throws from at().
  c.topology = c.topology_files.at(static_cast<size_t>(index)).topology;
}

// What tells the cases apart: a number that differs between different
// networks (the cases' tables show case_text instead).
int64_t GetTopology(const RunConfig& c) {
  if (!c.IsTopology()) return 0;
  // The shift clears the top bit, so that even a 64-bit hash becomes a non-negative int64_t. The
  // number serves comparisons within one run of the program, as std::hash promises no stable
  // values beyond that.
  return static_cast<int64_t>(std::hash<std::string>{}(TopologyCaseText(c)) >> 1);
}

OptionValue DescribeTopology(const RunConfig& c) {
  if (c.topology_files.empty()) return std::monostate{};
  std::string paths;
  for (const TopologyFile& file : c.topology_files) {
    // Joined by commas in the order given, the form ApplyTopology reads.
    paths += (paths.empty() ? "" : ",") + file.path;
  }
  return paths;
}

OptionValue DescribeSeed(const RunConfig& c) {
  // No value is reported unless the seed was given, whatever number the seed field holds.
  if (!c.has_seed) return std::monostate{};
  return c.seed;
}

OptionValue DescribeOut(const RunConfig& c) { return c.out_dir; }

OptionValue DescribePayloads(const RunConfig& c) { return PayloadListText(c.payloads); }

OptionValue DescribeLoads(const RunConfig& c) {
  // An empty list means that --loads was not given, since ApplyLoads stores at least one load.
  if (c.loads.empty()) return std::monostate{};
  return PayloadListText(c.loads);
}

OptionValue DescribeShard(const RunConfig& c) {
  if (!c.IsShard()) return std::monostate{};
  return std::to_string(c.shard_index) + "/" + std::to_string(c.shard_count);
}

// The order of the rows matters beyond display: when two names are equally near to a mistyped one,
// NearestOption takes the earlier row. The lo and hi of the text rows for loads, payloads and
// shards are in use as well, because their apply functions pass the row to ParseValue for each
// number in the text.
const OptionRow kOptions[] = {
    {.name = "seed",
     .kind = ValueKind::NUMBER,
     .value_name = "N",
     .lo = MIN_SEED,
     .hi = MAX_SEED,
     .help = "seed of the random generator",
     .default_text = "the calendar clock in seconds",
     .get = Get<&RunConfig::seed>,
     .set =
         [](RunConfig& c, int64_t value) {
           // The flag separates a given seed from the default; DescribeSeed depends on it.
           c.has_seed = true;
           c.seed = value;
         },
     .describe = DescribeSeed},
    {.name = "ticks",
     .kind = ValueKind::NUMBER,
     .value_name = "N",
     .lo = MIN_TICKS,
     .hi = MAX_TICKS,
     .step = TICKS_STEP,
     .help = "ticks of one load point",
     .get = Get<&RunConfig::ticks>,
     .set = Set<&RunConfig::ticks>},
    {.name = "warmup",
     .kind = ValueKind::NUMBER,
     .value_name = "N",
     .lo = 0,
     .hi = MAX_TICKS,
     .help = "first tick of the statistics window",
     .range_text = "below --ticks",
     .get = Get<&RunConfig::warmup>,
     .set = Set<&RunConfig::warmup>},
    {.name = "trials",
     .kind = ValueKind::NUMBER,
     .value_name = "N",
     .lo = 1,
     .hi = MAX_TRIALS,
     .help = "trials of the sweep",
     .get = Get<&RunConfig::trials>,
     .set = Set<&RunConfig::trials>},
    {.name = "max-load",
     .kind = ValueKind::NUMBER,
     .value_name = "N",
     .lo = 0,
     .hi = MAX_LOAD_LIMIT,
     .help = "highest offered load per flow in Mbit/s",
     .get = Get<&RunConfig::max_load>,
     .set =
         [](RunConfig& c, int64_t value) {
           // Records that the limit was set by this option, as ApplyLoads writes max_load too.
           c.has_max_load = true;
           c.max_load = static_cast<int32_t>(value);
         }},
    {.name = "loads",
     .kind = ValueKind::TEXT,
     .value_name = "LIST",
     .lo = 0,
     .hi = MAX_LOAD_LIMIT,
     .help = "offered loads per flow in Mbit/s in place of 0 to --max-load: whole numbers "
             "0 to 1000, comma-separated and increasing, or A:B:S for A, A + S, ... up to B",
     .default_text = "0 to --max-load in steps of 1",
     .apply = ApplyLoads,
     .describe = DescribeLoads},
    {.name = "out",
     .kind = ValueKind::TEXT,
     .value_name = "DIR",
     .help = "result root",
     .apply = ApplyOut,
     .describe = DescribeOut,
     .merge_takes = true},
    ScenarioRow<ScenarioFieldId::RTS_THRESHOLD>(
        {.value_name = "N",
         .help = "DATA goes with RTS/CTS when its length value (248 at payload 1500) is above N, "
                 "so 0 sends every DATA frame with RTS/CTS and 100000 none; {range}"}),
    {.name = "payload",
     .kind = ValueKind::NUMBER,
     .value_name = "LIST",
     .lo = MIN_PAYLOAD,
     .hi = MAX_PAYLOAD,
     .help = "payload sizes in bytes, {range}, comma-separated, strictly increasing, at most 16: "
             "one sweep per size, each into DIR/<2F>node_design/SIZE and with the same seed",
     .apply = ApplyPayloads,
     .describe = DescribePayloads},
    ScenarioRow<ScenarioFieldId::PAIRS>(
        {.value_name = "F",
         .help = "station pairs on the line, each a sender and its receiver (2F nodes)"}),
    ScenarioRow<ScenarioFieldId::PAIR_DISTANCE>(
        {.value_name = "D",
         .help = "metres between neighbouring pairs along the line"}),
    ScenarioRow<ScenarioFieldId::PARTNER_DISTANCE>(
        {.value_name = "Q",
         .help = "metres between the two nodes of a pair",
         .range_text = "1 to the range"}),
    ScenarioRow<ScenarioFieldId::RANGE>(
        {.value_name = "R",
         .help = "transmission range in metres (a node exactly R away is reached)"}),
    ScenarioRow<ScenarioFieldId::INTERFERENCE_RANGE>({.value_name = "I",
                                                      .help = "carrier-sensing range in metres",
                                                      .range_text = "the range to 10000",
                                                      .default_text = "the value of --range",
                                                      .set =
                                                          [](RunConfig& c, int64_t value) {
                                                            // Without this flag a given value could not be told
                                                            // from the default, which follows --range.
                                                            c.has_interference_range = true;
                                                            c.interference_range =
                                                                static_cast<int32_t>(value);
                                                          }}),
    ScenarioRow<ScenarioFieldId::FLOWS>(
        {.value_name = "P",
         .help = "pairs: one flow per pair, to its receiver; both: also one back from it",
         .range_text = ""}),
    ScenarioRow<ScenarioFieldId::CW_MIN>({.value_name = "N",
                                          .help = "initial contention window",
                                          .range_text = "1 to --cw-max"}),
    ScenarioRow<ScenarioFieldId::CW_MAX>({.value_name = "M",
                                          .help = "largest contention window, where doubling stops",
                                          .range_text = "--cw-min to 1023"}),
    ScenarioRow<ScenarioFieldId::RETRY_LIMIT>({.value_name = "N",
                                               .help = "retries before a packet is dropped"}),
    ScenarioRow<ScenarioFieldId::DATA_RATE>({.value_name = "R",
                                             .help = "rate of the DATA frames in Mbit/s, {range}"}),
    {.name = "topology",
     .kind = ValueKind::TEXT,
     .value_name = "FILE",
     .help = "the nodes, their positions and the flows from FILE in place of the line of pairs "
             "(lines 'node X Y' in metres and 'flow S D'; routes of fewest hops); not with "
             "{line options}",
     .get = GetTopology,
     .set = SetTopology,
     .study = StudyLists::TOPOLOGY,
     .apply = ApplyTopology,
     .describe = DescribeTopology,
     .case_text = TopologyCaseText,
     .listed_only_when_given = true},
    {.name = "plain-ticks",
     .kind = ValueKind::FLAG,
     .help = "diagnostic: run every tick through the full passes (same files, slower)",
     .get = Get<&RunConfig::plain_ticks>,
     .set = Set<&RunConfig::plain_ticks>},
    {.name = "rng",
     .kind = ValueKind::CHOICE,
     .value_name = "NAME",
     .choices = kStreamNames,
     .help = "ran1: one generator for the whole run; philox: every load point its own stream",
     .range_text = "",
     .get = Get<&RunConfig::rng>,
     .set = Set<&RunConfig::rng>},
    {.name = "jobs",
     .kind = ValueKind::NUMBER,
     .value_name = "N",
     .lo = 0,
     .hi = 1024,
     .help = "load points at once, {range}, 0 for one per core; above 1 only with --rng philox",
     .get = Get<&RunConfig::jobs>,
     .set = Set<&RunConfig::jobs>},
    {.name = "shard",
     .kind = ValueKind::TEXT,
     .value_name = "K/N",
     .lo = 1,
     .hi = 100000,
     .help = "run the K-th of N shares of the load points and write their point files under "
             "DIR (--rng philox and --seed only); K and N from 1 to 100000, K at most N",
     .apply = ApplyShard,
     .describe = DescribeShard},
    {.name = "merge",
     .kind = ValueKind::FLAG,
     .help = "write the result files from the point files under DIR (takes no other option "
             "than --out)",
     .get = Get<&RunConfig::merge>,
     .set = Set<&RunConfig::merge>,
     .merge_takes = true},
    {.name = "resume",
     .kind = ValueKind::FLAG,
     .help = "take the load points kept under DIR/points whose settings match and run only "
             "the others",
     .get = Get<&RunConfig::resume>,
     .set = Set<&RunConfig::resume>},
    {.name = "help", .kind = ValueKind::ACTION, .help = "print this text and exit"},
    {.name = "version", .kind = ValueKind::ACTION, .help = "print the version and exit"},
};

// Edits that turn `a` into `b`: insertions, deletions, substitutions and
// swaps of two neighbouring letters, each counting one (--trails is one swap
// from --trials).
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits that turn the first i letters of `a` into the first j letters
  // of `b`. Each cell needs only cells above it or to its left, so filling row by row works.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Against an empty prefix the only way is to delete or insert every letter, which costs the
  // length of the other prefix.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, substitution});
      // The last two letters of both prefixes are each other's reverse. For "trails" and "trials"
      // this holds at i = j = 4, where "ai" meets "ia": d[2][2] is 0, so the cell becomes 1 in
      // place of the 2 that two substitutions cost.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Parses a whole decimal number. It is read as signed, so that "-1" is
// reported as out of range rather than as not a number.
bool ParseNumber(const OptionRow& row, std::string_view text, int64_t& value, std::string& error) {
  const char* end = text.data() + text.size();
  int64_t parsed = 0;
  // An empty text is given the result of a failed parse directly, so it ends in the same message
  // as other text that is no number.
  const auto [ptr, ec] = text.empty() ? std::from_chars_result{end, std::errc::invalid_argument}
                                      : std::from_chars(text.data(), end, parsed);
  // from_chars takes a leading minus but no plus sign or blank, and stops at the first other
  // character: "12x" leaves ptr at the x. A number too large for int64_t is still consumed whole,
  // so it passes this test and is reported as out of range below.
  if (ec == std::errc::invalid_argument || ptr != end) {
    error = Flag(row) + ": " + QuoteForMessage(text) + " is not a whole number";
    return false;
  }
  // On overflow `parsed` keeps its 0, which may itself be a permitted value, so the error code has
  // to be tested along with the number.
  const bool in_range = ec != std::errc::result_out_of_range;
  // A list of allowed values replaces the tests of lo, hi and step.
  if (!row.allowed.empty()) {
    if (!in_range ||
        std::find(row.allowed.begin(), row.allowed.end(), parsed) == row.allowed.end()) {
      error = Flag(row) + ": " + EscapeForMessage(text) + " is not one of " + Alternatives(row);
      return false;
    }
  } else if (!in_range || parsed < row.lo || parsed > row.hi) {
    error = Flag(row) + ": " + EscapeForMessage(text) + " is out of range (" +
            std::to_string(row.lo) + " to " + std::to_string(row.hi) + ")";
    return false;
  } else if (parsed % row.step != 0) {
    error = Flag(row) + ": " + EscapeForMessage(text) + " is not a multiple of " +
            std::to_string(row.step);
    return false;
  }
  // Written only on success, so the caller's variable keeps its value after an error.
  value = parsed;
  return true;
}

bool ParseChoice(const OptionRow& row, std::string_view text, int64_t& value, std::string& error) {
  // The match is exact, including case. The position found is the stored value, and ValueText
  // turns it back into the name.
  for (size_t k = 0; k < row.choices.size(); ++k) {
    if (text == row.choices[k]) {
      value = static_cast<int64_t>(k);
      return true;
    }
  }
  error = Flag(row) + ": " + QuoteForMessage(text) + " is not " + Alternatives(row);
  return false;
}

}  // namespace

// The span views the static table, so it and the row pointers returned below stay valid while the
// program runs.
std::span<const OptionRow> OptionRows() { return kOptions; }

// Takes the name without its leading dashes and accepts no abbreviation; null means that no option
// has this name.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// A name within a third of its length in edits (at least one), the nearest
// first; failing that, the one option that begins with it (--rts).
const OptionRow* NearestOption(std::string_view name) {
  constexpr size_t kLongestMistake = 64;  // longer text is no mistyped option name
  // This also bounds the work, since EditDistance fills a table of the two lengths multiplied for
  // every option.
  if (name.size() > kLongestMistake) return nullptr;
  // Up to five letters allow one edit, six to eight allow two: "trails" has a limit of 2 and lies
  // 1 from "trials".
  const size_t limit = std::max<size_t>(1, name.size() / 3);
  const OptionRow* nearest = nullptr;
  // Starting one above the limit lets the strict comparison below accept distances up to the limit
  // and nothing farther.
  size_t best = limit + 1;
  for (const OptionRow& row : kOptions) {
    const size_t distance = EditDistance(name, row.name);
    if (distance < best) {
      best = distance;
      nearest = &row;
    }
  }
  // Every option begins with the empty text, so an empty name says nothing about which one was
  // meant.
  if (nearest != nullptr || name.empty()) return nearest;
  const OptionRow* starting = nullptr;
  for (const OptionRow& row : kOptions) {
    if (std::string_view(row.name).starts_with(name)) {
      // A second match makes the beginning ambiguous, and no suggestion is better than an
      // arbitrary one: "cw" fits both --cw-min and --cw-max.
      if (starting != nullptr) return nullptr;
      starting = &row;
    }
  }
  return starting;
}

std::string Flag(const OptionRow& row) { return std::string("--") + row.name; }

bool ParseValue(const OptionRow& row, std::string_view text, int64_t& value, std::string& error) {
  // Every kind but CHOICE is read as a number, including TEXT, whose apply functions pass single
  // numbers cut from their text.
  if (row.kind == ValueKind::CHOICE) return ParseChoice(row, text, value, error);
  return ParseNumber(row, text, value, error);
}

bool ParseList(const OptionRow& row, std::string_view text, size_t max_items, const char* noun,
               ListOrder order, std::vector<int64_t>& values, std::string& error) {
  std::vector<int64_t> parsed;
  std::string_view::size_type start = 0;
  for (;;) {
    const std::string_view::size_type comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // This catches an empty text as well as a leading, doubled or trailing comma: "1," leaves an
    // empty item after the comma.
    if (item.empty()) {
      error = Flag(row) + ": " + QuoteForMessage(text) + " has an empty " + noun;
      return false;
    }
    // Tested before the item is added, so a list of exactly max_items passes and the next item is
    // refused.
    if (parsed.size() == max_items) {
      error = Flag(row) + ": more than " + std::to_string(max_items) + " " + noun + "s";
      return false;
    }
    int64_t value = 0;
    if (!ParseValue(row, item, value, error)) return false;
    // Comparing with the last value is enough, because the values before it already increase: in
    // "3,5,5" the second 5 fails against the first.
    if (order == ListOrder::INCREASING && !parsed.empty() && value <= parsed.back()) {
      error = Flag(row) + ": " + EscapeForMessage(item) + " is not above " +
              ValueText(row, parsed.back()) + " (the " + noun + "s must be strictly increasing)";
      return false;
    }
    // Here the values may come in any order, so a duplicate can stand anywhere and the whole list
    // is searched.
    if (order == ListOrder::DISTINCT &&
        std::find(parsed.begin(), parsed.end(), value) != parsed.end()) {
      error = Flag(row) + ": " + EscapeForMessage(item) + " is given twice (the " + noun +
              "s of a list must differ)";
      return false;
    }
    parsed.push_back(value);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The caller's list is replaced only once every item has passed.
  values = parsed;
  return true;
}

std::string Alternatives(const OptionRow& row) {
  std::vector<std::string> names;
  for (const int32_t value : row.allowed) names.push_back(std::to_string(value));
  for (const char* choice : row.choices) names.push_back(choice);
  return JoinedWithOr(names);
}

std::string LineOptionsText() {
  std::vector<std::string> flags;
  for (const ScenarioField& f : kScenarioFields) {
    // Taken from the line_only marks of the field table, so a field marked there appears in this
    // text without a change here.
    if (f.line_only) flags.push_back(std::string("--") + f.option);
  }
  return JoinedWithOr(flags);
}

std::string RangeText(const OptionRow& row) {
  // A text given in the row wins over the derived one, even an empty text: the rows for flows and
  // --rng use "" to show no range, as their help already names the choices.
  if (row.range_text != nullptr) return row.range_text;
  if (!row.allowed.empty() || !row.choices.empty()) return Alternatives(row);
  // Text rows may carry lo and hi for checking their parts, but those describe no value of the
  // whole option.
  if (row.kind != ValueKind::NUMBER) return "";
  std::string text = std::to_string(row.lo) + " to " + std::to_string(row.hi);
  if (row.step != 1) text += ", a multiple of " + std::to_string(row.step);
  return text;
}

std::string CaseValueText(const OptionRow& row, const RunConfig& settings) {
  // This comes first because the number of a topology row is a hash, which would tell a reader
  // nothing.
  if (row.case_text != nullptr) return row.case_text(settings);
  return ValueText(row, row.get(settings));
}

std::string ValueText(const OptionRow& row, int64_t value) {
  // The value indexes the choices unchecked, so it must be a position found by ParseChoice or an
  // equally valid one from the configuration.
  if (row.kind == ValueKind::CHOICE) return row.choices[static_cast<size_t>(value)];
  return std::to_string(value);
}

}  // namespace quorlen
