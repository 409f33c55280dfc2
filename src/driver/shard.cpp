/*
 * Computes one shard's share of a sweep and keeps every result as a point file of its own.
 * RunShard makes the directories, then lets RunPoints compute on worker threads; finished points
 * are reported from the workers, while the files are written on the calling thread in list order.
 * PointSettingsOf gives the settings stored in each file, which a merge compares across all files.
 */
#include "driver/shard.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "driver/options.h"
#include "driver/point_pool.h"
#include "driver/run_config.h"
#include "driver/sweep_points.h"
#include "output/file_creation.h"
#include "output/message_text.h"
#include "point/load_point.h"

namespace quorlen {

namespace {

// An existing directory is no error here, so the result of mkdir is not used.
void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// Whole or absent, also when the shard is killed.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  const int failure = ReplaceFile(path, bytes);
  if (failure != 0) *error = FileErrorText(failure);
  return failure == 0;
}

}  // namespace

std::string PointDirectory(const std::string& root) { return root + "/points"; }

PointFileSettings PointSettingsOf(const RunConfig& config) {
  PointFileSettings s;
  // A merge accepts only files whose program line equals its own kVersionLine.
  s.program = kVersionLine;
  s.seed = config.seed;
  s.rng = "philox";
  s.sweep = config;
  s.sweep.plain_ticks = false;  // how the ticks ran does not change a result
  return s;
}

int RunShard(const RunConfig& config) {
  const std::vector<PointKey> points = ShardPoints(config, config.shard_index, config.shard_count);
  const std::string dir = PointDirectory(config.out_dir);
  // mkdir makes one level at a time, so the parent has to come first.
  MakeDirectory(config.out_dir);
  MakeDirectory(dir);
  for (int32_t payload : config.payloads) MakeDirectory(dir + "/" + std::to_string(payload));
  std::printf("shard %d/%d: %zu load points into %s\n", config.shard_index, config.shard_count,
              points.size(), dir.c_str());
  std::fflush(stdout);

  const PointFileSettings settings = PointSettingsOf(config);
  const uint32_t seed = static_cast<uint32_t>(config.seed);
  bool ok = true;
  size_t done = 0;
  const time_t start = std::time(nullptr);
  RunPoints(
      points, WorkerCount(config.jobs),
      [&](const PointKey& key) { return RunLoadPoint(config, key, seed, nullptr); },
      [&](size_t, const PointResult& point) {
        // Needs no lock of its own: RunPoints calls this for one point at a time.
        ++done;
        std::printf("[%zu/%zu] packet size = %d  trial = %d  load = %d  (%.1f s)  elapsed %.0f s\n",
                    done, points.size(), point.key.payload, point.key.trial + 1,
                    point.key.load_kbps / 1000, point.wall_seconds,
                    std::difftime(std::time(nullptr), start));
        std::fflush(stdout);
      },
      [&](size_t, PointResult&& point) {
        const std::string path = dir + "/" + PointFileName(point.key);
        std::string error;
        if (!WriteWholeFile(path, FormatPointFile(settings, point), &error)) {
          std::fprintf(stderr, "quorlen: %s: %s\n", EscapeForMessage(path).c_str(), error.c_str());
          // A failed write does not stop the shard; the other points are still computed and
          // written, and the exit code is 1.
          ok = false;
        }
      });
  return ok ? 0 : 1;
}

}  // namespace quorlen
