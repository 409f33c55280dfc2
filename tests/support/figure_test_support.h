// Reading back what gnuplot drew: the key entries and the lines of text of
// an SVG figure.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace quorlen::testing_support {

// The key entries of an SVG figure in order: gnuplot puts every plotted
// element in a group of its own (closed by a tab-indented tag) whose first
// text, if any, is its title.
inline std::vector<std::string> KeyEntries(const std::string& svg) {
  std::vector<std::string> entries;
  const std::string group = "<g id=\"gnuplot_plot_";
  for (size_t at = svg.find(group); at != std::string::npos;) {
    const size_t next = svg.find(group, at + 1);
    const size_t text = svg.find("<text>", at);
    if (text != std::string::npos && text < std::min(next, svg.find("\n\t</g>", at))) {
      const size_t end = svg.find("</text>", text);
      entries.push_back(svg.substr(text + 6, end - text - 6));
    }
    at = next;
  }
  return entries;
}

// A line of text in the figure, such as its subtitle or an axis label.
inline bool HasText(const std::string& svg, const std::string& line) {
  return svg.find("<text>" + line + "</text>") != std::string::npos;
}

}  // namespace quorlen::testing_support
