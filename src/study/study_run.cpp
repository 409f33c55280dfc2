#include "study/study_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include "cli/option_table.h"
#include "cli/options.h"
#include "cli/study_cases.h"
#include "cluster/merge.h"
#include "cluster/shard.h"
#include "output/exports/derived_files.h"
#include "output/exports/figure_drawing.h"
#include "output/exports/study_figures.h"
#include "output/exports/study_outputs.h"
#include "output/files/file_creation.h"
#include "output/files/file_reading.h"
#include "output/files/message_text.h"
#include "output/points/point_file.h"
#include "output/points/point_store.h"
#include "resume/kept_points.h"
#include "resume/run_lock.h"
#include "resume/stop_signal.h"
#include "sweep/payload_pass.h"
#include "sweep/point_pool.h"
#include "sweep/run_outputs.h"
#include "sweep/sweep.h"
#include "sweep/sweep_points.h"

namespace quorlen {

namespace {

// The scenario options that vary between the cases.
std::vector<const OptionRow*> VaryingOptions(const std::vector<StudyCase>& cases) {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : OptionRows()) {
    if (!IsStudied(row)) continue;
    RunConfig first;
    static_cast<SweepSettings&>(first) = cases.front().settings;
    for (const StudyCase& c : cases) {
      RunConfig other;
      static_cast<SweepSettings&>(other) = c.settings;
      if (row.get(other) != row.get(first)) {
        rows.push_back(&row);
        break;
      }
    }
  }
  return rows;
}

// The scenario options of a case, each with the case's value; those of
// `only` if it is given.
std::vector<RunOption> CaseOptions(const StudyCase& c,
                                   const std::vector<const OptionRow*>* only = nullptr) {
  RunConfig single;
  static_cast<SweepSettings&>(single) = c.settings;
  std::vector<RunOption> options;
  for (const OptionRow& row : OptionRows()) {
    if (!IsStudied(row)) continue;
    if (only != nullptr && std::find(only->begin(), only->end(), &row) == only->end()) continue;
    const int64_t value = row.get(single);
    if (row.case_text != nullptr) {
      // A line has no topology; a topology run none of the line's options
      // (they keep their defaults, which mean nothing there).
      if (c.settings.IsTopology()) options.push_back({row.name, row.case_text(c.settings)});
    } else if (row.kind == ValueKind::CHOICE) {
      options.push_back({row.name, ValueText(row, value)});
    } else {
      options.push_back({row.name, value});
    }
  }
  return options;
}

bool WriteStudyFile(const std::string& path, const std::string& text) {
  const int error = ReplaceFile(path, text);
  if (error == 0) return true;
  std::fprintf(stderr, "quorlen: cannot write %s: %s\n", EscapeForMessage(path).c_str(),
               FileErrorText(error).c_str());
  return false;
}

// The single run of every case, seeded with the study's seed.
std::vector<RunConfig> CaseConfigs(const RunConfig& study, const std::vector<StudyCase>& cases,
                                   int64_t seed) {
  std::vector<RunConfig> configs;
  for (const StudyCase& c : cases) {
    configs.push_back(CaseConfig(study, c));
    configs.back().has_seed = true;
    configs.back().seed = seed;
  }
  return configs;
}

bool IsStop(int status) { return status == StopStatus(SIGINT) || status == StopStatus(SIGTERM); }

// With --rng philox and several workers the points of all cases share one
// pool; otherwise the cases run one after the other. A stopped case stops
// the study: the case said how to resume it, and the study's command with
// --resume takes every point kept. Fills every case's status. The study's
// own files of an earlier study are removed once a case is known to run, so
// that a study that cannot start leaves them as they are.
int RunCases(const RunConfig& study, const CommandLine& args, const std::vector<RunConfig>& configs,
             std::vector<int>& statuses, const std::function<void()>& starting) {
  bool removed = false;
  const auto remove_study_files = [&] {
    if (std::exchange(removed, true)) return;
    std::string stale;
    if (const int error = RemoveStudyFiles(study.out_dir, &stale); error != 0) {
      std::fprintf(stderr, "quorlen: cannot remove %s of an earlier study: %s\n",
                   EscapeForMessage(stale).c_str(), std::strerror(error));
    }
    starting();
  };
  if (study.rng == StreamKind::PHILOX && WorkerCount(study.jobs) > 1) {
    return RunCasesOnPool(configs, args, statuses, remove_study_files);
  }
  statuses.clear();
  int worst = 0;
  for (const RunConfig& c : configs) {
    std::printf("case %s\n", c.out_dir.c_str());
    std::fflush(stdout);
    const int status = RunSweep(c, args, remove_study_files);
    if (IsStop(status)) return status;
    statuses.push_back(status);
    worst = std::max(worst, status);
  }
  return worst;
}

// The case's entry of the root's files; its summaries go to `summaries`,
// the comparison's tables of them to `tables` and its headline.csv files to
// `headlines`, each of one payload pass. A case without a summary (it could
// not be written) is named in one line and left out of the first two.
StudyCaseEntry CaseEntry(const StudyCase& c, const std::vector<const OptionRow*>& varying,
                         int status) {
  StudyCaseEntry entry;
  entry.name = c.name;
  entry.varying = CaseOptions(c, &varying);
  entry.settings = CaseOptions(c);
  entry.status = status;
  for (const int32_t payload : c.settings.payloads) {
    entry.pages.push_back(PayloadDirectory(c.name, c.settings, payload) + "/report.html");
  }
  return entry;
}

StudyCaseEntry DescribeCase(const std::string& root, const StudyCase& c,
                            const std::vector<const OptionRow*>& varying, int status,
                            std::vector<std::string>& summaries, std::vector<StudyTable>& tables,
                            std::vector<std::string>& headlines) {
  StudyCaseEntry entry = CaseEntry(c, varying, status);
  std::string missing;
  for (const int32_t payload : c.settings.payloads) {
    const std::string dir = PayloadDirectory(c.name, c.settings, payload);
    const std::string summary = ReadWholeFile(root + "/" + dir + "/summary.csv");
    const std::string headline = ReadWholeFile(root + "/" + dir + "/" + kHeadlineFileName);
    if (!headline.empty()) headlines.push_back(headline);
    if (summary.empty()) {
      if (missing.empty()) missing = root + "/" + dir + "/summary.csv";
      continue;
    }
    summaries.push_back(summary);
    tables.push_back({c.name, dir + "/summary.csv", payload});
  }
  if (!missing.empty()) {
    std::fprintf(stderr,
                 "quorlen: case %s has no %s; study.csv and the comparison figures leave it out\n",
                 EscapeForMessage(c.name).c_str(), EscapeForMessage(missing).c_str());
  }
  return entry;
}

// The comparison figures of the cases' summaries; fills the page's figures
// and says what was not drawn. Returns false if a figure is missing.
bool DrawComparison(const std::string& root, const std::vector<StudyTable>& tables,
                    bool topology, StudyOutput& study) {
  if (tables.empty()) {
    study.figures_note = "No case has a summary, so this page shows no comparison figures.";
    return false;
  }
  ::mkdir((root + "/" + kFigureDirectoryName).c_str(), 0755);
  const FigureRun run = DrawStudyFigures(root, tables);
  if (!run.gnuplot_found) {
    study.figures_note = "gnuplot was not found, so this page shows no comparison figures.";
    return true;
  }
  for (const MissingFigure& m : run.missing) {
    std::fprintf(stderr, "quorlen: %s: figure not drawn: %s\n", EscapeForMessage(m.Files()).c_str(),
                 m.reason.c_str());
    study.figures_note = "Some figures could not be drawn; standard error of the run says why.";
  }
  for (const Figure& f : StudyFigures(topology)) {
    const std::string svg =
        ReadWholeFile(root + "/" + kFigureDirectoryName + "/" + f.stem + ".svg");
    study.figures.push_back({FigureCaption(f, study.trials), svg});
  }
  return run.missing.empty();
}

// Each case's network, when the cases do not all run the same one (as
// network.csv of its first payload says).
void AddNetworks(const std::string& root, const std::vector<StudyCase>& cases, StudyOutput& study) {
  std::vector<std::string> dirs;
  bool differ = false;
  for (const StudyCase& c : cases) {
    dirs.push_back(root + "/" + PayloadDirectory(c.name, c.settings, c.settings.payloads.front()));
    differ = differ || ReadWholeFile(dirs.back() + "/network.csv") !=
                           ReadWholeFile(dirs.front() + "/network.csv");
  }
  if (!differ) return;
  for (size_t k = 0; k < cases.size(); ++k) {
    study.networks.push_back(
        {"The network of case " + CaseLabel(cases[k].name) + " (" + cases[k].name + ").",
         ReadWholeFile(dirs[k] + "/fig/network.svg")});
  }
}

}  // namespace

namespace {

// The case directories of a study in its order, one per line: what a merge
// of the study's shards reads to find and order its cases.
constexpr char kCaseListName[] = "study_cases.txt";

bool WriteCaseList(const std::string& root, const std::vector<StudyCase>& cases) {
  std::string text;
  for (const StudyCase& c : cases) text += c.name + "\n";
  return WriteStudyFile(root + "/" + kCaseListName, text);
}

// Shard K of N of a study: the points of all cases numbered case by case,
// every N-th from point K - 1 on, each case's share into its own root.
int RunStudyShard(const RunConfig& config, const CommandLine& args,
                  const std::vector<StudyCase>& cases) {
  if (!MakeRootOrSay(config.out_dir) || !WriteCaseList(config.out_dir, cases)) return 1;
  const std::vector<RunConfig> configs = CaseConfigs(config, cases, config.seed);
  const size_t k = static_cast<size_t>(config.shard_index - 1);
  const size_t n = static_cast<size_t>(config.shard_count);
  size_t number = 0;  // of the point across all cases
  std::vector<std::vector<PointKey>> shares;
  for (const RunConfig& c : configs) {
    shares.emplace_back();
    for (const PointKey& key : SweepPoints(c)) {
      if (number++ % n == k) shares.back().push_back(key);
    }
  }
  int worst = 0;
  for (size_t c = 0; c < configs.size(); ++c) {
    if (shares[c].empty()) continue;
    const int status = RunShardPoints(configs[c], args, shares[c]);
    if (IsStop(status)) {
      std::vector<KeptInCase> kept;
      for (size_t d = 0; d < configs.size(); ++d) {
        kept.push_back({cases[d].name, CountPointFiles(configs[d].out_dir, shares[d])});
      }
      return ReportStudyStop(StopSignal(), config.out_dir, kept, args, config.seed);
    }
    worst = std::max(worst, status);
  }
  return worst;
}

// The study's run.json, its times running over every invocation: written
// when its first case starts and when it stops (complete false) and at its
// end.
bool WriteStudyRecord(const std::string& root, StudyOutput& study,
                      std::chrono::steady_clock::time_point start) {
  study.metadata.end_utc = NowUtc();
  study.metadata.wall_seconds =
      study.earlier_wall_seconds +
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WriteStudyFile(root + "/run.json", FormatStudyRunJson(study));
}

// The record of a study that has not finished: every case by name, settings
// and pages, none with a status yet.
void DescribeUnfinished(const std::vector<StudyCase>& cases, StudyOutput& study) {
  const std::vector<const OptionRow*> varying = VaryingOptions(cases);
  study.cases.clear();
  for (const StudyCase& c : cases) study.cases.push_back(CaseEntry(c, varying, 0));
  study.complete = false;
}

// A resumed study goes on from the record of its earlier invocations: its
// first start, and the wall time they took.
void TakeEarlierTimes(const std::string& root, int64_t seed, StudyOutput& study) {
  std::string text;
  std::string error;
  bool absent = false;
  constexpr size_t kMaxRecordBytes = size_t{16} << 20;  // far above a study's run.json
  if (!ReadRegularFile(root + "/run.json", kMaxRecordBytes, &text, &error, &absent)) return;
  std::string start_utc;
  double wall_seconds = 0.0;
  if (!ReadStudyTimes(text, seed, &start_utc, &wall_seconds)) return;
  study.metadata.start_utc = start_utc;
  study.earlier_wall_seconds = wall_seconds;
}

// study.csv, the comparison figures, run.json and report.html of a study
// whose cases are written; returns `status`, or 1 if any of them fails.
int WriteStudy(const std::string& root, const std::vector<StudyCase>& cases,
               const std::vector<int>& statuses, StudyOutput& study,
               std::chrono::steady_clock::time_point start, int status) {
  const std::vector<const OptionRow*> varying = VaryingOptions(cases);
  study.trials = cases.front().settings.trials;
  std::vector<std::string> summaries;
  std::vector<StudyTable> tables;
  std::vector<std::string> headlines;
  for (size_t k = 0; k < cases.size(); ++k) {
    const size_t before = headlines.size();
    study.cases.push_back(
        DescribeCase(root, cases[k], varying, statuses.at(k), summaries, tables, headlines));
    for (size_t h = before; h < headlines.size(); ++h) {
      const size_t row = headlines[h].find('\n') + 1;
      study.headline_header = headlines[h].substr(0, row);
      study.headline_rows.push_back({CaseLabel(cases[k].name), headlines[h].substr(row)});
    }
  }
  std::string joined;
  size_t mismatch = 0;
  if (!JoinSummaries(summaries, &joined, &mismatch)) {
    std::fprintf(stderr, "quorlen: summary %zu of the study has other columns than the first\n",
                 mismatch + 1);
    status = 1;
  }
  std::string joined_headlines;
  if (!JoinSummaries(headlines, &joined_headlines, &mismatch)) {
    std::fprintf(stderr, "quorlen: headline %zu of the study has other columns than the first\n",
                 mismatch + 1);
    status = 1;
  }
  if (!DrawComparison(root, tables, cases.front().settings.IsTopology(), study) && status == 0) {
    status = 1;
  }
  AddNetworks(root, cases, study);
  study.complete = true;
  bool written = WriteCaseList(root, cases);
  written = WriteStudyFile(root + "/study.csv", joined) && written;
  written = WriteStudyFile(root + "/" + kHeadlineFileName, joined_headlines) && written;
  written = WriteStudyRecord(root, study, start) && written;
  written = WriteStudyFile(root + "/report.html", FormatStudyReport(study)) && written;
  if (!written && status == 0) status = 1;
  std::printf("study of %zu cases: %s/report.html, %s/study.csv, %s/%s\n", study.cases.size(),
              root.c_str(), root.c_str(), root.c_str(), kHeadlineFileName);
  return status;
}

}  // namespace

int RunStudy(const RunConfig& config, const CommandLine& args) {
  const std::vector<StudyCase> cases = ExpandStudy(config);
  if (config.IsShard()) return RunStudyShard(config, args, cases);
  const int64_t seed = config.has_seed ? config.seed : static_cast<int64_t>(std::time(nullptr));
  const std::vector<RunConfig> configs = CaseConfigs(config, cases, seed);
  // Every case before any is touched: a mistyped option of a resumed study
  // must not rerun the first cases before the study is refused.
  for (const RunConfig& c : configs) {
    if (KeptPoints(c, seed, SweepPoints(c)).RefuseOtherSettings()) return 2;
  }
  const std::optional<RunLock> lock = ClaimResultRoot(config.out_dir);
  if (!lock || !IsDirectory(config.out_dir)) return 1;  // said why
  std::vector<std::string> others;
  for (const std::string& name : SubdirectoriesOf(config.out_dir)) {
    const bool a_case =
        std::any_of(cases.begin(), cases.end(), [&](const StudyCase& c) { return c.name == name; });
    if (!a_case && name != kFigureDirectoryName) others.push_back(name);
  }
  SayResultsLeftAlone(config.out_dir, others);
  const auto start = std::chrono::steady_clock::now();
  StudyOutput study;
  study.metadata = StartMetadata(config, seed);
  if (config.resume) TakeEarlierTimes(config.out_dir, seed, study);
  std::vector<int> statuses;
  const int status = RunCases(config, args, configs, statuses, [&] {
    DescribeUnfinished(cases, study);
    WriteStudyRecord(config.out_dir, study, start);
  });
  if (IsStop(status)) {
    DescribeUnfinished(cases, study);
    WriteStudyRecord(config.out_dir, study, start);
    std::vector<KeptInCase> kept;
    for (size_t k = 0; k < cases.size(); ++k) {
      kept.push_back({cases[k].name, CountPointFiles(configs[k].out_dir, SweepPoints(configs[k]))});
    }
    return ReportStudyStop(StopSignal(), config.out_dir, kept, args, seed);
  }
  study.cases.clear();
  return WriteStudy(config.out_dir, cases, statuses, study, start, status);
}

// The study the shards ran, as its command line would have configured it:
// the settings of its cases, every option that differs between them as the
// list of its values in case order, the seed of the point files.
RunConfig StudyOfMergedCases(const std::string& root, const std::vector<StudyCase>& cases,
                             int64_t seed) {
  RunConfig study;
  static_cast<SweepSettings&>(study) = cases.front().settings;
  study.has_seed = true;
  study.seed = seed;
  study.out_dir = root;
  study.rng = StreamKind::PHILOX;
  study.merge = true;  // run.json says how the files were made
  for (const OptionRow& row : OptionRows()) {
    // A topology is known by its network, not by a file the merge could name.
    if (!IsStudied(row) || row.case_text != nullptr) continue;
    std::vector<int32_t> values;
    for (const StudyCase& c : cases) {
      RunConfig single;
      static_cast<SweepSettings&>(single) = c.settings;
      const int32_t value = static_cast<int32_t>(row.get(single));
      if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
    if (values.size() > 1) StudyList(row, study.study) = values;
  }
  return study;
}

bool IsStudyRoot(const std::string& root) {
  struct stat info {};
  return !IsDirectory(PointDirectory(root)) &&
         ::lstat((root + "/" + kCaseListName).c_str(), &info) == 0;
}

namespace {

// Far above the list of the largest study, whose names are short.
constexpr size_t kMaxCaseListBytes = size_t{1} << 20;

// Why `name` of the case list is no case directory of `root`, or empty. A
// name is one directory below the root, as a study makes it; a symbolic link
// there would make the merge write outside the root.
std::string NotACaseDirectory(const std::string& root, const std::string& name) {
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    return "not a case directory";
  }
  struct stat info {};
  if (::lstat((root + "/" + name).c_str(), &info) != 0) return "";  // the merge says it
  if (S_ISLNK(info.st_mode)) return "a symbolic link, which is not followed";
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  return "";
}

// The case names of the list in their order, each once; false, having said
// why, if the list cannot be read or names something that is no case.
bool ReadCaseList(const std::string& root, std::vector<std::string>* names) {
  const std::string path = root + "/" + kCaseListName;
  std::string list;
  std::string error;
  bool absent = false;
  if (!ReadRegularFile(path, kMaxCaseListBytes, &list, &error, &absent)) {
    std::fprintf(stderr, "quorlen: --merge: %s: %s\n", EscapeForMessage(path).c_str(),
                 error.c_str());
    return false;
  }
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find('\n', at), list.size());
    const std::string name = list.substr(at, end - at);
    at = end + 1;
    if (name.empty() || std::find(names->begin(), names->end(), name) != names->end()) continue;
    if (const std::string why = NotACaseDirectory(root, name); !why.empty()) {
      std::fprintf(stderr, "quorlen: --merge: %s: %s\n",
                   EscapeForMessage(root + "/" + name).c_str(), why.c_str());
      return false;
    }
    names->push_back(name);
  }
  if (names->empty()) {
    std::fprintf(stderr, "quorlen: --merge: %s lists no case\n", EscapeForMessage(path).c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunStudyMerge(const RunConfig& config, const CommandLine& command) {
  const std::string root = config.out_dir;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  if (!ReadCaseList(root, &names)) return 2;
  // Every case is checked before any is written, so that a refused merge
  // leaves the whole study as it was; the points missing in all cases are
  // counted together.
  MissingPoints missing_in_all;
  std::string first_missing_case;
  for (const std::string& name : names) {
    PointFileSettings checked;
    MissingPoints missing;
    const int status = CheckPointFiles(root + "/" + name, command, &checked, &missing);
    if (status != 0 && missing.count == 0) return status;
    missing_in_all.points += missing.count > 0 ? missing.points : SweepPoints(checked.sweep).size();
    if (missing.count > 0 && missing_in_all.count == 0) {
      missing_in_all.first = missing.first;
      first_missing_case = name;
    }
    missing_in_all.count += missing.count;
  }
  if (missing_in_all.count > 0) {
    std::fprintf(stderr, "quorlen: --merge: %s\n",
                 DescribeMissing(missing_in_all, first_missing_case).c_str());
    return 2;
  }
  std::vector<StudyCase> cases;
  std::vector<int> statuses;
  PointFileSettings settings;
  for (const std::string& name : names) {
    std::printf("case %s\n", EscapeForMessage(name).c_str());
    const int status = RunMerge(root + "/" + name, command, &settings);
    if (status == 2 || IsStop(status)) return status;
    cases.push_back({name, settings.sweep});
    statuses.push_back(status);
  }
  const std::optional<RunLock> lock = ClaimResultRoot(root);
  if (!lock) return 1;
  StudyOutput study;
  study.metadata = StartMetadata(StudyOfMergedCases(root, cases, settings.seed), settings.seed);
  int status = 0;
  for (const int s : statuses) status = std::max(status, s);
  return WriteStudy(root, cases, statuses, study, start, status);
}

}  // namespace quorlen
