// Comma-separated tables of a payload pass for plotting and analysis:
// summary.csv with every quantity averaged over the trials, and points.csv
// with the raw node counters of every load point.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/scenario_fields.h"
#include "model/sweep_settings.h"
#include "output/points/point_result.h"

namespace quorlen {

// The scenario's settings columns of summary.csv, points.csv and study.csv,
// in the order the first of these files had: a permutation of the field
// table, the line's fields left out of a topology's rows.
inline constexpr ScenarioFieldId kSummaryFieldOrder[] = {
    ScenarioFieldId::PAIRS,
    ScenarioFieldId::PAIR_DISTANCE,
    ScenarioFieldId::PARTNER_DISTANCE,
    ScenarioFieldId::RANGE,
    ScenarioFieldId::INTERFERENCE_RANGE,
    ScenarioFieldId::FLOWS,
    ScenarioFieldId::CW_MIN,
    ScenarioFieldId::CW_MAX,
    ScenarioFieldId::RETRY_LIMIT,
    ScenarioFieldId::DATA_RATE,
    ScenarioFieldId::RTS_THRESHOLD,
};
static_assert(IsFieldPermutation(kSummaryFieldOrder));

// A field's cell in a row of `settings`.
inline std::string FieldCell(ScenarioFieldId id, const SweepSettings& settings) {
  return FieldValueText(Field(id), Field(id).get(settings));
}

// The kinds of row of summary.csv, a line's and a topology's, and the name
// each has in the kind column.
enum class SummaryRowKind { kFlow, kAllFlows, kLink, kNode };
const char* SummaryRowKindName(SummaryRowKind kind);

// The run a summary belongs to: its settings, and its stream and seed as
// run.json names them.
struct SummaryRun {
  SweepSettings settings;
  std::string rng;   // "ran1" or "philox"
  int64_t seed = 0;  // the seed the run used
};

// What summary.csv reads of a point: the value of every quantity of every row
// it has a part in, a small part of a point's result. A pass keeps one per
// point until it ends, so a long sweep holds these only.
struct SummarySample {
  PointKey key;
  std::vector<double> values;  // row by row, each row's quantities in column order
  size_t flow_stride = 0;      // values of each flow row, which come first
  // A topology's links at this point, whose rows follow the fixed ones.
  std::vector<std::pair<int32_t, int32_t>> links;
};

SummarySample SampleForSummary(const PointResult& point, const SweepSettings& settings);

// The throughput (Mbit/s) of flow `flow` in a sample, or of all flows added
// up for flow = FlowCount(): the numbers of summary.csv's throughput_mbps_
// columns.
double SampleThroughput(const SummarySample& sample, int32_t flow);
// The same for the offered load (Mbit/s), and the mean delay (µs) of a flow.
double SampleOffered(const SummarySample& sample, int32_t flow);
double SampleDelay(const SummarySample& sample, int32_t flow);

// The settings columns that lead every row (of a line's or a topology's
// run), each with its comma: their names, and their cells for a run. Other
// tables of a run start with them too, so that they join as summary.csv does.
std::string SummarySettingsHeader(const SweepSettings& settings);
std::string SummarySettingCells(const SummaryRun& run);

// One header row, then one row per (kind, entity, load): kind "flow" (flows
// 0 to n - 1, each from its source node to its destination), "all_flows"
// (the flows added up), "link" (i -> i + 1 and i -> i - 1 between the 2F
// nodes) and "node" (0 to 2F - 1). The settings columns lead every row, so
// that the summaries of several runs can be concatenated and still say which
// row is which. Every quantity has the columns _mean, _sd and
// _ci95_halfwidth; those that do not apply to a row's kind are empty, as are
// _sd and _ci95_halfwidth of a single trial. Rows of one series follow each
// other in load order, so a plotting tool can draw them as one line.
std::string FormatSummaryCsv(const std::vector<SummarySample>& samples, const SummaryRun& run);
std::string FormatSummaryCsv(const std::vector<PointResult>& points, const SummaryRun& run);

// One header row, then one row per (trial, load, node) in the order of
// `points`, with the counters of the nodes 0 to node_count - 1 as they were
// counted over the window. The header and the rows of one point come apart
// too, for a pass that writes the rows as its points arrive.
std::string FormatPointsCsv(const std::vector<PointResult>& points, int32_t node_count);
std::string PointsCsvHeader();
std::string FormatPointsCsvRows(const PointResult& point, int32_t node_count);

struct TrialStatistics;
// ",mean,sd,ci95_halfwidth" of one quantity; the spread of a single trial
// left empty.
void AppendTrialStatisticsCells(std::string& out, const TrialStatistics& s);

// The shortest text that reads back as the same double; NaN, Inf and -Inf
// for the values without digits, as pandas, R and gnuplot read them.
std::string FormatCsvNumber(double value);

}  // namespace quorlen
