#include "sweep/sweep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/run_config.h"
#include "model/node.h"
#include "model/traffic.h"
#include "output/points/point_result.h"
#include "output/points/point_tables.h"
#include "point/load_point.h"
#include "resume/kept_points.h"
#include "resume/stop_signal.h"
#include "sweep/payload_pass.h"
#include "sweep/point_failure.h"
#include "sweep/point_pool.h"
#include "sweep/sweep_points.h"
#include "sweep/sweep_writer.h"

namespace quorlen {

namespace {

void PrintTimes(const RunConfig& config, SweepClock& clock) {
  std::printf("|\n elapsed time : ");
  PrintDuration(stdout, SecondsSince(clock.run_start), "%lds\n");
  const double per_load = std::difftime(std::time(nullptr), clock.load_start);
  clock.completed += 1;
  std::printf("ramaining time : ");
  const uint64_t r =
      static_cast<uint64_t>(per_load * static_cast<double>(config.LoadPoints() - clock.completed));
  PrintDuration(stdout, r, "%lds\n\n");
}

// The console's progress bar: one mark per tenth of a load point.
class ConsoleMarks final : public TickProgress {
 public:
  void TenthReached() override {
    std::fputs("=", stdout);
    std::fflush(stdout);
  }
};

void PrintPointHeader(const PointKey& key) {
  std::printf("packet size = %d\n", key.payload);
  std::printf("trial = %d  load = %f\n", key.trial + 1, key.load_kbps / 1000.0);
  std::printf("λ(pkt/sec) = %f\tload = %f\n",
              1000.0 * ArrivalProbability(key.payload, key.load_kbps), key.load_kbps / 1000.0);
  std::printf("0%%|    |    |100%%\n");
  std::printf("  |");
}

int64_t ChooseSeed(const RunConfig& config) {
  return config.has_seed ? config.seed : static_cast<int64_t>(std::time(nullptr));
}

// A point of a single-stream sweep: every point draws on from where the
// previous one stopped, so they run one after the other.
class SingleStream {
 public:
  explicit SingleStream(int64_t seed) { RandInitUniform(rng_, seed); }
  PointResult Run(const SweepSettings& s, const PointKey& key, TickProgress* progress) {
    chain_.before = rng_;
    PointResult point = RunLoadPoint(s, key, rng_, progress);
    chain_.after = rng_;
    return point;
  }
  // The stream around the point that ran last.
  const StreamChain* LastChain() const { return &chain_; }
  // Goes on from where a point taken from its file left the stream.
  void Continue(const TakenPoint& taken) { rng_ = taken.chain->after; }

 private:
  Random rng_;
  StreamChain chain_;
};

// A point with its own stream, which may run anywhere.
class PointStreams {
 public:
  explicit PointStreams(int64_t seed) : seed_(static_cast<uint32_t>(seed)) {}
  PointResult Run(const SweepSettings& s, const PointKey& key, TickProgress* progress) const {
    return RunLoadPoint(s, key, seed_, progress);
  }
  const StreamChain* LastChain() const { return nullptr; }
  void Continue(const TakenPoint&) {}

 private:
  uint32_t seed_;
};

// One pass after the other, one point at a time, with the full console lines.
// A point taken from its file goes to the writers without them. Returns
// false if a stop signal came before the last point or a point failed.
template <class Streams>
bool RunPassesInOrder(const RunConfig& config, int64_t seed, KeptPoints& kept,
                      SweepWriter& writer, PointFailure& failure) {
  size_t index = 0;
  for (int32_t payload : config.payloads) {
    writer.BeginPass(payload);
    Streams streams(seed);  // ran1 starts again from the seed in every pass
    for (const PointKey& key : PayloadPoints(config, payload)) {
      if (const TakenPoint* taken = kept.Taken(index++)) {
        streams.Continue(*taken);
        writer.clock().completed += 1;
        writer.Write(taken->point);
        continue;
      }
      if (kept.StopRequested()) return false;
      writer.clock().load_start = std::time(nullptr);
      PrintPointHeader(key);
      ConsoleMarks marks;
      const PointResult point = streams.Run(config, key, &marks);
      if (failure.Note(point)) return false;
      kept.Keep(point, streams.LastChain());
      PrintTimes(config, writer.clock());
      PrintProgressLine(stdout, point, config);
      writer.Write(point);
      std::printf("g_counter=%d\n", writer.g_counter());
    }
  }
  return true;
}

// The console line of a point finished by one of several workers. The
// remaining time is the elapsed time per finished point of the whole pool.
class PoolProgress {
 public:
  explicit PoolProgress(size_t total) : total_(total), start_(std::time(nullptr)) {}

  void Finished(const PointResult& point) {
    ++done_;
    const uint64_t elapsed = SecondsSince(start_);
    const uint64_t remaining =
        static_cast<uint64_t>(static_cast<double>(elapsed) / static_cast<double>(done_) *
                              static_cast<double>(total_ - done_));
    // Workers finish points while the writers print on the main thread: the
    // line is written under the stream's lock, so that no other output
    // lands inside it.
    flockfile(stdout);
    std::printf("[%zu/%zu] packet size = %d  trial = %d  load = %d  (%.1f s)  elapsed ", done_,
                total_, point.key.payload, point.key.trial + 1, point.key.load_kbps / 1000,
                point.wall_seconds);
    PrintDuration(stdout, elapsed, "%lds");
    std::printf("  remaining ");
    PrintDuration(stdout, remaining, "%lds\n");
    std::fflush(stdout);
    funlockfile(stdout);
  }

 private:
  size_t total_;
  size_t done_ = 0;
  time_t start_;
};

// Every point of every pass on a pool of workers; the writers take the
// points in sweep order as they become ready, those taken from their files
// among them.
bool RunPassesOnPool(const RunConfig& config, int64_t seed, int32_t workers, KeptPoints& kept,
                     SweepWriter& writer, PointFailure& failure) {
  const std::vector<size_t> to_run = kept.ToRun();
  std::vector<PointKey> keys;
  for (size_t index : to_run) keys.push_back(kept.points()[index]);
  const PointStreams streams(seed);
  PoolProgress progress(keys.size());
  size_t next = 0;  // the next point of the sweep to write
  const auto write_taken_before = [&](size_t end) {
    for (; next < end; ++next) writer.Write(kept.Taken(next)->point);
  };
  const bool complete = RunPoints(
      keys, workers,
      [&](size_t, const PointKey& key) {
        PointResult point = streams.Run(config, key, nullptr);
        if (!failure.Note(point)) kept.Keep(point, nullptr);
        return point;
      },
      [&](size_t, const PointResult& point) {
        if (point.error.empty()) progress.Finished(point);
      },
      [&](size_t k, PointResult&& point) {
        if (failure.Happened()) return;  // the run fails: nothing more is written
        write_taken_before(to_run[k]);
        writer.Write(point);
        next = to_run[k] + 1;
      },
      [&] { return failure.Happened() || kept.StopRequested(); });
  if (!complete || failure.Happened()) return false;
  write_taken_before(kept.points().size());
  return true;
}

// One case of a study on the shared pool: its root, its kept points and,
// while its points are being written, its writer.
struct PooledCase {
  // Claims the case's root at once, before anything in it is written.
  explicit PooledCase(const RunConfig& c) : config(c), lock(ClaimResultRoot(config.out_dir)) {}
  RunConfig config;
  std::optional<RunLock> lock;
  std::unique_ptr<KeptPoints> kept;  // null for a case that cannot run
  std::unique_ptr<SweepWriter> writer;
  size_t next = 0;  // the next point of the case to write
  bool done = false;
  bool files_ok = true;

  bool runs() const { return kept != nullptr; }
};

// Opens the case's writer with the banner a single run prints first. What
// an earlier run derived in the case goes only now, as in a single run
// before its first point, so that a study that cannot go on removes nothing.
void OpenCase(PooledCase& c, int64_t seed) {
  std::printf("case %s\n", c.config.out_dir.c_str());
  RemoveEarlierDerivedFiles(c.config.out_dir, c.config);
  StartRun(c.config.out_dir);
  c.writer = std::make_unique<SweepWriter>(c.config, seed);
}

// Writes the case's taken points before `end` (opening it if need be).
void WriteTakenBefore(PooledCase& c, size_t end, int64_t seed) {
  for (; c.next < end; ++c.next) {
    if (!c.writer) OpenCase(c, seed);
    c.writer->Write(c.kept->Taken(c.next)->point);
  }
}

// The case's remaining taken points, its final tables and run.json.
void FinishCase(PooledCase& c, int64_t seed) {
  if (!c.runs()) return;
  WriteTakenBefore(c, c.kept->points().size(), seed);
  if (!c.writer) OpenCase(c, seed);
  c.files_ok = c.writer->Finish() && c.kept->AllWritten();
  c.writer.reset();
  c.done = true;
}

// A run whose directories cannot be made could keep none of its results:
// the console shows, as ever, the files of its first pass that cannot be
// created, and the run stops before its first point.
int StopWithoutDirectories(const RunConfig& config, int64_t seed) {
  StartRun(config.out_dir);
  SweepWriter writer(config, seed);
  writer.BeginPass(config.payloads.front());
  writer.Stop();
  return 1;
}

}  // namespace

int RunCasesOnPool(const std::vector<RunConfig>& configs, const CommandLine& args,
                   std::vector<int>& statuses, const std::function<void()>& starting) {
  CatchStopSignals();
  // Every case is claimed and checked before any point runs. A case that
  // cannot be written (its root taken by another run or planted, its
  // directories not made) was named, fails with status 1, and the others
  // run as they would without it.
  std::vector<std::unique_ptr<PooledCase>> cases;
  statuses.assign(configs.size(), 1);
  PooledCase* first_running = nullptr;
  for (const RunConfig& config : configs) {
    cases.push_back(std::make_unique<PooledCase>(config));
    PooledCase& c = *cases.back();
    if (!c.lock) continue;
    SayOtherResults(c.config.out_dir, c.config);
    if (!MakeResultDirectories(c.config.out_dir, c.config)) continue;
    auto kept = std::make_unique<KeptPoints>(c.config, ChooseSeed(c.config), SweepPoints(c.config));
    if (!kept->Prepare()) continue;
    c.kept = std::move(kept);
    if (first_running == nullptr) first_running = &c;
  }
  if (first_running == nullptr) return 1;
  if (starting) starting();
  const int64_t seed = ChooseSeed(configs.front());
  // The points of every case, case by case, each case's in its sweep order.
  std::vector<PointKey> keys;
  std::vector<std::pair<size_t, size_t>> owner;  // (case, index in the case's sweep)
  for (size_t k = 0; k < cases.size(); ++k) {
    if (!cases[k]->runs()) continue;
    for (size_t index : cases[k]->kept->ToRun()) {
      keys.push_back(cases[k]->kept->points()[index]);
      owner.emplace_back(k, index);
    }
  }
  const PointStreams streams(seed);
  PoolProgress progress(keys.size());
  PointFailure failure;
  size_t current = 0;  // the case being written; those before it are finished
  const auto finish_before = [&](size_t k) {
    for (; current < k; ++current) FinishCase(*cases[current], seed);
  };
  const bool complete = RunPoints(
      keys, WorkerCount(configs.front().jobs),
      [&](size_t k, const PointKey& key) {
        PooledCase& c = *cases[owner[k].first];
        PointResult point = streams.Run(c.config, key, nullptr);
        if (!failure.Note(point)) c.kept->Keep(point, nullptr);
        return point;
      },
      [&](size_t, const PointResult& point) {
        if (point.error.empty()) progress.Finished(point);
      },
      [&](size_t k, PointResult&& point) {
        if (failure.Happened()) return;  // the run fails: nothing more is written
        // Points come in order, so the cases before this point's are done.
        finish_before(owner[k].first);
        PooledCase& c = *cases[current];
        WriteTakenBefore(c, owner[k].second, seed);
        if (!c.writer) OpenCase(c, seed);
        c.writer->Write(point);
        c.next = owner[k].second + 1;
      },
      [&] { return failure.Happened() || first_running->kept->StopRequested(); });
  if (!complete || failure.Happened()) {
    // The case being written, or the first after it that runs.
    while (!cases[current]->runs()) ++current;
    if (cases[current]->writer) cases[current]->writer->Stop();
    if (failure.Happened()) return failure.Report();
    return cases[current]->kept->ReportStop(StopSignal(), args);
  }
  finish_before(cases.size());
  int status = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    const PooledCase& c = *cases[k];
    statuses[k] = c.runs() && c.files_ok ? 0 : 1;
    status = std::max(status, statuses[k]);
  }
  return status;
}

int RunSweep(const RunConfig& config, const CommandLine& args,
             const std::function<void()>& starting) {
  CatchStopSignals();
  const int64_t seed = ChooseSeed(config);  // read once, for every payload pass
  KeptPoints kept(config, seed, SweepPoints(config));
  if (kept.RefuseOtherSettings()) return 2;  // before anything is touched
  const std::optional<RunLock> lock = ClaimResultRoot(config.out_dir);
  if (!lock) return 1;
  if (!PrepareResultDirectories(config.out_dir, config)) return StopWithoutDirectories(config, seed);
  StartRun(config.out_dir);
  if (!kept.Prepare()) return 1;
  if (starting) starting();
  SweepWriter writer(config, seed);
  PointFailure failure;
  bool complete = false;
  if (config.rng == StreamKind::RAN1) {
    // The one stream's draws are made ahead on a second core, where there is one.
    RunConfig ran1 = config;
    ran1.ran1_draw_thread = UsableCpus() > 1;
    complete = RunPassesInOrder<SingleStream>(ran1, seed, kept, writer, failure);
  } else if (WorkerCount(config.jobs) == 1) {
    complete = RunPassesInOrder<PointStreams>(config, seed, kept, writer, failure);
  } else {
    complete = RunPassesOnPool(config, seed, WorkerCount(config.jobs), kept, writer, failure);
  }
  if (!complete) {
    writer.Stop();
    if (failure.Happened()) return failure.Report();
    return kept.ReportStop(StopSignal(), args);
  }
  const bool files_ok = writer.Finish();
  return files_ok && kept.AllWritten() ? 0 : 1;
}

}  // namespace quorlen
