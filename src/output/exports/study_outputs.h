// The files a study writes at its root beside the case directories:
// study.csv (the summary rows of every case), run.json (the options, the seed
// and every case with its settings and directory) and report.html (the
// study's settings, the comparison figures and a link to every case's page).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/exports/headline.h"
#include "output/exports/report_html.h"
#include "output/exports/run_metadata.h"

namespace quorlen {

// One case as the root's files name it.
struct StudyCaseEntry {
  std::string name;                 // the case's directory under the root
  std::vector<RunOption> varying;   // the listed settings with this case's values
  std::vector<RunOption> settings;  // every scenario setting of the case
  std::vector<std::string> pages;   // report.html of each payload pass, relative to the root
  int status = 0;                   // the case's exit status
};

struct StudyOutput {
  RunMetadata metadata;  // the study's own options, seed and times
  bool complete = false;  // every case written; the cases' statuses are known
  // The wall time of the earlier invocations of a resumed study, which
  // metadata.wall_seconds includes.
  double earlier_wall_seconds = 0.0;
  std::vector<StudyCaseEntry> cases;
  std::vector<ReportFigure> figures;  // the comparison figures, in page order
  std::string figures_note;           // shown above the figures when some are missing
  // Each case's network figure, captioned by the case, when the cases differ
  // in their networks; empty when they share one.
  std::vector<ReportFigure> networks;
  int32_t trials = 0;                 // of every case: what the figures' bars are over
  // headline.csv of the study: its header, and every case's rows labelled
  // with the case.
  std::string headline_header;
  std::vector<HeadlineTableRow> headline_rows;
};

// The rows of every case's summary.csv under one header. Every summary must
// have the header of the first; returns false (and names the first that has
// not) otherwise.
bool JoinSummaries(const std::vector<std::string>& summaries, std::string* joined,
                   size_t* mismatch);

std::string FormatStudyRunJson(const StudyOutput& study);

// The first start and the wall time so far of the study whose run.json is
// `text`, if it is one and of `seed`.
bool ReadStudyTimes(const std::string& text, int64_t seed, std::string* start_utc,
                    double* wall_seconds);

std::string FormatStudyReport(const StudyOutput& study);

}  // namespace quorlen
