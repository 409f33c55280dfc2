// The point files of a run: every load point it finishes is kept under
// ROOT/points as it finishes, and with --resume the points whose files are
// there and match the run are taken from them instead of being run.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/resume_command.h"
#include "cli/run_config.h"
#include "output/points/point_file.h"
#include "output/points/point_result.h"

namespace quorlen {

// The point files under `root` there are of `points` (whole files: they are
// written under another name and renamed), and how many points there are.
struct KeptCount {
  size_t kept = 0;
  size_t points = 0;
};
KeptCount CountPointFiles(const std::string& root, const std::vector<PointKey>& points);

// The stop line of a study: the points kept in all cases and in each, where
// they are, and the command that resumes the study. Returns the exit status.
struct KeptInCase {
  std::string name;  // the case's directory under the root
  KeptCount count;
};
int ReportStudyStop(int signal, const std::string& root, const std::vector<KeptInCase>& cases,
                    const CommandLine& args, int64_t seed);

// What every point file of this run says about it.
PointFileSettings PointSettingsOf(const RunConfig& config, int64_t seed);

// Why a point file that parsed cannot hold a point of a run of its own
// settings (another program wrote it, settings no run can have, a window its
// settings do not give), or empty. --resume and --merge check a file alike.
std::string FaultOfPointFile(const ParsedPointFile& parsed);

// A point read from its file instead of being run.
struct TakenPoint {
  PointResult point;
  std::optional<StreamChain> chain;  // ran1: where the point left the stream
};

class KeptPoints {
 public:
  // `points`: the run's points in the order it writes them (the sweep, or a
  // shard's share of it).
  KeptPoints(const RunConfig& config, int64_t seed, std::vector<PointKey> points);

  // Makes the point directories and removes the temporary files a killed run
  // left of these points. A shard refuses to overwrite the file of another
  // sweep's point. With --resume, first copies in the files of its points
  // that are missing here but kept, with this run's settings, seed and
  // generator, in the points directory of another case (or run) beside it
  // under the same root; then takes every point whose file matches the run (for ran1, the unbroken chain from the start of each payload pass),
  // names each damaged or foreign file it would have used on standard error,
  // and says on standard output how many points it took. Returns false,
  // having said why, if the run must not go on.
  bool Prepare();

  // With --resume (not a shard): whether the kept points are all of other
  // settings, none of this run's: a mistyped option would otherwise run
  // every point again over their files. Says so in one line, naming the
  // first setting that differs and how many kept points have it, and
  // touches nothing. The caller stops with status 2 (bad input).
  bool RefuseOtherSettings() const;

  const std::vector<PointKey>& points() const { return points_; }
  // The point at `index` of points() if it was taken, otherwise null.
  const TakenPoint* Taken(size_t index) const;
  // The indices of the points still to run, in order.
  std::vector<size_t> ToRun() const;

  // Writes the file of a point this run has just finished. Safe to call
  // from several threads at once; the first file that cannot be written is
  // named on standard error.
  void Keep(const PointResult& point, const StreamChain* chain);

  // Whether a stop signal asks the run to start no further point.
  bool StopRequested() const;

  // False once a point file could not be written.
  bool AllWritten() const { return !failed_.load(); }

  // The line of a run stopped by `signal`: how many points are kept and the
  // command that resumes it (said by the study for a study's case). Returns
  // the exit status.
  int ReportStop(int signal, const CommandLine& args) const;

 private:
  enum class FileState { ABSENT, DAMAGED, FOREIGN, MATCHING };
  struct Inspection {
    FileState state = FileState::ABSENT;
    std::string reason;  // DAMAGED and FOREIGN
    // FOREIGN by its settings: the first line in which they differ, the
    // file's and this run's.
    std::optional<std::pair<std::string, std::string>> other_setting;
    ParsedPointFile parsed;
  };

  Inspection Inspect(size_t index) const;
  bool RefuseOtherSweeps() const;
  void AdoptFromOtherDirectories();
  void TakeMatchingFiles();
  void TakeUnbrokenChains();
  void Take(size_t index, ParsedPointFile&& parsed);
  void NameUnused(size_t index, const Inspection& inspection) const;
  void NameLaterFiles(size_t break_index) const;
  bool WriteFile(const PointKey& key, const std::string& bytes);

  const RunConfig& config_;
  int64_t seed_;
  std::vector<PointKey> points_;
  PointFileSettings settings_;
  std::string identity_text_;
  std::string settings_text_;
  std::vector<std::optional<TakenPoint>> taken_;
  size_t taken_count_ = 0;
  // Files of this run's points copied in from the points directories of other
  // cases (or runs) under the same root, and the directories they came from.
  size_t adopted_count_ = 0;
  std::vector<std::string> adopted_from_;
  std::atomic<size_t> written_{0};
  std::atomic<bool> failed_{false};
  size_t stop_after_ = 0;  // test hook: SIGTERM after this many files, 0 = never
};

}  // namespace quorlen
