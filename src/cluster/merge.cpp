#include "cluster/merge.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "cli/options.h"
#include "cli/resume_command.h"
#include "cli/run_config.h"
#include "output/files/message_text.h"
#include "output/points/point_file.h"
#include "output/points/point_store.h"
#include "output/tables/result_files.h"
#include "resume/kept_points.h"
#include "resume/stop_signal.h"
#include "sweep/payload_pass.h"
#include "sweep/sweep_points.h"
#include "sweep/sweep_writer.h"

namespace quorlen {

namespace {

namespace fs = std::filesystem;

// The merge stops at the first problem; it is reported as bad input.
struct MergeError {
  std::string message;
};

// Points missing from a sweep that has every other point.
struct MissingPointsError {
  MissingPoints missing;
};

std::string DescribePoint(const PointKey& key) {
  return "payload " + std::to_string(key.payload) + ", trial " + std::to_string(key.trial + 1) +
         ", load " + std::to_string(key.load_kbps / 1000) + " Mbit/s";
}

std::vector<std::string> ListPointFiles(const std::string& dir) {
  std::vector<std::string> paths;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw MergeError{dir + ": no point files (run the shards first)"};
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".point") {
      paths.push_back(it->path().string());
    }
  }
  if (ec) throw MergeError{dir + ": " + ec.message()};
  if (paths.empty()) throw MergeError{dir + ": no point files (run the shards first)"};
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string ReadPointFile(const std::string& path) {
  std::string bytes;
  std::string error;
  bool absent = false;
  if (!ReadPointFileBytes(path, &bytes, &error, &absent)) throw MergeError{path + ": " + error};
  return bytes;
}

// The settings a merge writes with must be those a run could have had, and
// its point one they can give: checked as --resume checks a file.
void CheckFile(const std::string& path, const ParsedPointFile& parsed) {
  if (parsed.settings.rng == "ran1" && parsed.settings.program == kVersionLine) {
    throw MergeError{path +
                     ": a point of a ran1 run, whose points form one stream; resume that "
                     "run with --resume instead"};
  }
  if (const std::string fault = FaultOfPointFile(parsed); !fault.empty()) {
    throw MergeError{path + ": " + fault};
  }
}

using PointId = std::tuple<int32_t, int32_t, int32_t>;

PointId IdOf(const PointKey& key) { return {key.payload, key.trial, key.load_kbps}; }

// The points of the sweep, each from the first file that holds it. Each file
// is checked as it is read, against the first one: its settings, and that
// its point belongs to the sweep; only its point is kept.
class PointCollector {
 public:
  void Add(const std::string& path, ParsedPointFile&& parsed) {
    if (reference_path_.empty()) Begin(path, parsed);
    if (parsed.settings_text != settings_text_) {
      throw MergeError{path + ": from another run than " + reference_path_ + " (" +
                       FirstDifferentLine(parsed.settings_text, settings_text_) + ")"};
    }
    const PointKey& key = parsed.point.key;
    const auto slot = slots_.find(IdOf(key));
    if (slot == slots_.end()) {
      throw MergeError{path + ": a point outside the sweep: " + DescribePoint(key)};
    }
    CheckFile(path, parsed);
    Slot& s = slot->second;
    if (s.point) {
      if (ComparableResultText(*s.point, nullptr) != ComparableResultText(parsed.point, nullptr)) {
        throw MergeError{path + ": " + DescribePoint(key) + " differs from " + s.path};
      }
      return;  // the same point computed twice
    }
    s.path = path;
    s.point = std::move(parsed.point);
  }

  // Every point of the sweep in sweep order; throws, with how many are
  // missing and the first of them, if any is.
  std::vector<PointResult> TakeInSweepOrder() {
    if (reference_path_.empty()) throw MergeError{"no point files (run the shards first)"};
    const std::vector<PointKey> keys = SweepPoints(settings_.sweep);
    MissingPoints missing;
    missing.points = keys.size();
    for (const PointKey& key : keys) {
      if (slots_.at(IdOf(key)).point) continue;
      if (missing.count++ == 0) missing.first = key;
    }
    if (missing.count > 0) throw MissingPointsError{missing};
    std::vector<PointResult> ordered;
    for (const PointKey& key : keys) {
      Slot& s = slots_.at(IdOf(key));
      ordered.push_back(std::move(*s.point));
      s.point.reset();
    }
    return ordered;
  }

  const PointFileSettings& settings() const { return settings_; }

 private:
  struct Slot {
    std::string path;
    std::optional<PointResult> point;
  };

  void Begin(const std::string& path, const ParsedPointFile& parsed) {
    CheckFile(path, parsed);
    reference_path_ = path;
    settings_ = parsed.settings;
    settings_text_ = parsed.settings_text;
    for (const PointKey& key : SweepPoints(settings_.sweep)) slots_[IdOf(key)];
  }

  std::string reference_path_;
  std::string settings_text_;
  PointFileSettings settings_;
  std::map<PointId, Slot> slots_;
};

using ReadFiles = std::vector<std::pair<std::string, ParsedPointFile>>;

// A resume with a smaller extent (fewer trials, a lower highest load)
// rewrites the files it takes with the new extent and leaves those of the
// points it dropped as they are. Of files that are of one run and disagree
// on the extent only, the extent whose sweep holds none of the others'
// points is the sweep's, and the others are left out, named together in one
// line. Returns which files are left out; none when there is no such extent
// (the collector then refuses the files as of another run).
std::vector<bool> LeftOutByAShrink(const ReadFiles& files, bool say) {
  std::vector<bool> left_out(files.size(), false);
  std::map<std::string, size_t> extents;  // settings_text -> its first file
  for (size_t k = 0; k < files.size(); ++k) {
    if (files[k].second.identity_text != files.front().second.identity_text) return left_out;
    extents.emplace(files[k].second.settings_text, k);
  }
  if (extents.size() < 2) return left_out;
  const std::string* chosen = nullptr;
  for (const auto& [text, first] : extents) {
    std::set<PointId> sweep;
    for (const PointKey& key : SweepPoints(files[first].second.settings.sweep)) {
      sweep.insert(IdOf(key));
    }
    const bool holds_no_other = std::none_of(files.begin(), files.end(), [&](const auto& f) {
      return f.second.settings_text != text && sweep.count(IdOf(f.second.point.key)) != 0;
    });
    if (!holds_no_other) continue;
    if (chosen != nullptr) return left_out;  // two could be the sweep
    chosen = &text;
  }
  if (chosen == nullptr) return left_out;
  size_t count = 0;
  size_t first = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    left_out[k] = files[k].second.settings_text != *chosen;
    if (left_out[k] && count++ == 0) first = k;
  }
  if (!say) return left_out;
  std::fprintf(
      stderr,
      "quorlen: --merge: %zu point files of a larger sweep, left by a resume that made it "
      "smaller, are not merged (the first: %s, %s)\n",
      count, EscapeForMessage(files[first].first).c_str(),
      EscapeForMessage(FirstDifferentLine(files[first].second.settings_text, *chosen)).c_str());
  return left_out;
}

// The run the shards made together, as one run would have been configured.
RunConfig ConfigOfSweep(const std::string& root, const PointFileSettings& settings) {
  RunConfig config;
  static_cast<SweepSettings&>(config) = settings.sweep;
  config.has_seed = true;
  config.seed = settings.seed;
  config.out_dir = root;
  config.rng = StreamKind::PHILOX;
  config.merge = true;  // run.json says how the files were made
  // The file is not at hand: run.json's option names the topology.
  if (settings.sweep.IsTopology()) {
    config.topology_files = {TopologyFile{settings.sweep.topology->name, *settings.sweep.topology, {}}};
  }
  return config;
}

// False if a stop signal came before the last point was written.
bool WriteResultFiles(const std::string& root, const PointFileSettings& settings,
                      const std::vector<PointResult>& points, bool* files_ok) {
  const RunConfig config = ConfigOfSweep(root, settings);
  StartRun(root);
  SweepWriter writer(config, settings.seed);
  const size_t stop_after = StopAfterPointsForTests();
  size_t written = 0;
  for (const PointResult& point : points) {
    if (stop_after != 0 && written++ == stop_after) TakeStopSignal(SIGTERM);
    if (StopSignal() != 0) {
      writer.Stop();
      return false;
    }
    writer.Write(point);
  }
  *files_ok = writer.Finish();
  return true;
}

// The points of the root, checked; nothing when a check failed (said) or a
// stop signal came (the status in `status`).
// `say_left_out`: name the files left out (a check before the merge proper
// leaves that to it).
std::optional<std::vector<PointResult>> CollectPoints(const std::string& root,
                                                      const CommandLine& command,
                                                      PointFileSettings* settings, int* status,
                                                      bool say_left_out,
                                                      MissingPoints* missing = nullptr) {
  PointCollector collector;
  std::vector<PointResult> points;
  try {
    ReadFiles files;
    for (const std::string& path : ListPointFiles(PointDirectory(root))) {
      if (StopSignal() != 0) {
        *status = ReportMergeStop(StopSignal(), false, command);
        return std::nullopt;
      }
      ParsedPointFile parsed;
      std::string error;
      if (!ParsePointFile(ReadPointFile(path), &parsed, &error)) {
        throw MergeError{path + ": " + error};
      }
      CheckFile(path, parsed);
      files.emplace_back(path, std::move(parsed));
    }
    const std::vector<bool> left_out = LeftOutByAShrink(files, say_left_out);
    for (size_t k = 0; k < files.size(); ++k) {
      if (!left_out[k]) collector.Add(files[k].first, std::move(files[k].second));
    }
    points = collector.TakeInSweepOrder();
  } catch (const MergeError& e) {
    // Paths and texts read from the point files, shown on one line.
    std::fprintf(stderr, "quorlen: --merge: %s\n", EscapeForMessage(e.message).c_str());
    *status = 2;
    return std::nullopt;
  } catch (const MissingPointsError& e) {
    *status = 2;
    if (missing != nullptr) {
      *missing = e.missing;
    } else {
      std::fprintf(stderr, "quorlen: --merge: %s\n", DescribeMissing(e.missing, "").c_str());
    }
    return std::nullopt;
  }
  if (settings != nullptr) *settings = collector.settings();
  *status = 0;
  return points;
}

}  // namespace

int ReportMergeStop(int signal, bool written, const CommandLine& command) {
  std::string again;
  for (const std::string& word : command.words) {
    again += (again.empty() ? "" : " ") + QuoteForShell(word);
  }
  std::fprintf(stderr, "quorlen: --merge stopped by %s; %s; merge again with: %s\n",
               signal == SIGINT ? "SIGINT" : "SIGTERM",
               written ? "the result files it began are incomplete, the point files are kept"
                       : "nothing was written",
               again.c_str());
  return StopStatus(signal);
}

std::string DescribeMissing(const MissingPoints& missing, const std::string& case_name) {
  const std::string of = std::to_string(missing.count) + " of " + std::to_string(missing.points);
  return of + (missing.count == 1 ? " points is" : " points are") + " missing; the first: " +
         (case_name.empty() ? "" : "case " + EscapeForMessage(case_name) + ", ") +
         DescribePoint(missing.first) + " (" + PointFileName(missing.first) + ")";
}

int CheckPointFiles(const std::string& root, const CommandLine& command,
                    PointFileSettings* settings, MissingPoints* missing) {
  int status = 0;
  CollectPoints(root, command, settings, &status, false, missing);
  return status;
}

int RunMerge(const std::string& root, const CommandLine& command, PointFileSettings* settings) {
  PointFileSettings merged;
  int status = 0;
  const std::optional<std::vector<PointResult>> points =
      CollectPoints(root, command, &merged, &status, true);
  if (!points) return status;
  // Taken once the points are known to be good, so that a refused merge
  // leaves the root as it was.
  const std::optional<RunLock> lock = ClaimResultRoot(root);
  if (!lock) return 1;
  if (settings != nullptr) *settings = merged;
  if (!PrepareResultDirectories(root, merged.sweep)) return 1;
  bool files_ok = false;
  if (!WriteResultFiles(root, merged, *points, &files_ok)) {
    return ReportMergeStop(StopSignal(), true, command);
  }
  return files_ok ? 0 : 1;
}

}  // namespace quorlen
