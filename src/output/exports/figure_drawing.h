// Draws the figures of a payload directory by running gnuplot on the plot
// scripts, which read summary.csv there and write fig/*.svg and fig/*.png.
#pragma once

#include <chrono>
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

// The script of that name among the built-in ones; text is empty if none.
PlotScript FindPlotScript(const std::string& name);

// A figure as its script writes it: fig/<stem>.svg and fig/<stem>.png.
struct Figure {
  const char* stem;
  const char* script;   // name of the plot script that draws it
  const char* caption;  // under the figure in report.html
  bool has_bars = true;  // confidence bars, which the caption then explains
};

// The figures of a payload directory, in the order the report shows them.
const std::vector<Figure>& PayloadFigures();

// The figures of a topology's payload directory: its collisions by link and
// its drops by flow, as a flow over several hops has no one link of its own.
const std::vector<Figure>& TopologyFigures();

// A figure with a file that is missing or cut short after its script ran.
struct MissingFigure {
  std::string stem_path;                // dir/fig/<stem>
  std::vector<std::string> extensions;  // of the files not whole: ".svg", ".png"
  std::string reason;

  // "dir/fig/<stem>.svg and .png": the files as a message names them.
  std::string Files() const {
    std::string files = stem_path + extensions.front();
    for (size_t k = 1; k < extensions.size(); ++k) files += " and " + extensions[k];
    return files;
  }
};

struct FigureRun {
  bool gnuplot_found = true;
  std::vector<MissingFigure> missing;  // every figure file not whole on disk
};

struct DrawLimits {
  // Far beyond the second a figure takes, so that only a gnuplot that hangs
  // is stopped.
  std::chrono::milliseconds per_drawing{60000};
};

// Runs `gnuplot` (looked up in PATH unless it names a path) once per script
// that draws one of `figures`, all at once, each in `dir` as its working
// directory, reading `preamble`, the shared style and the script on its
// standard input, in a UTF-8 locale and
// in a process group of its own. The directory is never put into a command.
// gnuplot's standard output (where it writes an image it cannot put into a
// file) is discarded and its messages go to standard error, so that
// standard output carries only the program's own lines. A drawing still
// running after the limit is killed with everything it started. Afterwards
// every figure file is checked: one that is missing, or cut short (an SVG
// without its closing tag, a PNG without its end chunk), is reported, and
// one cut short is removed.
FigureRun DrawFigures(const std::string& dir, const std::vector<Figure>& figures,
                      const std::string& gnuplot = "gnuplot", DrawLimits limits = {},
                      const std::string& preamble = "");

// True if `text` is a whole file of that kind (".svg" or ".png").
bool IsWholeSvg(const std::string& text);
bool IsWholePng(const std::string& text);

}  // namespace quorlen
