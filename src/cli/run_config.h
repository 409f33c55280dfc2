// The quantities of a run that the command line may change: the sweep's own
// settings, and where and with which seed it runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/scenario_fields.h"
#include "model/sweep_settings.h"

namespace quorlen {

// Seeds of the generator: 1 to 2^31 - 2, the states of ran1.
constexpr int64_t MIN_SEED = 1;
constexpr int64_t MAX_SEED = 2147483646;

// The random stream of a run.
enum class StreamKind {
  RAN1,    // one generator, continued from point to point
  PHILOX,  // every load point its own stream, keyed by the seed and the point
};

// The values of the scenario options given as comma-separated lists, in the
// order given. An option given with one value (or not at all) has an empty
// list here and its value in SweepSettings; a listed option's field there
// holds the first value of its list.
struct StudyLists {
  // The lists of the scenario fields, each at the index of its field's id,
  // then that of --topology (indices into RunConfig::topology_files).
  static constexpr size_t TOPOLOGY = kScenarioFieldCount;
  std::array<std::vector<int32_t>, kScenarioFieldCount + 1> lists;

  std::vector<int32_t>& operator[](ScenarioFieldId id) { return lists[static_cast<size_t>(id)]; }
  const std::vector<int32_t>& operator[](ScenarioFieldId id) const {
    return lists[static_cast<size_t>(id)];
  }
};

struct RunConfig : SweepSettings {
  bool has_seed = false;
  int64_t seed = 0;
  std::string out_dir = "./result";
  // Without --interference-range it is the range, of every case of a study.
  bool has_interference_range = false;
  // --max-load and --loads both say which loads run: only one may be given.
  bool has_max_load = false;
  bool has_loads = false;
  StudyLists study;
  // --topology: the files as read, in the order given. The network of the
  // run is the first one's (SweepSettings::topology).
  std::vector<TopologyFile> topology_files;

  StreamKind rng = StreamKind::RAN1;
  int32_t jobs = 1;         // load points at once; 0 = one per core
  int32_t shard_index = 0;  // 1-based K of --shard K/N; 0 without --shard
  int32_t shard_count = 0;  // N of --shard K/N
  bool merge = false;       // write the result files from the point files under out_dir
  bool resume = false;      // take the points kept under out_dir/points, run the others
  // A case of a study: the study, not the case, says how a stop left it.
  bool in_study = false;

  bool IsShard() const { return shard_count > 0; }
};

}  // namespace quorlen
