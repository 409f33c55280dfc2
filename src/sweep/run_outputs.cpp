#include "sweep/run_outputs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "cli/options.h"
#include "output/exports/figure_drawing.h"
#include "output/exports/headline.h"
#include "output/exports/network_picture.h"
#include "output/exports/report_html.h"
#include "output/exports/summary_csv.h"
#include "output/exports/topology_summary.h"
#include "output/files/file_creation.h"
#include "output/files/file_reading.h"
#include "output/files/message_text.h"
#include "source_revision.h"  // generated at build time
#include "sweep/payload_pass.h"
#include "sweep/point_pool.h"

namespace quorlen {

namespace {

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ran1 is one stream for the whole run; with --rng philox every point draws
// from its own Philox4x32-10 stream.
const char* GeneratorName(StreamKind kind) {
  return kind == StreamKind::PHILOX ? "philox4x32-10" : "ran1";
}

}  // namespace

std::string NowUtc() { return FormatUtc(static_cast<int64_t>(std::time(nullptr))); }

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  std::string error;
  bool absent = false;
  if (!ReadRegularFile(path, kMaxDerivedFileBytes, &bytes, &error, &absent)) return "";
  return bytes;
}

RunMetadata StartMetadata(const RunConfig& config, int64_t seed) {
  RunMetadata m;
  m.version = kVersion;
  m.source_revision = kSourceRevision;
  m.options = DescribeOptions(config);
  m.seed = seed;
  m.generator = GeneratorName(config.rng);
  m.start_utc = NowUtc();
  m.host_name = HostName();
  m.cores = UsableCpus();
  m.workers = WorkersOfSweep(config);
  if (config.IsTopology()) {
    m.topology_name = config.topology->name;
    m.topology = PictureOf(config);
  }
  return m;
}

RunOutputs::RunOutputs(const RunConfig& config, int64_t seed)
    : config_(config),
      metadata_(StartMetadata(config, seed)),
      start_(std::chrono::steady_clock::now()) {}

void RunOutputs::BeginPayload(int32_t payload) {
  payload_dir_ = PayloadDirectory(config_.out_dir, config_, payload);
  payload_ = payload;
  samples_.clear();
  points_csv_ = config_.IsTopology() ? TopologyPointsCsvHeader() : PointsCsvHeader();
  metadata_.payload_dirs.push_back(payload_dir_);
  RefreshTimes();
  WriteRunJson();
}

// run.json lists every point so far: written after each one, a long sweep
// would spend time quadratic in its points rewriting it.
void RunOutputs::AddPoint(const PointResult& point) {
  metadata_.points.push_back(
      {point.key.payload, point.key.trial + 1, point.key.load_kbps, point.wall_seconds});
  samples_.push_back(SampleForSummary(point, config_));
  points_csv_ += config_.IsTopology() ? FormatTopologyPointsCsvRows(point)
                                      : FormatPointsCsvRows(point, config_.NodeCount());
  if (std::chrono::steady_clock::now() - run_json_written_ < kRunJsonInterval) return;
  RefreshTimes();
  WriteRunJson();
}

// The figures are drawn from summary.csv, so they need it on disk.
void RunOutputs::EndPayload() {
  const bool summary_written =
      WriteFile(payload_dir_ + "/summary.csv", FormatSummaryCsv(samples_, SummaryOfRun()));
  WriteFile(payload_dir_ + "/points.csv", points_csv_);
  points_csv_ = std::string();
  headline_csv_ = HeadlineCsvHeader(config_) +
                  FormatHeadlineCsvRow(SummariseHeadline(samples_, config_), SummaryOfRun());
  WriteFile(payload_dir_ + "/" + kHeadlineFileName, headline_csv_);
  WriteFile(payload_dir_ + "/network.csv", FormatNetworkCsv(PictureOf(config_)));
  DrawAndReport(summary_written);
}

bool RunOutputs::EndRun() {
  RefreshTimes();
  metadata_.end_utc = NowUtc();
  metadata_.complete = true;
  WriteRunJson();
  return failed_paths_.empty();
}

// The settings columns of summary.csv say what run.json says.
SummaryRun RunOutputs::SummaryOfRun() const {
  SummaryRun run{config_, "", metadata_.seed};
  for (const RunOption& o : metadata_.options) {
    if (o.name == "rng") run.rng = std::get<std::string>(o.value);
  }
  return run;
}

void RunOutputs::RefreshTimes() {
  metadata_.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  metadata_.cpu_seconds = CpuSeconds();
}

void RunOutputs::WriteRunJson() {
  run_json_written_ = std::chrono::steady_clock::now();
  const std::string text = FormatRunJson(metadata_);
  for (const std::string& dir : metadata_.payload_dirs) WriteFile(dir + "/run.json", text);
}

// Replaced whole, so that a run stopped mid-write leaves the previous
// version, never half a file.
bool RunOutputs::WriteFile(const std::string& path, const std::string& text) {
  const int error = ReplaceFile(path, text);
  if (error == 0) return true;
  // A directory that could not be made was named, with its reason, at the start.
  const bool directory_said = !IsDirectory(path.substr(0, path.rfind('/')));
  if (failed_paths_.insert(path).second && !directory_said) {
    std::fprintf(stderr, "quorlen: cannot write %s: %s\n", EscapeForMessage(path).c_str(),
                 FileErrorText(error).c_str());
  }
  return false;
}

// Figures of an earlier run in the same directory are removed first, so that
// the report never shows a figure this run did not draw. A figure that is
// not drawn fails the run as a data file does; without gnuplot there are
// none to draw and the run says so once.
void RunOutputs::DrawAndReport(bool draw) {
  const std::vector<Figure>& figures = config_.IsTopology() ? TopologyFigures() : PayloadFigures();
  for (const Figure& f : figures) {
    for (const char* extension : {".svg", ".png"}) {
      std::remove((payload_dir_ + "/fig/" + f.stem + extension).c_str());
    }
  }
  const FigureRun run = draw ? DrawFigures(payload_dir_, figures) : FigureRun{};
  ReportInput report;
  if (!run.gnuplot_found) {
    report.figures_note =
        "gnuplot was not found when this page was written, so it shows no figures. Install "
        "gnuplot (Debian: gnuplot-nox) and run plot/draw_figures.sh on this directory to draw "
        "them into fig/.";
    if (!told_no_gnuplot_) {
      std::fprintf(stderr,
                   "quorlen: gnuplot was not found, so no figures were drawn; install gnuplot "
                   "(Debian: gnuplot-nox) and run plot/draw_figures.sh on the payload directory\n");
      told_no_gnuplot_ = true;
    }
  }
  for (const MissingFigure& m : run.missing) {
    const std::string files = m.Files();
    if (failed_paths_.insert(files).second) {
      std::fprintf(stderr, "quorlen: %s: figure not drawn: %s\n", EscapeForMessage(files).c_str(),
                   m.reason.c_str());
    }
    report.figures_note = "Some figures could not be drawn; standard error of the run says why.";
  }
  for (const Figure& f : figures) {
    report.figures.push_back(
        {FigureCaption(f, config_.trials), ReadWholeFile(payload_dir_ + "/fig/" + f.stem + ".svg")});
  }
  RefreshTimes();
  report.metadata = metadata_;
  report.metadata.end_utc = NowUtc();
  report.payload_dir = payload_dir_;
  report.payload = payload_;
  report.points = &samples_;
  report.trials = config_.trials;
  report.settings = config_;
  report.headline_csv = headline_csv_;
  report.last_payload = !config_.payloads.empty() && payload_ == config_.payloads.back();
  WriteFile(payload_dir_ + "/report.html", FormatReportHtml(report));
}

}  // namespace quorlen
