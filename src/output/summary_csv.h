// Comma-separated tables of a payload pass for plotting and analysis:
// summary.csv with every quantity averaged over the trials, and points.csv
// with the raw node counters of every load point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/point_result.h"

namespace quorlen {

// One header row, then one row per (kind, entity, load): kind "flow" (flows
// 0 to 4), "all_flows" (the five added up), "link" (i -> i + 1 and
// i -> i - 1) and "node" (0 to 9). Every quantity has the columns _mean, _sd
// and _ci95_halfwidth; those that do not apply to a row's kind are empty, as
// are _sd and _ci95_halfwidth of a single trial. Rows of one series follow
// each other in load order, so a plotting tool can draw them as one line.
std::string FormatSummaryCsv(const std::vector<PointResult>& points, int32_t trials,
                             int32_t max_load);

// One header row, then one row per (trial, load, node) in the order of
// `points`, with the node's counters as they were counted over the window.
std::string FormatPointsCsv(const std::vector<PointResult>& points);

// The shortest text that reads back as the same double; NaN, Inf and -Inf
// for the values without digits, as pandas, R and gnuplot read them.
std::string FormatCsvNumber(double value);

}  // namespace quorlen
