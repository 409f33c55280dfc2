// The settings a figure's subtitle names when they differ from their
// defaults, for the figure scripts: made from the scenario's field table.
#pragma once

#include <string>

namespace quorlen {

// The gnuplot lines that define setting_columns, setting_labels,
// setting_units and setting_defaults (plot/figure_style.gp reads them): the
// columns of summary.csv in their order there, each with its option's name,
// its unit ("-" for none) and its default value as the table spells it, and
// last the run's stream.
std::string FigureSettingsScript();

}  // namespace quorlen
