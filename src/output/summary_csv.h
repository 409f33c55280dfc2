// Comma-separated tables of a payload pass for plotting and analysis:
// summary.csv with every quantity averaged over the trials, and points.csv
// with the raw node counters of every load point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/point_result.h"

namespace quorlen {

// What summary.csv reads of a point: the value of every quantity of every row
// it has a part in, some 2 kB against the 18 kB of a point's result. A pass
// keeps one per point until it ends, so a long sweep holds these only.
struct SummarySample {
  PointKey key;
  std::vector<double> values;  // row by row, each row's quantities in column order
};

SummarySample SampleForSummary(const PointResult& point);

// The throughput (Mbit/s) of flow `flow` in a sample, or of all flows added
// up for NUM_FLOW: the numbers of summary.csv's throughput_mbps_ columns.
double SampleThroughput(const SummarySample& sample, int32_t flow);

// One header row, then one row per (kind, entity, load): kind "flow" (flows
// 0 to 4), "all_flows" (the five added up), "link" (i -> i + 1 and
// i -> i - 1) and "node" (0 to 9). Every quantity has the columns _mean, _sd
// and _ci95_halfwidth; those that do not apply to a row's kind are empty, as
// are _sd and _ci95_halfwidth of a single trial. Rows of one series follow
// each other in load order, so a plotting tool can draw them as one line.
std::string FormatSummaryCsv(const std::vector<SummarySample>& samples, int32_t trials,
                             int32_t max_load);
std::string FormatSummaryCsv(const std::vector<PointResult>& points, int32_t trials,
                             int32_t max_load);

// One header row, then one row per (trial, load, node) in the order of
// `points`, with the node's counters as they were counted over the window.
// The header and the rows of one point come apart too, for a pass that
// writes the rows as its points arrive.
std::string FormatPointsCsv(const std::vector<PointResult>& points);
std::string PointsCsvHeader();
std::string FormatPointsCsvRows(const PointResult& point);

// The shortest text that reads back as the same double; NaN, Inf and -Inf
// for the values without digits, as pandas, R and gnuplot read them.
std::string FormatCsvNumber(double value);

}  // namespace quorlen
