// The answer of a payload pass in a few numbers: how much the flows carry at
// saturation, where the offered load stops getting through, the delay below
// that, and how fairly the flows share the medium. The report opens with
// them and headline.csv keeps them for scripts, one row per payload pass; a
// study joins the rows of its cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/sweep_settings.h"
#include "output/exports/summary_csv.h"
#include "output/exports/trial_statistics.h"

namespace quorlen {

// The share of the offered load below which the throughput has fallen at the
// knee: 5 % short of it.
constexpr double KNEE_THROUGHPUT_SHARE = 0.95;

constexpr const char* kHeadlineFileName = "headline.csv";  // in the derived files' lists too

struct Headline {
  int32_t payload = 0;
  int32_t loads = 0;                // loads of the sweep
  std::vector<int32_t> top_loads;   // Mbit/s per flow: the highest quarter, at least one
  TrialStatistics saturation_mbps;  // all flows' throughput averaged over the top loads
  int32_t knee_mbps = -1;           // the first load 5 % short of its offered load; -1: none
  int32_t delay_load_mbps = -1;     // the load of delay_us; -1: none
  TrialStatistics delay_us;         // mean delay of the packets delivered at that load
  TrialStatistics jain_index;       // of the flows' throughputs averaged over the top loads
  int32_t smallest_flow = -1;       // the flow that carries least there
  int32_t smallest_src = -1;
  int32_t smallest_dst = -1;
  TrialStatistics smallest_share;  // its share of all flows' throughput
};

// The headline of the points of one payload pass. Every value is taken per
// trial and then summarised over the trials, so each has its 95 % interval.
Headline SummariseHeadline(const std::vector<SummarySample>& samples,
                           const SweepSettings& settings);

// headline.csv: a header line and one row per payload pass, led by the
// settings columns of summary.csv.
std::string HeadlineCsvHeader(const SweepSettings& settings);
std::string FormatHeadlineCsvRow(const Headline& headline, const SummaryRun& run);

// A row of the page's headline table: its label (a case, or empty) and its
// cells as headline.csv has them, read by the header's names.
struct HeadlineTableRow {
  std::string label;
  std::string csv_row;
};

// The headline table of a page, from headline.csv rows under `csv_header`;
// with `label_heading` a first column holds each row's label. Ends with a
// paragraph that says what the columns are.
std::string FormatHeadlineTable(const std::string& csv_header,
                                const std::vector<HeadlineTableRow>& rows,
                                const std::string& label_heading);

}  // namespace quorlen
