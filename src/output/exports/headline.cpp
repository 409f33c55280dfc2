/*
 * Condenses the samples of one sweep into a single headline record, writes that record as a CSV
 * row, and turns such rows back into an HTML table. Samples are first laid out by load and trial;
 * each quantity is then worked out per trial, and only afterwards averaged over the trials with
 * its interval. The CSV header and the row walk the same column table, so they agree in order,
 * while the HTML side finds cells by column name and works from the CSV text alone. A value that
 * is unknown is NaN in the record, an empty cell in the CSV and a dash in the table.
 */
#include "output/exports/headline.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "output/exports/report_html.h"

namespace quorlen {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The samples of one load by trial (null where a trial has none).
using TrialSamples = std::vector<const SummarySample*>;

// The result is indexed [load][trial], loads in the order of `loads`. A sample's trial number is
// used directly as an index, so it has to lie in 0 to trials - 1. If two samples share a load and
// a trial, the later one stays.
std::vector<TrialSamples> ByLoadAndTrial(const std::vector<SummarySample>& samples,
                                         const SweepSettings& s, const std::vector<int32_t>& loads) {
  const auto by_load = GroupByLoad(samples, s.trials, loads);
  std::vector<TrialSamples> out(loads.size(), TrialSamples(static_cast<size_t>(s.trials)));
  for (size_t l = 0; l < loads.size(); ++l) {
    for (const SummarySample* p : by_load[l]) out[l][static_cast<size_t>(p->key.trial)] = p;
  }
  return out;
}

// The finite values only: a trial without a value of its own (no packet
// delivered, say) does not make the others unknown.
TrialStatistics Summarise(const std::vector<double>& values) {
  std::vector<double> finite;
  for (double v : values) {
    if (std::isfinite(v)) finite.push_back(v);
  }
  // With nothing finite to summarise, the three statistics become NaN, which Number later writes
  // as an empty cell instead of a misleading 0.
  if (finite.empty()) {
    TrialStatistics none;
    none.mean = none.sd = none.ci95_halfwidth = kNaN;
    return none;
  }
  return SummariseTrials(finite);
}

// Mean over the trials of `value` at one load.
template <class F>
double MeanAtLoad(const TrialSamples& trials, F value) {
  // Trials without a sample count neither in the sum nor in the divisor, so the mean is over those
  // present; NaN if there are none.
  double sum = 0.0;
  int32_t n = 0;
  for (const SummarySample* p : trials) {
    if (p == nullptr) continue;
    sum += value(*p);
    ++n;
  }
  return n == 0 ? kNaN : sum / n;
}

// The first load whose throughput, all flows together, is 5 % short of what
// they were offered there.
int32_t FindKnee(const std::vector<TrialSamples>& by_load, const std::vector<int32_t>& loads,
                 int32_t flows) {
  // Passing `flows`, one past the last flow number, asks for all flows together.
  for (size_t l = 0; l < loads.size(); ++l) {
    const double offered =
        MeanAtLoad(by_load[l], [&](const SummarySample& p) { return SampleOffered(p, flows); });
    const double carried =
        MeanAtLoad(by_load[l], [&](const SummarySample& p) { return SampleThroughput(p, flows); });
    // A load without samples gives NaN on both sides; the comparison is then false and the search
    // goes on. The result of -1 for no knee ends up as an empty cell.
    if (carried < KNEE_THROUGHPUT_SHARE * offered) return loads[l];
  }
  return -1;
}

// The highest load above 0 and at most half of `limit`.
int32_t HalfLoadIndex(const std::vector<int32_t>& loads, int32_t limit) {
  int32_t index = -1;
  for (size_t l = 0; l < loads.size(); ++l) {
    // Doubling the load avoids rounding half of an odd limit: with limit 5, load 2 passes (4 <= 5)
    // and load 3 does not (6). The last match wins, so it is the highest only if the loads ascend.
    if (loads[l] > 0 && 2 * loads[l] <= limit) index = static_cast<int32_t>(l);
  }
  return index;
}

// The mean delay of the packets a trial delivered at one load: the flows'
// mean delays weighted by their throughput.
double DeliveredDelay(const SummarySample& p, int32_t flows) {
  // Weighting matters when flows differ: 3 Mbit/s at 100 us and 1 Mbit/s at 500 us give (300 +
  // 500) / 4 = 200 us, not the plain mean of 300. A flow that carried nothing or has no finite
  // delay is left out of both sums.
  double weighted = 0.0;
  double carried = 0.0;
  for (int32_t k = 0; k < flows; ++k) {
    const double thr = SampleThroughput(p, k);
    const double delay = SampleDelay(p, k);
    if (thr <= 0.0 || !std::isfinite(delay)) continue;
    weighted += thr * delay;
    carried += thr;
  }
  return carried > 0.0 ? weighted / carried : kNaN;
}

// Square of the sum over n times the sum of squares: {2, 2} gives 16 / (2 * 8) = 1, {4, 0} gives
// 16 / (2 * 16) = 0.5. If no flow carried anything the index is NaN, and Summarise drops that
// trial.
double JainIndex(const std::vector<double>& x) {
  double sum = 0.0;
  double squares = 0.0;
  for (double v : x) {
    sum += v;
    squares += v * v;
  }
  return squares > 0.0 ? sum * sum / (static_cast<double>(x.size()) * squares) : kNaN;
}

// A headline.csv column: its name and its cell.
struct Column {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
  // must be in the Headline.
  std::string (*cell)(const Headline& h);
};

std::string Whole(int64_t v) { return std::to_string(v); }
// Negative stands for "no such load, flow or node" here, as with the -1 of FindKnee.
std::string WholeOrEmpty(int32_t v) { return v < 0 ? "" : std::to_string(v); }
std::string Number(double v) { return std::isnan(v) ? "" : FormatCsvNumber(v); }
// One trial has no spread to estimate, so its half-width is left empty rather than shown as 0.
std::string Half(const TrialStatistics& s) { return s.n >= 2 ? Number(s.ci95_halfwidth) : ""; }

// The order here is the column order of the file. The names are also looked up by HeadlineCells,
// partly as a stem to which WithInterval adds "_mean" and "_ci95_halfwidth", so renaming a column
// here alone would turn its table cell into a blank or a dash. The trials column counts the trials
// that have every top load, which can be fewer than the settings ask for.
const Column kColumns[] = {
    {"payload_bytes", [](const Headline& h) { return Whole(h.payload); }},
    {"trials", [](const Headline& h) { return Whole(h.saturation_mbps.n); }},
    {"loads", [](const Headline& h) { return Whole(h.loads); }},
    {"top_loads", [](const Headline& h) { return Whole(static_cast<int64_t>(h.top_loads.size())); }},
    {"top_load_min_mbps",
     [](const Headline& h) { return h.top_loads.empty() ? "" : Whole(h.top_loads.front()); }},
    {"top_load_max_mbps",
     [](const Headline& h) { return h.top_loads.empty() ? "" : Whole(h.top_loads.back()); }},
    {"saturation_throughput_mbps_mean",
     [](const Headline& h) { return Number(h.saturation_mbps.mean); }},
    {"saturation_throughput_mbps_ci95_halfwidth",
     [](const Headline& h) { return Half(h.saturation_mbps); }},
    {"knee_load_mbps", [](const Headline& h) { return WholeOrEmpty(h.knee_mbps); }},
    {"delay_load_mbps", [](const Headline& h) { return WholeOrEmpty(h.delay_load_mbps); }},
    {"delay_us_mean", [](const Headline& h) { return Number(h.delay_us.mean); }},
    {"delay_us_ci95_halfwidth", [](const Headline& h) { return Half(h.delay_us); }},
    {"jain_index_mean", [](const Headline& h) { return Number(h.jain_index.mean); }},
    {"jain_index_ci95_halfwidth", [](const Headline& h) { return Half(h.jain_index); }},
    {"smallest_flow", [](const Headline& h) { return WholeOrEmpty(h.smallest_flow); }},
    {"smallest_flow_src", [](const Headline& h) { return WholeOrEmpty(h.smallest_src); }},
    {"smallest_flow_dst", [](const Headline& h) { return WholeOrEmpty(h.smallest_dst); }},
    {"smallest_flow_share_mean", [](const Headline& h) { return Number(h.smallest_share.mean); }},
    {"smallest_flow_share_ci95_halfwidth", [](const Headline& h) { return Half(h.smallest_share); }},
};

// Splits at every comma without regard to quotes, so no cell may contain one. Empty cells are
// kept: "a,,b" gives three cells, and an empty line gives one.
std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    cells.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return cells;
    start = comma + 1;
  }
}

// The cells of a row by column name.
class RowCells {
 public:
  // The row is cut at its first line end, so its last cell does not carry it. If a name occurs
  // twice in the header, the later column is the one found.
  RowCells(const std::vector<std::string>& names, const std::string& row)
      : cells_(SplitCells(row.substr(0, row.find('\n')))) {
    for (size_t k = 0; k < names.size(); ++k) index_[names[k]] = k;
  }
  // An unknown name and a row that is too short both read as an empty cell, so callers have one
  // case to handle.
  std::string Text(const std::string& name) const {
    const auto at = index_.find(name);
    return at == index_.end() || at->second >= cells_.size() ? "" : cells_[at->second];
  }
  double Value(const std::string& name) const {
    const std::string t = Text(name);
    return t.empty() ? kNaN : std::strtod(t.c_str(), nullptr);
  }

 private:
  std::vector<std::string> cells_;
  std::map<std::string, size_t> index_;
};

std::string Fixed(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// "12.34 ± 0.56", scaled by `scale`; "–" where there is no value. A
// half-width that `digits` would show as 0 gets up to three more digits,
// so that a narrow interval does not read as none ("4.47 ± 0.02", not
// "4.5 ± 0.0").
std::string WithInterval(const RowCells& r, const std::string& stem, double scale, int digits) {
  const double mean = r.Value(stem + "_mean");
  if (std::isnan(mean)) return "\u2013";
  const double half = r.Value(stem + "_ci95_halfwidth");
  if (std::isnan(half)) return Fixed(mean * scale, digits);
  constexpr int kMoreDigits = 3;
  const auto shows_digit = [&](int d) {
    return Fixed(half * scale, d).find_first_of("123456789") != std::string::npos;
  };
  // `digits` grows in the loop, so the starting value is kept for the bound. With 2 digits and a
  // half-width of 0.0004, the texts 0.00 and 0.000 show nothing and 0.0004 ends the search at 4
  // digits, which the mean then gets too. A half-width of exactly 0 adds none.
  const int least = digits;
  while (half > 0.0 && digits < least + kMoreDigits && !shows_digit(digits)) ++digits;
  return Fixed(mean * scale, digits) + " \u00b1 " + Fixed(half * scale, digits);
}

// Takes plain text, not markup: an entity such as an escaped dash would be escaped again, hence
// the Unicode characters in the callers.
std::string Cell(const std::string& text) { return "<td class=\"num\">" + EscapeHtml(text) + "</td>"; }

// The cells must follow the order of the headings in FormatHeadlineTable. Scales convert units on
// the way: 1e-3 from us to ms, 100 from a share to per cent.
std::string HeadlineCells(const RowCells& r) {
  std::string out;
  out += Cell(r.Text("payload_bytes"));
  const std::string low = r.Text("top_load_min_mbps");
  const std::string high = r.Text("top_load_max_mbps");
  out += Cell(WithInterval(r, "saturation_throughput_mbps", 1.0, 2));
  out += Cell(low == high ? low : low + "\u2013" + high);
  const std::string knee = r.Text("knee_load_mbps");
  out += Cell(knee.empty() ? "none up to " + r.Text("top_load_max_mbps") : knee);
  const std::string at = r.Text("delay_load_mbps");
  out += Cell(at.empty() ? "\u2013" : WithInterval(r, "delay_us", 1e-3, 3) + " at " + at);
  out += Cell(WithInterval(r, "jain_index", 1.0, 3));
  const std::string src = r.Text("smallest_flow_src");
  out += Cell(src.empty() ? "\u2013"
                          : src + " \u2192 " + r.Text("smallest_flow_dst") + ": " +
                                WithInterval(r, "smallest_flow_share", 100.0, 1) + " %");
  return out;
}

}  // namespace

// Needs at least one load, in ascending order, since the top loads are taken from the end of the
// list and its last entry serves as the highest load. The samples must all be of one payload, as
// only the first one's is recorded.
Headline SummariseHeadline(const std::vector<SummarySample>& samples,
                           const SweepSettings& settings) {
  Headline h;
  // Starts all statistics as unknown; the share and the delay stay so if no trial is complete or
  // no load qualifies below.
  h.saturation_mbps = h.delay_us = h.jain_index = h.smallest_share = Summarise({});
  h.payload = samples.empty() ? 0 : samples.front().key.payload;
  const std::vector<int32_t> loads = settings.LoadList();
  const int32_t flows = settings.FlowCount();
  h.loads = static_cast<int32_t>(loads.size());
  // A quarter rounded up: 4 loads give 1, 5 give 2, 10 give 3.
  const size_t top = std::max<size_t>(1, (loads.size() + 3) / 4);
  h.top_loads.assign(loads.end() - static_cast<std::ptrdiff_t>(top), loads.end());
  const std::vector<TrialSamples> by_load = ByLoadAndTrial(samples, settings, loads);

  // Per trial with every top load: each flow's throughput averaged over them.
  std::vector<std::vector<double>> per_flow;
  std::vector<double> totals;
  for (int32_t t = 0; t < settings.trials; ++t) {
    std::vector<double> x(static_cast<size_t>(flows), 0.0);
    double total = 0.0;
    bool complete = true;
    for (size_t l = loads.size() - top; l < loads.size(); ++l) {
      const SummarySample* p = by_load[l][static_cast<size_t>(t)];
      // A trial lacking one top load is dropped whole, because an average over fewer loads would
      // not compare with the other trials'.
      if (p == nullptr) {
        complete = false;
        break;
      }
      for (int32_t k = 0; k < flows; ++k) x[static_cast<size_t>(k)] += SampleThroughput(*p, k);
      total += SampleThroughput(*p, flows);
    }
    if (!complete) continue;
    for (double& v : x) v /= static_cast<double>(top);
    per_flow.push_back(x);
    totals.push_back(total / static_cast<double>(top));
  }
  h.saturation_mbps = Summarise(totals);
  // Set by hand so that it counts every complete trial, and is 0 when there are none.
  h.saturation_mbps.n = static_cast<int32_t>(totals.size());

  std::vector<double> jain;
  // The index is of throughputs already averaged over the top loads: two flows carrying {4, 0} at
  // one load and {0, 4} at the next average to {2, 2} and score 1, although each load alone would
  // score 0.5.
  for (const std::vector<double>& x : per_flow) jain.push_back(JainIndex(x));
  h.jain_index = Summarise(jain);

  if (!per_flow.empty()) {
    // One flow is chosen for all trials, by its sum over them, so that the shares describe the
    // same flow. Trials {1, 3} and {3, 2} give sums 4 and 5, hence flow 0, with shares 0.25 and
    // 0.6. On a tie the lower flow number stays.
    double least = std::numeric_limits<double>::infinity();
    for (int32_t k = 0; k < flows; ++k) {
      double sum = 0.0;
      for (const std::vector<double>& x : per_flow) sum += x[static_cast<size_t>(k)];
      if (sum < least) {
        least = sum;
        h.smallest_flow = k;
      }
    }
    h.smallest_src = settings.FlowSource(h.smallest_flow);
    h.smallest_dst = settings.FlowDestination(h.smallest_flow);
    std::vector<double> shares;
    for (const std::vector<double>& x : per_flow) {
      double sum = 0.0;
      for (double v : x) sum += v;
      shares.push_back(sum > 0.0 ? x[static_cast<size_t>(h.smallest_flow)] / sum : kNaN);
    }
    h.smallest_share = Summarise(shares);
  }

  h.knee_mbps = FindKnee(by_load, loads, flows);
  // With loads 5, 10, 15, 20 and a knee at 20 this picks 10; without a knee the highest load takes
  // the knee's place.
  const int32_t half = HalfLoadIndex(loads, h.knee_mbps >= 0 ? h.knee_mbps : loads.back());
  if (half >= 0) {
    h.delay_load_mbps = loads[static_cast<size_t>(half)];
    std::vector<double> delays;
    // Every trial with a sample at this load counts, even one dropped above for a missing top
    // load, so the delay may rest on more trials than the trials column says.
    for (const SummarySample* p : by_load[static_cast<size_t>(half)]) {
      if (p != nullptr) delays.push_back(DeliveredDelay(*p, flows));
    }
    h.delay_us = Summarise(delays);
  }
  return h;
}

std::string HeadlineCsvHeader(const SweepSettings& settings) {
  // No comma is added between the settings and the first column, so the settings part has to end
  // with its own; the same holds for the row.
  std::string header = SummarySettingsHeader(settings);
  for (size_t k = 0; k < std::size(kColumns); ++k) {
    if (k > 0) header += ',';
    header += kColumns[k].name;
  }
  return header + '\n';
}

std::string FormatHeadlineCsvRow(const Headline& headline, const SummaryRun& run) {
  std::string row = SummarySettingCells(run);
  for (size_t k = 0; k < std::size(kColumns); ++k) {
    if (k > 0) row += ',';
    row += kColumns[k].cell(headline);
  }
  return row + '\n';
}

std::string FormatHeadlineTable(const std::string& csv_header,
                                const std::vector<HeadlineTableRow>& rows,
                                const std::string& label_heading) {
  std::string header = csv_header;
  // Left in place, the line end would become part of the last column's name, and the interval of
  // the smallest flow's share would no longer be found.
  if (!header.empty() && header.back() == '\n') header.pop_back();
  const std::vector<std::string> names = SplitCells(header);
  std::string out = "<h2>Headline results</h2>\n<div class=\"wide\"><table>\n<tr>";
  if (!label_heading.empty()) out += "<th>" + EscapeHtml(label_heading) + "</th>";
  out +=
      "<th>payload (bytes)</th><th>saturation throughput, all flows (Mbit/s)</th>"
      "<th>top loads (Mbit/s per flow)</th><th>knee (Mbit/s per flow)</th>"
      "<th>mean delay (ms) at load (Mbit/s per flow)</th><th>Jain's fairness index</th>"
      "<th>smallest flow: its share of the throughput</th></tr>\n";
  for (const HeadlineTableRow& row : rows) {
    const RowCells cells(names, row.csv_row);
    out += "<tr>";
    if (!label_heading.empty()) out += "<td>" + EscapeHtml(row.label) + "</td>";
    out += HeadlineCells(cells) + "</tr>\n";
  }
  // This text repeats rules fixed in the code above: the top quarter, the 5 % of the knee and the
  // half load for the delay. A change to one of them has to be made here as well.
  out +=
      "</table></div>\n<p class=\"legend\">Each value is taken per trial and given as the mean "
      "\u00b1 the half-width of its 95 % confidence interval over the trials (Student t; none "
      "with one trial). Saturation: the throughput of all flows averaged over the top loads, the "
      "highest quarter of the loads run (at least one). Knee: the first load at which all flows "
      "together carry 5 % less than they were offered. Mean delay: of the packets delivered, at "
      "the highest load up to half the knee (half the highest load when there is no knee). "
      "Jain's index (1 when all flows carry the same, 1/n when one carries all) and the "
      "smallest flow's share are of the flows' throughputs averaged over the top loads.</p>\n";
  return out;
}

}  // namespace quorlen
