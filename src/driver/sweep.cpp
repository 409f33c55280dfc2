#include "driver/sweep.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "driver/run_config.h"
#include "model/node.h"
#include "output/payload_output.h"
#include "output/point_result.h"
#include "output/result_files.h"
#include "output/result_record.h"
#include "output/summary_tables.h"
#include "point/load_point.h"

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

void PrintTimes(const RunConfig& config, SweepClock& clock) {
  std::printf("|\n elapsed time : ");
  PrintDuration(stdout, SecondsSince(clock.run_start), "%lds\n");
  const double per_load = std::difftime(std::time(nullptr), clock.load_start);
  clock.completed += 1;
  std::printf("ramaining time : ");
  const uint64_t r = static_cast<uint64_t>(
      per_load * static_cast<double>(config.LoadPoints() - clock.completed));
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

double ArrivalRate(int32_t payload, int32_t load_kbps) {
  return (load_kbps / 1000.0) / (payload * 8.0);
}

void PrintPointHeader(const PointKey& key) {
  std::printf("packet size = %d\n", key.payload);
  std::printf("trial = %d  load = %f\n", key.trial + 1, key.load_kbps / 1000.0);
  std::printf("λ(pkt/sec) = %f\tload = %f\n", 1000.0 * ArrivalRate(key.payload, key.load_kbps),
              key.load_kbps / 1000.0);
  std::printf("0%%|    |    |100%%\n");
  std::printf("  |");
}

// One point of a single-stream sweep, with its console lines around it.
void RunPointInOrder(const RunConfig& config, PayloadOutput& out, SweepClock& clock, Random& rng,
                     const PointKey& key) {
  clock.load_start = std::time(nullptr);
  PrintPointHeader(key);
  ConsoleMarks marks;
  const PointResult point = RunLoadPoint(config, key, rng, &marks);
  PrintTimes(config, clock);
  PrintProgressLine(stdout, point);
  WritePoint(out, point);
  std::printf("g_counter=%d\n", out.g_counter);
  FlushPerLoadFiles(out);
}

void WriteRunTime(PayloadOutput& out, const SweepClock& clock) {
  uint64_t e = SecondsSince(clock.run_start);
  const char* label = "simulation run time : ";
  std::fputs(label, stdout);
  Print(out.files.g_fp, "%s", label);
  const long days = static_cast<long>(e / 86400);
  e %= 86400;
  const long hours = static_cast<long>(e / 3600);
  e %= 3600;
  const long minutes = static_cast<long>(e / 60);
  const long seconds = static_cast<long>(e % 60);
  std::printf("%ldd ", days);
  Print(out.files.g_fp, "%ldd ", days);
  std::printf("%ldh ", hours);
  Print(out.files.g_fp, "%ldh ", hours);
  std::printf("%ldm ", minutes);
  Print(out.files.g_fp, "%ldm ", minutes);
  std::printf("%lds\n\n", seconds);
  Print(out.files.g_fp, "%lds\n\n", seconds);
}

// A failed allocation ends the run at once with status 1 and no message.
void AllocateResults(PayloadOutput& out, size_t records) {
  try {
    out.result.assign(records, RESULT{});
  } catch (const std::bad_alloc&) {
    std::exit(1);
  }
}

int64_t ChooseSeed(const RunConfig& config) {
  return config.has_seed ? config.seed : static_cast<int64_t>(std::time(nullptr));
}

// Both trials of the load sweep and the final output of one payload pass,
// every point drawing from one generator seeded once for the pass.
void RunPayloadPass(const RunConfig& config, int64_t seed, PayloadOutput& out) {
  SweepClock clock;
  clock.run_start = std::time(nullptr);
  information(out);
  Random rng;
  RandInitUniform(rng, seed);
  std::printf("seed = %ld\n", static_cast<long>(seed));
  init_parameter(out);

  for (int32_t trial = 0; trial < config.trials; ++trial) {
    out.g_counter = 0;
    for (int32_t l = 0; l <= config.max_load; ++l) {
      const PointKey key{out.PACKET_PAYLOAD_LENGTH, trial, l * 1000};
      RunPointInOrder(config, out, clock, rng, key);
    }
  }
  WriteTotalResult(out);
  WriteFinalTables(out);
  WriteRunTime(out, clock);
}

}  // namespace

int RunProgram(const RunConfig& config) {
  std::printf("-----------------\n QUORLEN\n-----------------\n");
  const std::string root = config.out_dir;
  MakeDirectory(root);
  std::printf("NODEのサイズは %lu byte\n", static_cast<unsigned long>(sizeof(NODE)));
  std::printf("RESULTのサイズは %lu byte\n", static_cast<unsigned long>(sizeof(RESULT)));
  const std::string design_dir = root + "/" + std::to_string(NUM_NODE) + "node_design";
  MakeDirectory(design_dir);

  const int64_t seed = ChooseSeed(config);  // read once, for every payload pass
  bool files_ok = true;
  for (int32_t data = FIRST_DATA_LENGTH; data <= LAST_DATA_LENGTH; data += DATA_LENGTH_STEP) {
    PayloadOutput out;
    out.config = config;
    out.SetPayload(data);
    const std::string payload_dir = design_dir + "/" + std::to_string(out.PACKET_PAYLOAD_LENGTH);
    std::printf("%s\n", payload_dir.c_str());
    MakeDirectory(payload_dir);
    MakeDirectory(payload_dir + "/fig");
    fileopen(out, payload_dir);
    out.load = config.max_load;
    std::printf("load=%d\n", out.load);
    AllocateResults(out, static_cast<size_t>(out.load) + 2);
    RunPayloadPass(config, seed, out);
    out.result.clear();
    std::fflush(stdout);
    files_ok = fileclose(out) && files_ok;
  }
  return files_ok ? 0 : 1;
}

}  // namespace quorlen
