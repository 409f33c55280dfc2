// report.html from hand-made inputs: escaping, inlined figures and the
// throughput table.
#include "output/exports/report_html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlen {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An ampersand written by the escaping itself must not be escaped again, so each character becomes
// exactly one entity. Multi-byte UTF-8 text passes through unchanged.
TEST(ReportHtml, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(EscapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(EscapeHtml("plain µ→"), "plain µ→");
}

// Figures inlined in one page share its id space, so ids and the references to them take the
// figure's prefix. The input covers both quote styles and the reference forms href, xlink:href and
// url(#...); gid stays as it is because its name merely ends in id.
TEST(ReportHtml, InlinedSvgLosesItsPrologAndGetsItsOwnIds) {
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg width=\"800\">\n"
      "<g id=\"gnuplot_canvas\"><path id='gpPt1' stroke-width='1'/>"
      "<use xlink:href='#gpPt1'/><use href=\"#gpPt1\"/><g filter='url(#textbox)' "
      "gid='x'/></g></svg>";
  EXPECT_EQ(InlineSvg(svg, "fig2-"),
            "<svg width=\"800\">\n<g id=\"fig2-gnuplot_canvas\"><path id='fig2-gpPt1' "
            "stroke-width='1'/><use xlink:href='#fig2-gpPt1'/><use href=\"#fig2-gpPt1\"/>"
            "<g filter='url(#fig2-textbox)' gid='x'/></g></svg>");
  // Input without an svg element gives an empty string rather than the text itself.
  EXPECT_EQ(InlineSvg("not a figure", "x-"), "");
}

TEST(ReportHtml, PageEscapesRunTextAndShowsFiguresAndThroughput) {
  std::vector<PointResult> points(2);
  for (int32_t t = 0; t < 2; ++t) {
    points[t].key = PointKey{1500, t, 0};
    points[t].values.flow_off_thr[0][1] = 4.0 + t;  // 4 and 5 Mbit/s
  }
  ReportInput in;
  in.metadata.program = "quorlen";
  in.metadata.options = {{"out", std::string("<script>alert(1)</script>")}};
  in.payload_dir = "dir & <b>";
  in.payload = 1500;
  // ReportInput holds a pointer to the samples, so the vector has to outlive the FormatReportHtml
  // call.
  const std::vector<SummarySample> samples = {SampleForSummary(points[0], in.settings),
                                              SampleForSummary(points[1], in.settings)};
  in.points = &samples;
  in.trials = 2;
  in.settings.max_load = 0;
  // A figure with empty SVG is left out together with its title; the first figure's ids get the
  // prefix fig1-.
  in.figures = {{"Throughput & more", "<svg><g id=\"gnuplot_plot_1\"/></svg>"}, {"Not drawn", ""}};
  in.figures_note = "gnuplot <missing>";
  const std::string page = FormatReportHtml(in);

  EXPECT_FALSE(Contains(page, "<script"));
  EXPECT_TRUE(Contains(page, "&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_TRUE(Contains(page, "dir &amp; &lt;b&gt;"));
  EXPECT_TRUE(Contains(page, "<svg><g id=\"fig1-gnuplot_plot_1\"/></svg>"));
  EXPECT_TRUE(Contains(page, "Throughput &amp; more"));
  EXPECT_FALSE(Contains(page, "Not drawn"));
  EXPECT_TRUE(Contains(page, "gnuplot &lt;missing&gt;"));
  // mean 4.5, half-width 12.706 * 0.7071 / 1.4142
  EXPECT_TRUE(Contains(page, "4.500 \u00b1 6.353"));
}

// A path may hold any bytes; the page must stay UTF-8 and show them.
TEST(ReportHtml, ControlAndNonUtf8BytesOfThePathAreShownEscaped) {
  PointResult point;
  point.key = PointKey{1500, 0, 0};
  ReportInput in;
  in.metadata.options = {{"out", std::string("r\x1b[31m\xff\xfe")}};
  in.payload_dir = "r\x1b[31m\xff\xfe/10node_design/1500";
  const std::vector<SummarySample> samples = {SampleForSummary(point, in.settings)};
  in.points = &samples;
  in.trials = 1;
  const std::string page = FormatReportHtml(in);
  // The byte 0xff never occurs in UTF-8, so finding it would mean that a raw byte of the path got
  // through.
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  EXPECT_EQ(page.find('\xff'), std::string::npos);
  EXPECT_TRUE(Contains(page, "<td>r\\x1b[31m\\xff\\xfe/10node_design/1500</td>"));
  EXPECT_TRUE(Contains(page, "<td>r\\x1b[31m\\xff\\xfe</td>"));
}

TEST(ReportHtml, TimesOfTheLastPayloadAreTheRunsAndCellsDoNotWrap) {
  ReportInput in;
  const std::vector<SummarySample> samples = {SampleForSummary(PointResult{}, in.settings)};
  in.points = &samples;
  in.trials = 1;
  // last_payload is still false here, so the heading speaks of this payload only; setting it below
  // switches to the time of the run.
  EXPECT_TRUE(Contains(FormatReportHtml(in), "wall time until this payload finished (s)"));
  in.last_payload = true;
  const std::string page = FormatReportHtml(in);
  EXPECT_TRUE(Contains(page, "<th>wall time (s)</th>"));
  EXPECT_FALSE(Contains(page, "so far"));
  EXPECT_TRUE(Contains(page, "white-space:nowrap"));
}

}  // namespace
}  // namespace quorlen
