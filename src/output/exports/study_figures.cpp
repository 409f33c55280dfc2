/*
 * Lists the figures that compare the cases of a study and writes the gnuplot assignments that tell
 * the plot script which tables to read. StudyPreamble turns the tables into file names, legend
 * labels and the list of settings, and DrawStudyFigures passes that text to DrawFigures together
 * with the figure list. An empty preamble is the signal that nothing can be drawn; each figure is
 * then reported as missing and DrawFigures is not called.
 */
#include "output/exports/study_figures.h"

#include <algorithm>
#include <string_view>

#include "timing/frame_timing.h"

namespace quorlen {

namespace {

// The accepted text is later put between double quotes with no escaping, so quotes, backslashes,
// spaces and line breaks have to stay out. Explicit ASCII ranges keep the answer independent of
// the locale.
bool IsPlainPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '/' || c == '-';
}

bool IsPlain(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsPlainPathCharacter);
}

// The parts of a case name, each an option name and its value
// ("rts-threshold-0"); a value holds no dash.
std::vector<std::string> CaseParts(const std::string& case_name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= case_name.size()) {
    // After the last part find gives npos, which min turns into the length; start then passes the
    // end and the loop stops. Empty parts, from a leading, doubled or trailing underscore, are
    // skipped.
    const size_t end = std::min(case_name.find('_', start), case_name.size());
    if (end > start) parts.push_back(case_name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Cuts at the last dash because option names hold dashes themselves: "rts-threshold-0" gives
// "rts-threshold". A part without a dash comes back whole.
std::string OptionOf(const std::string& part) { return part.substr(0, part.rfind('-')); }

bool SeveralPayloads(const std::vector<StudyTable>& tables) {
  // An empty list gives false: front() is read only inside the predicate, which then never runs.
  return std::any_of(tables.begin(), tables.end(),
                     [&](const StudyTable& t) { return t.payload != tables.front().payload; });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

const std::vector<Figure>& StudyFigures(bool topology) {
  // Built on the first call and kept, so the returned reference stays valid for callers that hold
  // it.
  static const std::vector<Figure> figures = {
      {"study_throughput", "study.gp", "Total throughput of each case."},
      {"study_flow_throughput", "study.gp", "Throughput of each flow, one panel per case."},
      {"study_collision", "study.gp",
       "Collision probability on the link of each flow: collided frames at the receiver per "
       "frame the sender put on the air towards it (DATA, and RTS with RTS/CTS; "
       "collision_prob_per_frame in summary.csv; its collision_prob counts the collisions per "
       "DATA frame, collided RTS frames among them, and can exceed 1 with RTS/CTS), one panel per case, each with its own y range."},
      {"study_delay", "study.gp", "Mean end-to-end delay of each flow, one panel per case."},
      {"study_fairness", "study.gp",
       "Jain's fairness index of the flows' throughputs against the load, one line per case: 1 "
       "when every flow carries the same, 1/n when one of n carries everything. It is taken of "
       "the flows' mean throughputs over the trials, so it has no bars; the headline table gives "
       "it at saturation with its interval.",
       false},
  };
  // A flow of a topology may cross several hops and has no link of its own.
  static const std::vector<Figure> topology_figures = [] {
    // A copy of the list above in which only the caption of the collision figure changes, so
    // stems, script and order stay the same for both kinds of study.
    std::vector<Figure> list = figures;
    for (Figure& f : list) {
      if (std::string_view(f.stem) == "study_collision") {
        f.caption =
            "Collision probability on each link that carried DATA (at most the 12 with the "
            "highest values in a panel): collided frames at the receiver per frame the sender put "
            "on the air towards it (collision_prob_per_frame in summary.csv), one panel per case, "
            "each with its own y range.";
      }
    }
    return list;
  }();
  return topology ? topology_figures : figures;
}

std::string SettingLabel(const std::string& option, const std::string& value) {
  if (option == "rts-threshold") {
    if (value == "0") return "RTS/CTS on";
    // The match is on text, so the value must be written just as std::to_string writes the
    // default.
    if (value == std::to_string(DEFAULT_RTS_THRESHOLD)) return "RTS/CTS off";
    return "RTS threshold " + value;
  }
  return option + " " + value;
}

std::string CaseLabel(const std::string& case_name) {
  std::string label;
  for (const std::string& part : CaseParts(case_name)) {
    const size_t dash = part.rfind('-');
    if (!label.empty()) label += ", ";
    label += dash == std::string::npos ? part
                                       : SettingLabel(part.substr(0, dash), part.substr(dash + 1));
  }
  return label;
}

std::string StudyPreamble(const std::vector<StudyTable>& tables) {
  if (tables.empty()) return "";
  const bool several_payloads = SeveralPayloads(tables);
  std::vector<std::string> varying;
  if (several_payloads) varying.push_back("payload");
  std::string text = "cases = " + std::to_string(tables.size()) + "\narray case_file[" +
                     std::to_string(tables.size()) + "]\narray case_label[" +
                     std::to_string(tables.size()) + "]\n";
  for (size_t c = 0; c < tables.size(); ++c) {
    const StudyTable& t = tables[c];
    // One unusable name empties the whole preamble, not just its own entry, since a figure lacking
    // a case would mislead.
    if (!IsPlain(t.case_name) || !IsPlain(t.summary)) return "";
    std::string label = CaseLabel(t.case_name);
    if (several_payloads) label += ", payload " + std::to_string(t.payload) + " B";
    // gnuplot arrays count from 1, so table 0 goes to case_file[1].
    const std::string index = "[" + std::to_string(c + 1) + "]";
    text += "case_file" + index + " = " + Quoted(t.summary) + "\n";
    text += "case_label" + index + " = " + Quoted(label) + "\n";
    for (const std::string& part : CaseParts(t.case_name)) {
      // Keeps each option once, in the order first met. Only names are compared: cases "pairs-3"
      // and "pairs-5" add the single name "pairs".
      if (std::find(varying.begin(), varying.end(), OptionOf(part)) == varying.end()) {
        varying.push_back(OptionOf(part));
      }
    }
  }
  std::string names;
  // A space can separate the names because IsPlain has kept spaces out of them.
  for (const std::string& v : varying) names += (names.empty() ? "" : " ") + v;
  text += "varying = " + Quoted(names) + "\n";
  // Must follow the loop above, which assigns case_file[1].
  text += "data = case_file[1]\n";
  return text;
}

FigureRun DrawStudyFigures(const std::string& root, const std::vector<StudyTable>& tables,
                           const std::string& gnuplot, DrawLimits limits) {
  const std::string preamble = StudyPreamble(tables);
  if (preamble.empty()) {
    FigureRun run;
    for (const Figure& f : StudyFigures()) {
      run.missing.push_back({root + "/fig/" + f.stem,
                             {".svg", ".png"},
                             "a case name or path holds characters the figures do not carry"});
    }
    return run;
  }
  return DrawFigures(root, StudyFigures(), gnuplot, limits, preamble);
}

}  // namespace quorlen
