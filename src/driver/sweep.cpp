/*
 * Runs a whole sweep: for the payload it makes the output directories, opens the result files,
 * then steps through each trial and load point and closes the files again. RunProgram owns the
 * directories, the files and the exit status, and hands each payload to simulation, which
 * allocates the nodes, seeds the generator and loops over RunLoadPoint. The Simulation object
 * carries the state between these steps, so its payload, files and result records must be set
 * before simulation is called. SweepClock holds the wall-clock times behind the printed progress.
 */
#include "driver/sweep.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "channel/collision_report.h"
#include "driver/point_capture.h"
#include "driver/run_outputs.h"
#include "driver/simulation.h"
#include "driver/tick_loop.h"
#include "model/node_init.h"
#include "output/node_stat.h"
#include "output/result_files.h"
#include "output/result_record.h"
#include "output/summary_tables.h"

namespace quorlen {

namespace {

// The payload loop includes both bounds, so equal bounds give a single pass at 1472 bytes.
constexpr int32_t FIRST_DATA_LENGTH = 1472;  // bytes of application data
constexpr int32_t LAST_DATA_LENGTH = 1472;
constexpr int32_t DATA_LENGTH_STEP = 100;

// mkdir makes only the last path component, so callers create parents first.
void MakeDirectory(const std::string& path) {
  ::mkdir(path.c_str(), 0755);  // an existing directory is fine
}

// Prints a duration as days, hours, minutes and seconds.
void PrintDuration(FILE* out, uint64_t e, const char* seconds_format) {
  // Each division takes the whole units and the remainder goes on to the next: 93784 s prints as
  // 1d 2h 3m 4s.
  std::fprintf(out, "%ldd ", static_cast<long>(e / 86400));
  e %= 86400;
  std::fprintf(out, "%ldh ", static_cast<long>(e / 3600));
  e %= 3600;
  std::fprintf(out, "%ldm ", static_cast<long>(e / 60));
  // The format must hold exactly one long conversion.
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
  // Counted before the estimate, so the point just finished is not among those left. With 3 s for
  // this point and 10 points left, the estimate is 30 s.
  clock.completed += 1;
  std::printf("ramaining time : ");
  const uint64_t r = static_cast<uint64_t>(
      per_load * static_cast<double>(sim.config.LoadPoints() - clock.completed));
  PrintDuration(stdout, r, "%lds\n\n");
}

// The order matters: the arrival rate and cleared counters must be in place before the ticks run,
// and the writers must read the counters before the next load point clears them.
void RunLoadPoint(Simulation& sim, SweepClock& clock, RunOutputs& outputs, int32_t trial,
                  int32_t load_kbps) {
  const auto started = std::chrono::steady_clock::now();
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
  // Includes the output written above, not just the ticks; the steady clock is immune to changes
  // of the system time.
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  outputs.AddPoint(CapturePoint(sim, trial, load_kbps, took.count()));
  std::printf("g_counter=%d\n", sim.g_counter);
  FlushPerLoadFiles(sim);
}

// Writes to g_fp, so it must run before the files are closed.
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

// Without a given seed, runs started within the same second get the same one.
int64_t ChooseSeed(const RunConfig& config) {
  return config.has_seed ? config.seed : static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

// At 35000 kbit/s and 1500 bytes, 35 bits per tick over 12000 bits give a rate of about 0.0029 and
// an interval of 342, the fraction being cut off.
void SetOfferedLoad(Simulation& sim, int32_t load_kbps) {
  const double mbps = load_kbps / 1000.0;  // Mbit/s, that is bits per tick
  const double bits = sim.PACKET_PAYLOAD_LENGTH * 8.0;
  sim.g_ariv_rate = mbps / bits;
  // At zero load the quotient would be infinite, which cannot be converted to an integer, so
  // INT32_MIN stands in.
  sim.g_interval = load_kbps == 0 ? INT32_MIN : static_cast<int32_t>(bits / mbps);
}

void simulation(Simulation& sim, RunOutputs& outputs) {
  SweepClock clock;
  clock.run_start = std::time(nullptr);
  if (!sim.AllocateNetwork()) std::exit(1);
  information(sim);
  const int64_t seed = ChooseSeed(sim.config);
  // Seeded before both loops, not per load point, so a point's draws depend on the points run
  // before it.
  RandInitUniform(sim.rng, seed);
  std::printf("seed = %ld\n", static_cast<long>(seed));
  outputs.Start(seed);
  init_parameter(sim);

  for (int32_t trial = 0; trial < sim.config.trials; ++trial) {
    sim.g_counter = 0;
    // Includes max_load: a value of 35 gives 36 points, from 0 to 35000 kbit/s.
    for (int32_t l = 0; l <= sim.config.max_load; ++l) {
      RunLoadPoint(sim, clock, outputs, trial, l * 1000);
    }
  }
  WriteTotalResult(sim);
  WriteFinalTables(sim);
  WriteRunTime(sim, clock);
  outputs.EndPayload();
  sim.node.reset();
}

int RunProgram(Simulation& sim) {
  std::printf("-----------------\n QUORLEN\n-----------------\n");
  const std::string root = sim.config.out_dir;
  MakeDirectory(root);
  std::printf("NODEのサイズは %lu byte\n", static_cast<unsigned long>(sizeof(NODE)));
  std::printf("RESULTのサイズは %lu byte\n", static_cast<unsigned long>(sizeof(RESULT)));
  const std::string design_dir = root + "/" + std::to_string(NUM_NODE) + "node_design";
  MakeDirectory(design_dir);

  bool files_ok = true;
  RunOutputs outputs(sim.config);
  for (int32_t data = FIRST_DATA_LENGTH; data <= LAST_DATA_LENGTH; data += DATA_LENGTH_STEP) {
    sim.SetPayload(data);
    const std::string payload_dir = design_dir + "/" + std::to_string(sim.PACKET_PAYLOAD_LENGTH);
    std::printf("%s\n", payload_dir.c_str());
    MakeDirectory(payload_dir);
    MakeDirectory(payload_dir + "/fig");
    fileopen(sim, payload_dir);
    outputs.BeginPayload(payload_dir, sim.PACKET_PAYLOAD_LENGTH);
    sim.load = sim.config.max_load;
    std::printf("load=%d\n", sim.load);
    // Load points 0 to load need load + 1 records; this leaves one more.
    AllocateResults(sim, static_cast<size_t>(sim.load) + 2);
    simulation(sim, outputs);
    sim.result.clear();
    std::fflush(stdout);
    // fileclose stands first so that it runs even after an earlier failure; EndRun below does the
    // same.
    files_ok = fileclose(sim) && files_ok;
  }
  files_ok = outputs.EndRun() && files_ok;
  return files_ok ? 0 : 1;
}

}  // namespace quorlen
