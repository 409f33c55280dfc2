/*
 * Builds the results page of one payload as a single string, with its style sheet and figures
 * embedded. FormatReportHtml calls the Append helpers in page order, and each adds its finished
 * section to the same string: headline table if there is one, run data, figures, throughput table.
 * Text from the run is escaped where it enters the markup. SVG goes in as markup, with its ids
 * renamed per figure.
 */
#include "output/exports/report_html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

#include "model/scenario_fields.h"
#include "model/traffic.h"
#include "output/exports/network_picture.h"
#include "output/exports/headline.h"
#include "output/exports/trial_statistics.h"
#include "output/files/message_text.h"

namespace quorlen {

namespace {

// Goes into the page without EscapeHtml, since browsers do not decode entities inside a style
// element.
constexpr char kStyle[] =
    "body{font-family:sans-serif;max-width:60em;margin:2em auto;padding:0 1em;color:#222}"
    "table{border-collapse:collapse;margin:1em 0}"
    "th,td{border:1px solid #bbb;padding:0.2em 0.6em;text-align:left}"
    "td.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "figure{margin:1.5em 0}figure svg{max-width:100%;height:auto}"
    ".note{background:#fff4d6;padding:0.5em 1em}"
    "div.wide{overflow-x:auto}.legend{font-size:90%;color:#444}";

// NaN and infinities are spelled out because printf's spelling of them varies by platform. With 3
// digits, 12.34567 gives "12.346".
std::string FixedText(double value, int digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// The label gets HTML escaping only; the value may be any text of the run, so it passes through
// EscapeRunText. Callers hand over both unescaped, or entities would show up literally.
void AppendRow(std::string& out, std::string_view label, std::string_view value) {
  out += "<tr><th>";
  out += EscapeHtml(label);
  out += "</th><td>";
  out += EscapeRunText(value);
  out += "</td></tr>\n";
}

void AppendMetadata(std::string& out, const ReportInput& in) {
  const RunMetadata& m = in.metadata;
  out += "<h2>Run</h2>\n<table>\n";
  AppendRow(out, "program", m.program + " " + m.version);
  AppendRow(out, "source revision", m.source_revision.empty() ? "unknown" : m.source_revision);
  AppendRow(out, "seed", std::to_string(m.seed));
  AppendRow(out, "generator", m.generator);
  AppendRow(out, "started (UTC)", m.start_utc);
  // A run with further payloads goes on after this page is written.
  const std::string until = in.last_payload ? "" : " until this payload finished";
  AppendRow(out, in.last_payload ? "finished (UTC)" : "this payload finished (UTC)", m.end_utc);
  AppendRow(out, "wall time" + until + " (s)", FixedText(m.wall_seconds, 1));
  AppendRow(out, "CPU time" + until + " (s)", FixedText(m.cpu_seconds, 1));
  AppendRow(out, "host", m.host_name);
  AppendRow(out, "cores", std::to_string(m.cores));
  AppendRow(out, "payload directory", in.payload_dir);
  for (const RunOption& o : m.options) AppendRow(out, "--" + o.name, OptionText(o, m.options));
  out += "</table>\n";
}

void AppendFigures(std::string& out, const ReportInput& in) {
  out += "<h2>Figures</h2>\n";
  if (!in.figures_note.empty()) {
    out += "<p class=\"note\">" + EscapeHtml(in.figures_note) + "</p>\n";
  }
  for (size_t i = 0; i < in.figures.size(); ++i) {
    const ReportFigure& f = in.figures[i];
    if (f.svg.empty()) continue;
    out += "<figure>\n";
    // The prefix follows the position in the list, not the number of figures drawn: if the second
    // is empty, the third still gets "fig3-". Distinct prefixes matter because all figures share
    // the page's one id space, where equal ids would make a reference land in another figure.
    out += InlineSvg(f.svg, "fig" + std::to_string(i + 1) + "-");
    out += "\n<figcaption>" + EscapeHtml(f.caption) + "</figcaption>\n</figure>\n";
  }
}

// Mean, and the 95 % half-width when there are several trials.
std::string ThroughputCell(const TrialStatistics& s) {
  std::string cell = FixedText(s.mean, 3);
  if (s.n >= 2) cell += " \u00b1 " + FixedText(s.ci95_halfwidth, 3);
  return cell;
}

// `flow` the flow count: all flows added up.
void AppendThroughputCell(std::string& out, const std::vector<const SummarySample*>& trials,
                          int32_t flow) {
  std::vector<double> values;
  // Throughput is taken per trial first, so that the half-width reflects the spread between
  // trials.
  for (const SummarySample* p : trials) values.push_back(SampleThroughput(*p, flow));
  out += "<td class=\"num\">" + EscapeHtml(ThroughputCell(SummariseTrials(values))) + "</td>";
}

void AppendThroughputTable(std::string& out, const ReportInput& in) {
  out += "<h2>Throughput (Mbit/s";
  out += in.trials >= 2 ? ", mean \u00b1 95 % confidence half-width over " +
                              std::to_string(in.trials) + " trials)"
                        : ", one trial)";
  out += "</h2>\n<table>\n<tr><th>offered load per flow (Mbit/s)</th>";
  const int32_t flows = in.settings.FlowCount();
  const NetworkPicture network = PictureOf(in.settings);
  for (int32_t k = 0; k < flows; ++k) {
    out += "<th>flow " + EscapeHtml(FlowLabel(network, static_cast<size_t>(k))) + "</th>";
  }
  out += "<th>all flows</th></tr>\n";
  const std::vector<int32_t> loads = in.settings.LoadList();
  // by_load runs parallel to loads: entry l holds the samples of loads[l]. `in.points` is
  // dereferenced unchecked, so it must not be null.
  const auto by_load = GroupByLoad(*in.points, in.trials, loads);
  for (size_t l = 0; l < loads.size(); ++l) {
    const std::vector<const SummarySample*>& trials = by_load[l];
    // A load without samples gets no row.
    if (trials.empty()) continue;
    out += "<tr><td class=\"num\">" + std::to_string(loads[l]) + "</td>";
    // The bound is inclusive on purpose: the last turn, k == flows, fills the "all flows" column.
    // With 3 flows, k runs from 0 to 3 and gives four cells under four headings.
    for (int32_t k = 0; k <= flows; ++k) AppendThroughputCell(out, trials, k);
    out += "</tr>\n";
  }
  out += "</table>\n";
}

// substr shortens at the end of the text, so a prefix running past it compares unequal. `at` must
// not exceed the text's size, or substr throws.
bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string FigureCaption(const Figure& figure, int32_t trials) {
  const std::string caption = figure.caption;
  if (!figure.has_bars) return caption;
  if (trials < 2) return caption + " One trial: no confidence intervals.";
  return caption + " The bars are 95 % confidence intervals of the mean over the " +
         std::to_string(trials) +
         " trials (Student t); where a bar is shorter than its marker it is hidden behind it.";
}

std::string OptionText(const RunOption& option, const std::vector<RunOption>& options) {
  // The line's own options keep their defaults in a run of a topology file,
  // which places the nodes and names the flows instead.
  const auto given = [&](std::string_view name) {
    // An option listed with an empty (monostate) value does not count as given.
    return std::any_of(options.begin(), options.end(), [&](const RunOption& o) {
      return o.name == name && !std::holds_alternative<std::monostate>(o.value);
    });
  };
  const bool of_the_line = std::any_of(
      std::begin(kScenarioFields), std::end(kScenarioFields),
      [&](const ScenarioField& f) { return f.line_only && option.name == f.option; });
  if (of_the_line && given("topology")) return "(not used with --topology)";
  // std::visit needs an overload here for each type the value can hold. The text is returned
  // unescaped; AppendRow escapes it.
  struct ToText {
    std::string operator()(std::monostate) const { return "(not given)"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(bool v) const { return v ? "on" : "off"; }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(ToText{}, option.value);
}

// Both quote characters are covered, so the result also fits inside attribute values. Applying it
// twice changes the text: "<" becomes "&lt;", then "&amp;lt;".
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// HTML escaping comes last, so that it also covers whatever EscapeForMessage puts in.
std::string EscapeRunText(std::string_view text) { return EscapeHtml(EscapeForMessage(text)); }

// Drops what precedes the svg element, such as an XML declaration, then puts the prefix on ids and
// on references to them alike, so that they still match. With "fig2-", id="a" becomes id="fig2-a"
// and url(#a) becomes url(#fig2-a). Without an svg element the result is empty.
std::string InlineSvg(std::string_view svg, std::string_view id_prefix) {
  const size_t start = svg.find("<svg");
  if (start == std::string_view::npos) return "";
  svg.remove_prefix(start);
  std::string out;
  out.reserve(svg.size() + 4096);
  for (size_t i = 0; i < svg.size();) {
    size_t copy = 0;  // characters to copy before the prefix goes in
    // The space required before it keeps out attributes whose names merely end in "id", such as
    // data-id.
    if ((StartsWith(svg, i, "id=\"") || StartsWith(svg, i, "id='")) && i > 0 &&
        IsSpace(svg[i - 1])) {
      copy = 4;
    } else if (StartsWith(svg, i, "href=\"#") || StartsWith(svg, i, "href='#")) {
      copy = 7;
    } else if (StartsWith(svg, i, "url(#")) {
      copy = 5;
    }
    if (copy == 0) {
      // Up to the next character that can start one of the three: a figure
      // is tens of kilobytes, most of it coordinates.
      const size_t next = std::min(svg.find_first_of("ihu", i + 1), svg.size());
      out.append(svg.substr(i, next - i));
      i = next;
      continue;
    }
    out.append(svg.substr(i, copy));
    out.append(id_prefix);
    i += copy;
  }
  return out;
}

std::string FormatReportHtml(const ReportInput& in) {
  const std::string title = "quorlen results, payload " + std::to_string(in.payload) + " bytes";
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out +=
      "<title>" + EscapeHtml(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  out += "<h1>" + EscapeHtml(title) + "</h1>\n";
  if (!in.headline_csv.empty()) {
    // Splits the text into its header line, which keeps its newline, and the row, which loses it.
    // The header must end in a newline. Label and label heading stay empty, as a single payload's
    // page has no cases to tell apart.
    const size_t end = in.headline_csv.find('\n');
    std::string row = in.headline_csv.substr(end + 1);
    if (!row.empty() && row.back() == '\n') row.pop_back();
    out += FormatHeadlineTable(in.headline_csv.substr(0, end + 1), {{"", row}}, "");
  }
  AppendMetadata(out, in);
  AppendFigures(out, in);
  AppendThroughputTable(out, in);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace quorlen
