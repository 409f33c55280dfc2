/*
 * Builds the result files of a whole sweep from the point files that separate shards left under
 * one root. RunMerge goes through three stages: CollectPoints reads and compares the files,
 * PointsInSweepOrder checks them against the sweep that their own settings describe, and
 * WriteResultFiles replays them through a SweepWriter. The first two stages write nothing and
 * throw MergeError at the first problem, which RunMerge turns into a message and exit code 2. Only
 * after both have passed is the root locked and its directories prepared.
 */
#include "driver/merge.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "driver/options.h"
#include "driver/payload_pass.h"
#include "driver/run_config.h"
#include "driver/shard.h"
#include "driver/sweep_points.h"
#include "driver/sweep_writer.h"
#include "output/message_text.h"
#include "output/point_file.h"
#include "output/result_files.h"

namespace quorlen {

namespace {

namespace fs = std::filesystem;

// The merge stops at the first problem; it is reported as bad input.
struct MergeError {
  std::string message;
};

// Names a point as the messages show it: trials count from 0 inside and from 1 here, and the load
// is cut to whole Mbit/s, so trial 0 at 35000 reads "trial 1, load 35".
std::string DescribePoint(const PointKey& key) {
  return "packet size " + std::to_string(key.payload) + ", trial " + std::to_string(key.trial + 1) +
         ", load " + std::to_string(key.load_kbps / 1000);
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
  // Directory iteration has no fixed order; sorting makes the same file the reference, and the
  // same problem the first one reported, whenever the same files are merged again.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string ReadPointFile(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) throw MergeError{path + ": " + ec.message()};
  if (size > POINT_FILE_MAX_BYTES) throw MergeError{path + ": too large for a point file"};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw MergeError{path + ": cannot be read"};
  return bytes.str();
}

// The settings a merge writes with must be those a run could have had.
void CheckSettings(const std::string& path, const PointFileSettings& s) {
  if (s.program != kVersionLine) {
    throw MergeError{path + ": written by " + s.program + ", not by " + kVersionLine};
  }
  // Only philox passes, which is why ConfigOfSweep can set that stream without reading it from the
  // file.
  if (s.rng != "philox" || s.seed < MIN_SEED || s.seed > MAX_SEED || !s.sweep.IsPossible()) {
    throw MergeError{path + ": settings that no run can have"};
  }
}

// The first line in which two settings blocks differ.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a);
  std::istringstream y(b);
  std::string la;
  std::string lb;
  while (std::getline(x, la) && std::getline(y, lb)) {
    if (la != lb) return "'" + la + "' against '" + lb + "'";
  }
  // Reached when one block is the beginning of the other, so that no pair of lines differs.
  return "different settings";
}

struct Collected {
  PointFileSettings settings;
  std::map<std::tuple<int32_t, int32_t, int32_t>, ParsedPointFile> points;
};

// Reads every point file, keyed by payload, trial and load. The first file gives the reference
// settings; the others must match its settings text exactly, so checking the values once is
// enough.
Collected CollectPoints(const std::string& root) {
  Collected c;
  std::string reference_path;
  std::string reference_settings;
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::string> paths;
  for (const std::string& path : ListPointFiles(PointDirectory(root))) {
    ParsedPointFile parsed;
    std::string error;
    if (!ParsePointFile(ReadPointFile(path), &parsed, &error)) {
      throw MergeError{path + ": " + error};
    }
    if (reference_path.empty()) {
      CheckSettings(path, parsed.settings);
      reference_path = path;
      reference_settings = parsed.settings_text;
      c.settings = parsed.settings;
    } else if (parsed.settings_text != reference_settings) {
      throw MergeError{path + ": from another run than " + reference_path + " (" +
                       FirstDifference(parsed.settings_text, reference_settings) + ")"};
    }
    const PointKey& key = parsed.point.key;
    const auto id = std::make_tuple(key.payload, key.trial, key.load_kbps);
    const auto known = c.points.find(id);
    if (known != c.points.end()) {
      // Overlapping shards may hold the same point. Equal result text makes the second copy
      // redundant; otherwise nothing tells which one is right, and the message names both files
      // through `paths`.
      if (known->second.result_text != parsed.result_text) {
        throw MergeError{path + ": " + DescribePoint(key) + " differs from " + paths[id]};
      }
      continue;  // the same point computed twice
    }
    // `id` is a copy, so it stays good when `parsed`, which `key` refers into, is moved from.
    paths[id] = path;
    c.points.emplace(id, std::move(parsed));
  }
  return c;
}

// Every point of the sweep, each once, and no other.
std::vector<PointResult> PointsInSweepOrder(Collected& c) {
  std::vector<PointResult> ordered;
  for (const PointKey& key : SweepPoints(c.settings.sweep)) {
    const auto found = c.points.find(std::make_tuple(key.payload, key.trial, key.load_kbps));
    if (found == c.points.end()) {
      throw MergeError{"missing point: " + DescribePoint(key) + " (" + PointFileName(key) + ")"};
    }
    if (found->second.point.window_ticks != c.settings.sweep.WindowLength()) {
      throw MergeError{PointFileName(key) + ": a window that its settings do not give"};
    }
    ordered.push_back(std::move(found->second.point));
    // Taking each found point out leaves in the map just the points that the sweep does not have,
    // which the check after the loop reports.
    c.points.erase(found);
  }
  if (!c.points.empty()) {
    const PointKey& key = c.points.begin()->second.point.key;
    throw MergeError{"a point outside the sweep: " + DescribePoint(key)};
  }
  return ordered;
}

// The run the shards made together, as one run would have been configured.
RunConfig ConfigOfSweep(const std::string& root, const PointFileSettings& settings) {
  RunConfig config;
  // Copies the sweep part alone; the members that RunConfig adds keep their defaults unless set
  // below.
  static_cast<SweepSettings&>(config) = settings.sweep;
  config.has_seed = true;
  config.seed = settings.seed;
  config.out_dir = root;
  config.rng = StreamKind::PHILOX;
  config.merge = true;  // run.json says how the files were made
  return config;
}

bool WriteResultFiles(const std::string& root, const PointFileSettings& settings,
                      const std::vector<PointResult>& points) {
  const RunConfig config = ConfigOfSweep(root, settings);
  StartRun(root);
  SweepWriter writer(config, settings.seed);
  for (const PointResult& point : points) writer.Write(point);
  return writer.Finish();
}

}  // namespace

// Returns 0 on success, 1 if the root cannot be claimed or a file could not be written, and 2 for
// point files that cannot be merged.
int RunMerge(const std::string& root) {
  Collected collected;
  std::vector<PointResult> points;
  try {
    collected = CollectPoints(root);
    points = PointsInSweepOrder(collected);
  } catch (const MergeError& e) {
    // Paths and texts read from the point files, shown on one line.
    std::fprintf(stderr, "quorlen: --merge: %s\n", EscapeForMessage(e.message).c_str());
    return 2;
  }
  // Taken once the points are known to be good, so that a refused merge
  // leaves the root as it was.
  const std::optional<RunLock> lock = ClaimResultRoot(root);
  if (!lock) return 1;
  PrepareResultDirectories(root, collected.settings.sweep);
  return WriteResultFiles(root, collected.settings, points) ? 0 : 1;
}

}  // namespace quorlen
