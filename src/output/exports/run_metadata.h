// What a run was and how it went: written as run.json into every payload
// directory, so that a result directory can be trusted and repeated on its
// own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "output/exports/network_picture.h"

namespace quorlen {

// An option of the command line and the value the run used; std::monostate
// for an option whose default is not a value (no --seed: the clock).
struct RunOption {
  std::string name;  // without the leading "--"
  std::variant<std::monostate, int64_t, bool, std::string> value;
};

struct PointTiming {
  int32_t payload = 0;  // bytes
  int32_t trial = 0;    // 1-based, as the result files print it
  int32_t load_kbps = 0;
  double wall_seconds = 0.0;
};

struct RunMetadata {
  std::string program = "quorlen";
  std::string version;
  std::string source_revision;  // empty when the build did not know it
  std::vector<RunOption> options;
  int64_t seed = 0;  // the seed actually used
  std::string generator;
  std::string start_utc;  // ISO 8601, e.g. 2026-05-01T12:00:00Z
  std::string end_utc;    // empty while the run goes on
  double wall_seconds = 0.0;
  double cpu_seconds = 0.0;
  std::string host_name;
  int32_t cores = 0;    // CPUs the run was allowed to use
  int32_t workers = 0;  // threads that computed its points
  std::vector<std::string> payload_dirs;
  // A topology run's network: its name, every node with its position and
  // every flow with its route. A line run has none.
  std::string topology_name;
  std::optional<NetworkPicture> topology;
  std::vector<PointTiming> points;
  bool complete = false;
};

// Pretty-printed JSON, ending in a newline. Text that is not valid UTF-8
// (a path may hold any bytes) has each bad byte replaced by U+FFFD.
std::string FormatRunJson(const RunMetadata& metadata);

// A time point as UTC in ISO 8601 with seconds: "YYYY-MM-DDTHH:MM:SSZ".
std::string FormatUtc(int64_t seconds_since_epoch);

}  // namespace quorlen
