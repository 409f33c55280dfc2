// Draws the figures of a payload directory by running gnuplot on the plot
// scripts, which read summary.csv there and write fig/*.svg and fig/*.png.
#pragma once

#include <string>
#include <vector>

namespace quorlen {

struct PlotScript {
  const char* name;  // file name in plot/, e.g. "throughput.gp"
  const char* text;
};

// The scripts of plot/, built into the program so that it needs no files
// beside it.
const std::vector<PlotScript>& BuiltInPlotScripts();

struct FigureRun {
  bool gnuplot_found = true;
  std::vector<std::string> failures;  // one line per script that did not finish cleanly
};

// Runs `gnuplot` (looked up in PATH unless it names a path) once per script,
// all at once, each in
// `payload_dir` as its working directory and reading the script on its
// standard input. The directory is never put into a command: gnuplot sees
// only the script. gnuplot's output goes to standard error, so standard
// output carries only the program's own lines.
FigureRun DrawFigures(const std::string& payload_dir, const std::vector<PlotScript>& scripts,
                      const std::string& gnuplot = "gnuplot");

}  // namespace quorlen
