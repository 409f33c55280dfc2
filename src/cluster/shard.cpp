/*
 * Runs a chosen set of load points and keeps each good one as a point file; no result tables are
 * written here. RunShard picks the share of shard K of N, while RunShardPoints accepts any list.
 * KeptPoints decides which points still have to run, RunPoints computes them, and a failure or a
 * stop request ends the loop early.
 */
#include "cluster/shard.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "cli/run_config.h"
#include "output/points/point_store.h"
#include "point/load_point.h"
#include "resume/kept_points.h"
#include "resume/stop_signal.h"
#include "sweep/payload_pass.h"
#include "sweep/point_failure.h"
#include "sweep/point_pool.h"
#include "sweep/sweep_points.h"

namespace quorlen {

int RunShard(const RunConfig& config, const CommandLine& args) {
  return RunShardPoints(config, args, ShardPoints(config, config.shard_index, config.shard_count));
}

int RunShardPoints(const RunConfig& config, const CommandLine& args,
                   std::vector<PointKey> points) {
  // An existing root is fine; one that cannot be made could keep no point.
  if (!MakeRootOrSay(config.out_dir)) return 1;
  KeptPoints kept(config, config.seed, std::move(points));
  std::printf("shard %d/%d: %zu load points into %s\n", config.shard_index, config.shard_count,
              kept.points().size(), PointDirectory(config.out_dir).c_str());
  std::fflush(stdout);
  if (!kept.Prepare()) return 1;

  std::vector<PointKey> keys;
  // ToRun gives indices into kept.points(), not keys. The progress total counts these alone: with
  // 10 points of which 6 are to run, the first line shows [1/6].
  for (size_t index : kept.ToRun()) keys.push_back(kept.points()[index]);
  const uint32_t seed = static_cast<uint32_t>(config.seed);
  size_t done = 0;
  const time_t start = std::time(nullptr);
  PointFailure failure;
  const bool complete = RunPoints(
      keys, WorkerCount(config.jobs),
      [&](size_t, const PointKey& key) {
        PointResult point = RunLoadPoint(config, key, seed, nullptr);
        // A point that Note reports as failed is not kept.
        if (!failure.Note(point)) kept.Keep(point, nullptr);
        return point;
      },
      [&](size_t, const PointResult& point) {
        if (!point.error.empty()) return;
        ++done;
        std::printf("[%zu/%zu] packet size = %d  trial = %d  load = %d  (%.1f s)  elapsed %.0f s\n",
                    done, keys.size(), point.key.payload, point.key.trial + 1,
                    point.key.load_kbps / 1000, point.wall_seconds,
                    std::difftime(std::time(nullptr), start));
        std::fflush(stdout);
      },
      [](size_t, PointResult&&) {}, [&] { return failure.Happened() || kept.StopRequested(); });
  // Tested before `complete`, because a failure also ends RunPoints early and would otherwise be
  // reported as a stop by signal.
  if (failure.Happened()) return failure.Report();
  if (!complete) return kept.ReportStop(StopSignal(), args);
  return kept.AllWritten() ? 0 : 1;
}

}  // namespace quorlen
