#include "driver/sweep.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "channel/collision_report.h"
#include "driver/run_lock.h"
#include "driver/simulation.h"
#include "driver/tick_loop.h"
#include "model/node_init.h"
#include "output/message_text.h"
#include "output/node_stat.h"
#include "output/result_files.h"
#include "output/result_record.h"
#include "output/summary_tables.h"

namespace quorlen {

namespace {

constexpr int32_t FIRST_DATA_LENGTH = 1472;  // bytes of application data
constexpr int32_t LAST_DATA_LENGTH = 1472;
constexpr int32_t DATA_LENGTH_STEP = 100;

void MakeDirectory(const std::string& path) {
  ::mkdir(path.c_str(), 0755);  // an existing directory is fine
}

// Prints a duration as days, hours, minutes and seconds.
void PrintDuration(FILE* out, uint64_t e, const char* seconds_format) {
  std::fprintf(out, "%ldd ", static_cast<long>(e / 86400));
  e %= 86400;
  std::fprintf(out, "%ldh ", static_cast<long>(e / 3600));
  e %= 3600;
  std::fprintf(out, "%ldm ", static_cast<long>(e / 60));
  std::fprintf(out, seconds_format, static_cast<long>(e % 60));
}

uint64_t SecondsSince(time_t start) {
  return static_cast<uint64_t>(std::difftime(std::time(nullptr), start));
}

struct SweepClock {
  time_t run_start = 0;
  time_t load_start = 0;
  int32_t completed = 0;  // load points of the whole run, never reset
};

void PrintTimes(const Simulation& sim, SweepClock& clock) {
  std::printf("|\n elapsed time : ");
  PrintDuration(stdout, SecondsSince(clock.run_start), "%lds\n");
  const double per_load = std::difftime(std::time(nullptr), clock.load_start);
  clock.completed += 1;
  std::printf("ramaining time : ");
  const uint64_t r = static_cast<uint64_t>(
      per_load * static_cast<double>(sim.config.LoadPoints() - clock.completed));
  PrintDuration(stdout, r, "%lds\n\n");
}

void RunLoadPoint(Simulation& sim, SweepClock& clock, int32_t trial, int32_t load_kbps) {
  sim.temp_non = 0;
  clock.load_start = std::time(nullptr);
  std::printf("packet size = %d\n", sim.PACKET_PAYLOAD_LENGTH);
  std::printf("trial = %d  load = %f\n", trial + 1, load_kbps / 1000.0);
  SetOfferedLoad(sim, load_kbps);
  std::printf("λ(pkt/sec) = %f\tload = %f\n", 1000.0 * sim.g_ariv_rate, load_kbps / 1000.0);
  InitAllNode(sim);
  ClearLoadPointCounters(sim);
  std::printf("0%%|    |    |100%%\n");
  std::printf("  |");
  RunLoadPointTicks(sim);
  PrintTimes(sim, clock);
  WriteNodeStat(sim, trial, load_kbps);
  WriteCollision(sim, trial, load_kbps);
  WriteResult(sim);
  std::printf("g_counter=%d\n", sim.g_counter);
  FlushPerLoadFiles(sim);
}

void WriteRunTime(Simulation& sim, const SweepClock& clock) {
  uint64_t e = SecondsSince(clock.run_start);
  const char* label = "simulation run time : ";
  std::fputs(label, stdout);
  Print(sim.files.g_fp, "%s", label);
  const long days = static_cast<long>(e / 86400);
  e %= 86400;
  const long hours = static_cast<long>(e / 3600);
  e %= 3600;
  const long minutes = static_cast<long>(e / 60);
  const long seconds = static_cast<long>(e % 60);
  std::printf("%ldd ", days);
  Print(sim.files.g_fp, "%ldd ", days);
  std::printf("%ldh ", hours);
  Print(sim.files.g_fp, "%ldh ", hours);
  std::printf("%ldm ", minutes);
  Print(sim.files.g_fp, "%ldm ", minutes);
  std::printf("%lds\n\n", seconds);
  Print(sim.files.g_fp, "%lds\n\n", seconds);
}

// A failed allocation ends the run at once with status 1 and no message.
void AllocateResults(Simulation& sim, size_t records) {
  try {
    sim.result.assign(records, RESULT{});
  } catch (const std::bad_alloc&) {
    std::exit(1);
  }
}

int64_t ChooseSeed(const RunConfig& config) {
  return config.has_seed ? config.seed : static_cast<int64_t>(std::time(nullptr));
}

// Whether the run may write into its root. Returns false, having said why, if
// another run owns the root. A lock that cannot be had at all (a root that
// could not be made, a file system without locks) does not stop the run, as a
// result file that cannot be created does not either.
bool MayWriteIntoRoot(const RunLock& lock, const std::string& root) {
  switch (lock.state()) {
    case RunLock::HELD:
      return true;
    case RunLock::HELD_ELSEWHERE:
      if (lock.holder() > 0) {
        std::fprintf(stderr, "quorlen: another run (pid %ld) is writing into %s\n",
                     static_cast<long>(lock.holder()), EscapeForMessage(root).c_str());
      } else {
        std::fprintf(stderr, "quorlen: another run is writing into %s\n",
                     EscapeForMessage(root).c_str());
      }
      return false;
    case RunLock::UNAVAILABLE:
      std::fprintf(stderr, "quorlen: cannot lock %s: %s; other runs are not kept out\n",
                   EscapeForMessage(lock.path()).c_str(), std::strerror(lock.error()));
      return true;
  }
  return true;
}

}  // namespace

void SetOfferedLoad(Simulation& sim, int32_t load_kbps) {
  const double mbps = load_kbps / 1000.0;  // Mbit/s, that is bits per tick
  const double bits = sim.PACKET_PAYLOAD_LENGTH * 8.0;
  sim.g_ariv_rate = mbps / bits;
  sim.g_interval = load_kbps == 0 ? INT32_MIN : static_cast<int32_t>(bits / mbps);
}

void simulation(Simulation& sim) {
  SweepClock clock;
  clock.run_start = std::time(nullptr);
  if (!sim.AllocateNetwork()) std::exit(1);
  information(sim);
  const int64_t seed = ChooseSeed(sim.config);
  RandInitUniform(sim.rng, seed);
  std::printf("seed = %ld\n", static_cast<long>(seed));
  init_parameter(sim);

  for (int32_t trial = 0; trial < sim.config.trials; ++trial) {
    sim.g_counter = 0;
    for (int32_t l = 0; l <= sim.config.max_load; ++l) RunLoadPoint(sim, clock, trial, l * 1000);
  }
  WriteTotalResult(sim);
  WriteFinalTables(sim);
  WriteRunTime(sim, clock);
  sim.node.reset();
}

int RunProgram(Simulation& sim) {
  const std::string root = sim.config.out_dir;
  MakeDirectory(root);
  // Taken before any file is truncated and held until the last is closed.
  const RunLock lock = RunLock::TryAcquire(root);
  if (!MayWriteIntoRoot(lock, root)) return 1;
  std::printf("-----------------\n QUORLEN\n-----------------\n");
  std::printf("NODEのサイズは %lu byte\n", static_cast<unsigned long>(sizeof(NODE)));
  std::printf("RESULTのサイズは %lu byte\n", static_cast<unsigned long>(sizeof(RESULT)));
  const std::string design_dir = root + "/" + std::to_string(NUM_NODE) + "node_design";
  MakeDirectory(design_dir);

  bool files_ok = true;
  for (int32_t data = FIRST_DATA_LENGTH; data <= LAST_DATA_LENGTH; data += DATA_LENGTH_STEP) {
    sim.SetPayload(data);
    const std::string payload_dir = design_dir + "/" + std::to_string(sim.PACKET_PAYLOAD_LENGTH);
    std::printf("%s\n", payload_dir.c_str());
    MakeDirectory(payload_dir);
    MakeDirectory(payload_dir + "/fig");
    fileopen(sim, payload_dir);
    sim.load = sim.config.max_load;
    std::printf("load=%d\n", sim.load);
    AllocateResults(sim, static_cast<size_t>(sim.load) + 2);
    simulation(sim);
    sim.result.clear();
    std::fflush(stdout);
    files_ok = fileclose(sim) && files_ok;
  }
  return files_ok ? 0 : 1;
}

}  // namespace quorlen
