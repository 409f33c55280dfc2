/*
 * Formats the files at the root of a study as strings and reads back what a resumed study needs
 * from its run.json; opening and writing files is left to the caller. JoinSummaries merges the
 * summaries of the cases, FormatStudyRunJson records the study and FormatStudyReport builds its
 * page from the settings, the case table and the figures. ReadStudyTimes relies on the keys and
 * types that FormatStudyRunJson writes (cases, seed, start_utc, wall_seconds), so the two have to
 * change together.
 */
#include "output/exports/study_outputs.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "output/exports/study_figures.h"

namespace quorlen {

namespace {

// The newline is part of the result. In a text without one, npos + 1 wraps to 0 and the result is
// empty.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

nlohmann::ordered_json OptionValue(const RunOption& o) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        // Has to be decided at compile time: std::monostate has no conversion to JSON, so the
        // other branch must not be instantiated for it.
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else {
          return v;
        }
      },
      o.value);
}

nlohmann::ordered_json OptionObject(const std::vector<RunOption>& options) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const RunOption& o : options) object[o.name] = OptionValue(o);
  return object;
}

// A string comes without the quotes that dump() would add; other values read as in JSON, such as
// 3, true or null.
std::string ValueText(const RunOption& o) {
  const nlohmann::ordered_json v = OptionValue(o);
  return v.is_string() ? v.get<std::string>() : v.dump();
}

void AppendRow(std::string& out, const std::string& label, const std::string& value) {
  out += "<tr><th>" + EscapeHtml(label) + "</th><td>" + EscapeHtml(value) + "</td></tr>\n";
}

void AppendCaseTable(std::string& out, const StudyOutput& study) {
  out += "<h2>Cases</h2>\n<div class=\"wide\"><table>\n<tr><th>case</th><th>directory</th>";
  if (!study.cases.empty()) {
    // The column heads come from the first case alone, so every case must list the same options in
    // the same order for its cells to stand under the right head.
    for (const RunOption& o : study.cases.front().varying)
      out += "<th>--" + EscapeHtml(o.name) + "</th>";
  }
  out += "<th>pages</th></tr>\n";
  for (const StudyCaseEntry& c : study.cases) {
    out += "<tr><td>" + EscapeHtml(CaseLabel(c.name)) + "</td><td>" + EscapeHtml(c.name) + "</td>";
    for (const RunOption& o : c.varying) {
      const std::string value = ValueText(o);
      const std::string label = SettingLabel(o.name, value);
      // The label is added only when it says more than name and value: pairs 3 has the label
      // "pairs 3" and shows "3", while rts-threshold 0 shows "0 (RTS/CTS on)".
      const std::string said = label == o.name + " " + value ? value : value + " (" + label + ")";
      out += "<td class=\"num\">" + EscapeHtml(said) + "</td>";
    }
    out += "<td>";
    for (const std::string& page : c.pages) {
      // The path can be long: the link says which payload it is.
      const std::string payload_dir = page.substr(0, page.rfind('/'));
      // The name of the directory that holds the page: "a/1000/report.html" is first cut to
      // "a/1000", then to "1000".
      const std::string payload = payload_dir.substr(payload_dir.rfind('/') + 1);
      out += "<a href=\"" + EscapeHtml(page) + "\" title=\"" + EscapeHtml(page) +
             "\">report, payload " + EscapeHtml(payload) + " B</a><br>";
    }
    if (c.status != 0) out += "failed (status " + std::to_string(c.status) + ")";
    out += "</td></tr>\n";
  }
  out += "</table></div>\n";
}

constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:2em;max-width:75em}"
    "table{border-collapse:collapse;margin:1em 0}"
    "th,td{border:1px solid #bbb;padding:0.25em 0.6em;text-align:left;vertical-align:top}"
    "td.num{text-align:right;white-space:nowrap}a{overflow-wrap:anywhere}figure{margin:1.5em 0}figure svg{max-width:100%;height:auto}"
    ".note{color:#a40}div.wide{overflow-x:auto}.legend{font-size:90%;color:#444;max-width:60em}";

}  // namespace

bool JoinSummaries(const std::vector<std::string>& summaries, std::string* joined,
                   size_t* mismatch) {
  joined->clear();
  // No summaries count as success, with an empty text that has no header either.
  if (summaries.empty()) return true;
  const std::string header = FirstLine(summaries.front());
  *joined = header;
  for (size_t k = 0; k < summaries.size(); ++k) {
    // On a mismatch *joined already holds the header and the rows of the summaries before it, so
    // the caller must not use it. *mismatch is set only in this case.
    if (FirstLine(summaries[k]) != header) {
      *mismatch = k;
      return false;
    }
    *joined += summaries[k].substr(header.size());
  }
  return true;
}

std::string FormatStudyRunJson(const StudyOutput& study) {
  const RunMetadata& m = study.metadata;
  nlohmann::ordered_json j;
  j["program"] = m.program;
  j["version"] = m.version;
  j["source_revision"] = m.source_revision.empty() ? nlohmann::ordered_json(nullptr)
                                                   : nlohmann::ordered_json(m.source_revision);
  j["options"] = OptionObject(m.options);
  j["seed"] = m.seed;
  j["generator"] = m.generator;
  j["start_utc"] = m.start_utc;
  j["end_utc"] =
      m.end_utc.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(m.end_utc);
  j["wall_seconds"] = m.wall_seconds;
  j["complete"] = study.complete;
  j["host"] = m.host_name;
  nlohmann::ordered_json cases = nlohmann::ordered_json::array();
  for (const StudyCaseEntry& c : study.cases) {
    nlohmann::ordered_json entry;
    entry["name"] = c.name;
    entry["directory"] = c.name;
    entry["varying"] = OptionObject(c.varying);
    entry["settings"] = OptionObject(c.settings);
    entry["reports"] = c.pages;
    // Null until the study is complete, because a status of 0 written earlier would read as a case
    // that succeeded.
    entry["status"] = study.complete ? nlohmann::ordered_json(c.status) : nullptr;
    cases.push_back(entry);
  }
  j["cases"] = cases;
  return j.dump(2) + "\n";
}

// The outputs are assigned only after every check has passed, so on false the caller's values are
// unchanged.
bool ReadStudyTimes(const std::string& text, int64_t seed, std::string* start_utc,
                    double* wall_seconds) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next test.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("cases")) return false;
  const auto seed_of = j.find("seed");
  const auto start = j.find("start_utc");
  const auto wall = j.find("wall_seconds");
  // The order of the tests matters: each key is looked for, then its type checked, before its
  // value is read. A run.json of another seed or with a negative time is refused.
  if (seed_of == j.end() || !seed_of->is_number_integer() || seed_of->get<int64_t>() != seed ||
      start == j.end() || !start->is_string() || wall == j.end() || !wall->is_number() ||
      !(wall->get<double>() >= 0.0)) {
    return false;
  }
  *start_utc = start->get<std::string>();
  *wall_seconds = wall->get<double>();
  return true;
}

std::string FormatStudyReport(const StudyOutput& study) {
  const std::string title = "quorlen study: " + std::to_string(study.cases.size()) + " cases";
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      EscapeHtml(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  out += "<h1>" + EscapeHtml(title) + "</h1>\n";
  if (!study.headline_rows.empty()) {
    out += FormatHeadlineTable(study.headline_header, study.headline_rows, "case");
  }
  out += "<h2>Settings</h2>\n<table>\n";
  for (const RunOption& o : study.metadata.options) {
    out += "<tr><th>--" + EscapeHtml(o.name) + "</th><td>" + EscapeRunText(OptionText(o, study.metadata.options)) +
           "</td></tr>\n";
  }
  AppendRow(out, "seed used", std::to_string(study.metadata.seed));
  AppendRow(out, "started (UTC)", study.metadata.start_utc);
  AppendRow(out, "finished (UTC)", study.metadata.end_utc);
  char wall[32];
  std::snprintf(wall, sizeof wall, "%.1f", study.metadata.wall_seconds);
  AppendRow(out, "wall time, every invocation (s)", wall);
  out += "</table>\n";
  AppendCaseTable(out, study);
  if (!study.networks.empty()) out += "<h2>Networks</h2>\n";
  for (size_t k = 0; k < study.networks.size(); ++k) {
    const ReportFigure& f = study.networks[k];
    if (f.svg.empty()) continue;
    // The prefix holds the index and differs from the "study" one used further down, so ids stay
    // distinct across both groups of figures on the page.
    out += "<figure>\n" + InlineSvg(f.svg, "network" + std::to_string(k) + "-");
    out += "\n<figcaption>" + EscapeHtml(f.caption) + "</figcaption>\n</figure>\n";
  }
  out += "<h2>Comparison</h2>\n";
  if (!study.figures_note.empty())
    out += "<p class=\"note\">" + EscapeHtml(study.figures_note) + "</p>\n";
  for (size_t k = 0; k < study.figures.size(); ++k) {
    const ReportFigure& f = study.figures[k];
    // A figure that was not drawn leaves no empty frame. Its index is still used up, which does no
    // harm since prefixes need only be distinct.
    if (f.svg.empty()) continue;
    out += "<figure>\n" + InlineSvg(f.svg, "study" + std::to_string(k) + "-");
    out += "\n<figcaption>" + EscapeHtml(f.caption) + "</figcaption>\n</figure>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace quorlen
