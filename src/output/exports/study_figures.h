// The figures at the root of a study that compare its cases, drawn by
// plot/study.gp from the summary.csv of every case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/exports/figure_drawing.h"

namespace quorlen {

// One series of the comparison: a case at one payload.
struct StudyTable {
  std::string case_name;  // "rts-threshold-0_pairs-3": the settings that make the case
  std::string summary;    // its summary.csv, relative to the study's root
  int32_t payload = 0;    // bytes; named in the legend when the tables have several
};

// The comparison figures, in the order a study's page shows them; those of
// a study of topologies compare the collisions by link.
const std::vector<Figure>& StudyFigures(bool topology = false);

// The settings of a case as the legend names them: "RTS/CTS on, pairs 3"
// for "rts-threshold-0_pairs-3".
std::string CaseLabel(const std::string& case_name);

// One setting of a case as its label names it: "pairs 3"; the RTS threshold
// says what it does, "RTS/CTS on" at 0, "RTS/CTS off" at 100000 and
// "RTS threshold N" between.
std::string SettingLabel(const std::string& option, const std::string& value);

// The part study.gp reads first: the tables, their labels and the settings
// that vary. Empty if a name or path holds a character other than letters,
// digits and "._/-", which the figures do not carry.
std::string StudyPreamble(const std::vector<StudyTable>& tables);

// Draws StudyFigures() into root/fig (which must exist), as DrawFigures
// does, with every table read from root.
FigureRun DrawStudyFigures(const std::string& root, const std::vector<StudyTable>& tables,
                           const std::string& gnuplot = "gnuplot", DrawLimits limits = {});

}  // namespace quorlen
