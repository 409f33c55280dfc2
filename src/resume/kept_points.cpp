#include "resume/kept_points.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <tuple>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cli/options.h"
#include "cli/resume_command.h"
#include "output/files/file_creation.h"
#include "output/files/file_reading.h"
#include "output/files/message_text.h"
#include "output/points/point_store.h"
#include "resume/stop_signal.h"
#include "stream/ran1.h"

namespace quorlen {

namespace {

Random SeededStream(int64_t seed) {
  Random g;
  RandInitUniform(g, seed);
  return g;
}

const char* SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

}  // namespace

KeptCount CountPointFiles(const std::string& root, const std::vector<PointKey>& points) {
  KeptCount count;
  for (const PointKey& key : points) {
    struct stat info {};
    ++count.points;
    if (::lstat(PointFilePath(root, key).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      ++count.kept;
    }
  }
  return count;
}

int ReportStudyStop(int signal, const std::string& root, const std::vector<KeptInCase>& cases,
                    const CommandLine& args, int64_t seed) {
  KeptCount all;
  std::string each;
  for (const KeptInCase& c : cases) {
    all.kept += c.count.kept;
    all.points += c.count.points;
    each += (each.empty() ? "" : ", ") + c.name + " " + std::to_string(c.count.kept) + " of " +
            std::to_string(c.count.points);
  }
  std::fprintf(stderr,
               "quorlen: stopped by %s: %zu of %zu load points are kept, in the points directory "
               "of each case under %s (%s); resume with: %s\n",
               SignalName(signal), all.kept, all.points, EscapeForMessage(root).c_str(),
               EscapeForMessage(each).c_str(), ResumeCommand(args, seed).c_str());
  return StopStatus(signal);
}

PointFileSettings PointSettingsOf(const RunConfig& config, int64_t seed) {
  PointFileSettings s;
  s.program = kVersionLine;
  s.rng = config.rng == StreamKind::PHILOX ? "philox" : "ran1";
  s.seed = seed;
  s.sweep = config;
  s.sweep.plain_ticks = false;  // how the ticks ran does not change a result
  s.sweep.ran1_draw_thread = false;
  return s;
}

std::string FaultOfPointFile(const ParsedPointFile& parsed) {
  const PointFileSettings& s = parsed.settings;
  if (s.program != kVersionLine) return "written by " + s.program + ", not by " + kVersionLine;
  if ((s.rng != "philox" && s.rng != "ran1") || s.seed < MIN_SEED || s.seed > MAX_SEED ||
      !s.sweep.IsPossible()) {
    return "settings that no run can have";
  }
  if (parsed.point.window_ticks != s.sweep.WindowLength()) {
    return "a window that its settings do not give";
  }
  return "";
}

KeptPoints::KeptPoints(const RunConfig& config, int64_t seed, std::vector<PointKey> points)
    : config_(config),
      seed_(seed),
      points_(std::move(points)),
      settings_(PointSettingsOf(config, seed)),
      identity_text_(FormatPointIdentity(settings_)),
      settings_text_(FormatPointSettings(settings_)),
      taken_(points_.size()),
      stop_after_(StopAfterPointsForTests()) {}

bool KeptPoints::Prepare() {
  if (config_.IsShard() && !RefuseOtherSweeps()) return false;
  MakePointDirectories(config_.out_dir, config_.payloads);
  RemoveLeftoverTemporaries(config_.out_dir, points_);
  if (!config_.resume) return true;
  AdoptFromOtherDirectories();
  if (config_.rng == StreamKind::RAN1) {
    TakeUnbrokenChains();
  } else {
    TakeMatchingFiles();
  }
  std::string copied;
  if (adopted_count_ > 0) {
    std::string from;
    for (const std::string& dir : adopted_from_) from += (from.empty() ? "" : ", ") + dir;
    copied = " (" + std::to_string(adopted_count_) + " of their files copied there from " +
             EscapeForMessage(from) + ", which hold points of the same settings)";
  }
  std::printf("resume: %zu of %zu load points taken from %s%s, %zu to run\n", taken_count_,
              points_.size(), PointDirectory(config_.out_dir).c_str(), copied.c_str(),
              points_.size() - taken_count_);
  std::fflush(stdout);
  return true;
}

const TakenPoint* KeptPoints::Taken(size_t index) const {
  return taken_[index] ? &*taken_[index] : nullptr;
}

std::vector<size_t> KeptPoints::ToRun() const {
  std::vector<size_t> indices;
  for (size_t k = 0; k < points_.size(); ++k) {
    if (!taken_[k]) indices.push_back(k);
  }
  return indices;
}

KeptPoints::Inspection KeptPoints::Inspect(size_t index) const {
  Inspection in;
  std::string bytes;
  bool absent = false;
  if (!ReadPointFileBytes(PointFilePath(config_.out_dir, points_[index]), &bytes, &in.reason,
                          &absent)) {
    in.state = absent ? FileState::ABSENT : FileState::DAMAGED;
    return in;
  }
  if (!ParsePointFile(bytes, &in.parsed, &in.reason)) {
    in.state = FileState::DAMAGED;
  } else if (in.parsed.identity_text != identity_text_) {
    in.state = FileState::FOREIGN;
    in.reason = "a point of other settings (" +
                FirstDifferentLine(in.parsed.identity_text, identity_text_) + ")";
    in.other_setting = FirstDifferentLines(in.parsed.identity_text, identity_text_);
  } else if (const std::string fault = FaultOfPointFile(in.parsed); !fault.empty()) {
    // A checksum says a file is whole, not that a run could have made it.
    in.state = FileState::DAMAGED;
    in.reason = fault;
  } else if (!(in.parsed.point.key == points_[index])) {
    in.state = FileState::FOREIGN;
    in.reason = "holds another point than its name says";
  } else {
    in.state = FileState::MATCHING;
  }
  return in;
}

namespace {

// The points directories beside a run's own under `search_root`: its own
// (for a case of a study, the study's root) and that of every directory in
// it, symbolic links not followed.
std::vector<std::string> PointDirectoriesBeside(const std::string& search_root,
                                                const std::string& own) {
  namespace fs = std::filesystem;
  std::vector<std::string> dirs;
  const auto add = [&](const std::string& dir) {
    std::error_code ec;
    if (dir != own && fs::is_directory(fs::symlink_status(dir, ec))) dirs.push_back(dir);
  };
  add(PointDirectory(search_root));
  std::error_code ec;
  for (fs::directory_iterator it(search_root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) add(PointDirectory(it->path().string()));
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

}  // namespace

// A point is the same point whichever case directory keeps it: one whose
// file is missing here is copied in from another that holds it with this
// run's identity, so that a study that adds a value to a list reruns only
// what no case holds. Copied, not linked, so that the two roots stay
// independent of each other.
void KeptPoints::AdoptFromOtherDirectories() {
  std::map<std::tuple<int32_t, int32_t, int32_t>, size_t> wanted;  // point -> index
  for (size_t k = 0; k < points_.size(); ++k) {
    struct stat info {};
    if (::lstat(PointFilePath(config_.out_dir, points_[k]).c_str(), &info) != 0 &&
        errno == ENOENT) {
      wanted[{points_[k].payload, points_[k].trial, points_[k].load_kbps}] = k;
    }
  }
  if (wanted.empty()) return;
  const std::string own = PointDirectory(config_.out_dir);
  const std::string search_root =
      config_.in_study ? config_.out_dir.substr(0, config_.out_dir.rfind('/')) : config_.out_dir;
  // Only the file a point has by its name is looked at, and only its head
  // until it is known to be of this run: a root may hold thousands.
  const std::string head = PointFileHead(settings_);
  for (const std::string& dir : PointDirectoriesBeside(search_root, own)) {
    bool used = false;
    for (auto at = wanted.begin(); at != wanted.end();) {
      const PointKey& key = points_[at->second];
      const std::string path = dir + "/" + PointFileName(key);
      std::string bytes;
      std::string error;
      bool absent = false;
      ParsedPointFile parsed;
      if (!RegularFileStartsWith(path, head) || !ReadPointFileBytes(path, &bytes, &error, &absent) ||
          !ParsePointFile(bytes, &parsed, &error) || parsed.identity_text != identity_text_ ||
          !(parsed.point.key == key)) {
        ++at;
        continue;
      }
      if (!WriteFile(key, bytes)) return;  // said why
      at = wanted.erase(at);
      ++adopted_count_;
      used = true;
    }
    if (used) adopted_from_.push_back(dir);
  }
}

// Shards of several sweeps may share a root by mistake; the results of one
// must not silently replace those of another.
bool KeptPoints::RefuseOtherSweeps() const {
  for (size_t k = 0; k < points_.size(); ++k) {
    const Inspection in = Inspect(k);
    if (in.state != FileState::FOREIGN) continue;
    std::fprintf(stderr,
                 "quorlen: %s: %s; it is not overwritten (remove it, or give another --out)\n",
                 EscapeForMessage(PointFilePath(config_.out_dir, points_[k])).c_str(),
                 EscapeForMessage(in.reason).c_str());
    return false;
  }
  return true;
}

bool KeptPoints::RefuseOtherSettings() const {
  if (!config_.resume || config_.IsShard()) return false;
  std::optional<std::pair<std::string, std::string>> first;
  size_t with_it = 0;
  for (size_t k = 0; k < points_.size(); ++k) {
    const Inspection in = Inspect(k);
    if (in.state == FileState::MATCHING) return false;  // points of this run are there
    if (!in.other_setting) continue;
    if (!first) first = in.other_setting;
    with_it += in.other_setting->first == first->first;
  }
  if (!first) return false;
  // A network differs by its positions in hex floats, which say little to
  // someone who edited or made the topology file anew.
  const bool network = first->first.rfind("topology", 0) == 0;
  std::fprintf(stderr,
               "quorlen: --resume: %zu kept points in %s have '%s' where this run has '%s', and "
               "none is of this run's settings; give the %s, or leave "
               "out --resume to run every point anew\n",
               with_it, EscapeForMessage(PointDirectory(config_.out_dir)).c_str(),
               EscapeForMessage(first->first).c_str(), EscapeForMessage(first->second).c_str(),
               network ? "topology file as it was when they were made" : "options they were made with");
  return true;
}

void KeptPoints::NameUnused(size_t index, const Inspection& in) const {
  if (in.state != FileState::DAMAGED && in.state != FileState::FOREIGN) return;
  std::fprintf(stderr, "quorlen: --resume: %s: %s; its point runs again\n",
               EscapeForMessage(PointFilePath(config_.out_dir, points_[index])).c_str(),
               EscapeForMessage(in.reason).c_str());
}

// The files of the pass after a break in its chain: whatever they hold, they
// follow on from a point that runs again. Named together in one line.
void KeptPoints::NameLaterFiles(size_t break_index) const {
  size_t count = 0;
  std::string first;
  for (size_t k = break_index + 1;
       k < points_.size() && points_[k].payload == points_[break_index].payload; ++k) {
    const std::string path = PointFilePath(config_.out_dir, points_[k]);
    if (::access(path.c_str(), F_OK) != 0) continue;
    if (count++ == 0) first = path;
  }
  if (count == 0) return;
  std::fprintf(stderr,
               "quorlen: --resume: %zu later point file%s of the pass (from %s on) follow%s on "
               "from a point that runs again; %s again\n",
               count, count == 1 ? "" : "s", EscapeForMessage(first).c_str(), count == 1 ? "s" : "",
               count == 1 ? "its point runs" : "their points run");
}

// Independent points: every matching file counts, wherever it lies.
void KeptPoints::TakeMatchingFiles() {
  for (size_t k = 0; k < points_.size(); ++k) {
    Inspection in = Inspect(k);
    if (in.state == FileState::MATCHING) {
      Take(k, std::move(in.parsed));
    } else {
      NameUnused(k, in);
    }
  }
}

// One stream through each payload pass: a point counts only if every point
// before it in its pass does and it starts where the one before it stopped.
void KeptPoints::TakeUnbrokenChains() {
  int32_t payload = -1;
  bool broken = false;
  Random expected;
  for (size_t k = 0; k < points_.size(); ++k) {
    if (points_[k].payload != payload) {
      payload = points_[k].payload;
      broken = false;
      expected = SeededStream(seed_);  // every pass starts again from the seed
    }
    if (broken) continue;
    Inspection in = Inspect(k);
    if (in.state == FileState::MATCHING && !(in.parsed.chain->before == expected)) {
      in.state = FileState::DAMAGED;
      in.reason = "its stream does not follow on from the point before it";
    }
    if (in.state != FileState::MATCHING) {
      NameUnused(k, in);
      NameLaterFiles(k);
      broken = true;
      continue;
    }
    expected = in.parsed.chain->after;
    Take(k, std::move(in.parsed));
  }
}

// A file of another extent is written again with this run's, so that the
// files of one root agree on their sweep, as the merge requires.
void KeptPoints::Take(size_t index, ParsedPointFile&& parsed) {
  const bool rewrite = parsed.settings_text != settings_text_;
  taken_[index] = TakenPoint{std::move(parsed.point), parsed.chain};
  ++taken_count_;
  ++written_;
  const TakenPoint& t = *taken_[index];
  if (rewrite) {
    WriteFile(t.point.key, FormatPointFile(settings_, t.point, t.chain ? &*t.chain : nullptr));
  }
}

void KeptPoints::Keep(const PointResult& point, const StreamChain* chain) {
  if (WriteFile(point.key, FormatPointFile(settings_, point, chain))) ++written_;
}

bool KeptPoints::StopRequested() const {
  // Asked where the next point would start (in the pool, under its lock), so
  // that no point starts once the hook's count of files is reached.
  if (stop_after_ != 0 && written_ - taken_count_ >= stop_after_ && StopSignal() == 0) {
    TakeStopSignal(SIGTERM);
  }
  return StopSignal() != 0;
}

bool KeptPoints::WriteFile(const PointKey& key, const std::string& bytes) {
  const std::string path = PointFilePath(config_.out_dir, key);
  std::string error;
  if (WritePointFileWhole(path, bytes, &error)) return true;
  // Named once: where one point file cannot be written the others mostly
  // cannot either, and the reason is the same. A root that could not be made
  // was named, with its reason, at the start.
  if (!failed_.exchange(true) && IsDirectory(config_.out_dir)) {
    std::fprintf(stderr, "quorlen: %s: %s\n", EscapeForMessage(path).c_str(), error.c_str());
  }
  return false;
}

int KeptPoints::ReportStop(int signal, const CommandLine& args) const {
  if (config_.in_study) return StopStatus(signal);
  std::fprintf(stderr,
               "quorlen: stopped by %s: %zu of %zu load points are kept in %s; resume with: %s\n",
               SignalName(signal), written_.load(), points_.size(),
               EscapeForMessage(PointDirectory(config_.out_dir)).c_str(),
               ResumeCommand(args, seed_).c_str());
  return StopStatus(signal);
}

}  // namespace quorlen
