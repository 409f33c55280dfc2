// report.html: one page per payload directory with the run's metadata, the
// figures and the throughput table. Self-contained: the figures are inlined
// SVG, there is no script and nothing is fetched, so it opens from the file
// system in any browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/sweep_settings.h"
#include "output/exports/figure_drawing.h"
#include "output/exports/run_metadata.h"
#include "output/exports/summary_csv.h"
#include "output/points/point_result.h"

namespace quorlen {

struct ReportFigure {
  std::string caption;  // with what its bars are, if it has any
  std::string svg;  // the figure file's text; empty when it was not drawn
};

struct ReportInput {
  RunMetadata metadata;       // as of the end of this payload pass
  bool last_payload = false;  // the run ends with this pass: its times are the run's
  std::string payload_dir;
  int32_t payload = 0;  // bytes
  const std::vector<SummarySample>* points = nullptr;
  int32_t trials = 0;
  SweepSettings settings;  // the line and its flows
  std::vector<ReportFigure> figures;
  std::string figures_note;  // shown above the figures when some are missing
  std::string headline_csv;  // headline.csv of the pass: the page opens with its table
};

std::string FormatReportHtml(const ReportInput& input);

// A figure's caption on a page: what it shows, and what its error bars are.
std::string FigureCaption(const Figure& figure, int32_t trials);

// An option's value as the pages show it: "(not given)", "on" or "off" for
// a flag, "(not used with --topology)" for an option of the line when
// `options` (the run's) give a topology, else the value.
std::string OptionText(const RunOption& option, const std::vector<RunOption>& options);

// Text made safe for HTML element content and quoted attribute values.
std::string EscapeHtml(std::string_view text);

// A value of the run (a path, an option's value) as page text: escaped as in
// messages (control bytes and bytes outside UTF-8 as \xHH), then for HTML,
// so that the page stays valid UTF-8 and shows what the bytes were.
std::string EscapeRunText(std::string_view text);

// An SVG document as an element for an HTML page: everything before <svg>
// (XML declaration, doctype) dropped and every id, and every reference to
// one, given `id_prefix`, so that several figures on one page cannot take
// each other's definitions.
std::string InlineSvg(std::string_view svg, std::string_view id_prefix);

}  // namespace quorlen
