// Speed of a default-length load point against the cost of the random draws
// it cannot avoid.
//
//   quorlen_bench [--ticks N] [--loads 0,5,10,20,35] [--draws N] [--plain-ticks] [--philox]
//                 [--rts-threshold N] [--payload P]
//
// Prints the time per draw of the generator alone and of the per-point
// Philox stream, then for every load the
// time per tick of one load point (seed fixed) and its ratio to one draw,
// their mean, and the peak resident memory of the process. The scenario
// flags set the RTS threshold and the payload in bytes as the run options do.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/node_init.h"
#include "point/simulation.h"
#include "point/tick_loop.h"
#include "stream/philox_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kSeed = 20261218;

struct BenchOptions {
  uint64_t ticks = 40000000;
  uint64_t draws = 100000000;
  std::vector<int> loads = {0, 5, 10, 20, 35};
  bool plain = false;
  bool philox = false;  // draw from a per-point Philox stream, as --rng philox
  int32_t rts_threshold = quorlen::DEFAULT_RTS_THRESHOLD;
  int32_t payload = 1500;  // bytes
};

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Draws of the exact stream in the fastest exact form, the one the quiet
// stretches use, keeping every value live. This is the floor of a tick.
double NanosecondsPerDraw(uint64_t draws) {
  quorlen::Random g;
  quorlen::RandInitUniform(g, kSeed);
  quorlen::SteadyStream stream(g);
  double sum = 0.0;
  const auto start = Clock::now();
  for (uint64_t k = 0; k < draws; ++k) sum += stream.Uniform01();
  const double ns = Seconds(start) * 1e9 / static_cast<double>(draws);
  if (sum < 0.0) std::puts("");  // keeps the loop from being optimised away
  return ns;
}

// The per-point stream of --rng philox in the same loop: one Philox call per
// four draws.
double NanosecondsPerPhiloxDraw(uint64_t draws) {
  quorlen::PhiloxStream stream(kSeed, quorlen::MakePointKey(1500, 0, 35));
  double sum = 0.0;
  const auto start = Clock::now();
  for (uint64_t k = 0; k < draws; ++k) sum += stream.Uniform01();
  const double ns = Seconds(start) * 1e9 / static_cast<double>(draws);
  if (sum < 0.0) std::puts("");
  return ns;
}

double NanosecondsPerTick(const BenchOptions& options, int load_mbps) {
  auto sim = std::make_unique<quorlen::Simulation>();
  sim->config.ticks = options.ticks;
  sim->config.warmup = options.ticks / 4;
  sim->config.plain_ticks = options.plain;
  sim->config.rts_threshold = options.rts_threshold;
  sim->SetPayload(options.payload - quorlen::PAYLOAD_HEADER_BYTES);
  if (!sim->AllocateNetwork()) std::exit(1);
  quorlen::RandInitUniform(sim->rng, kSeed);
  if (options.philox) {
    sim->uses_philox = true;
    sim->philox = quorlen::PhiloxStream(
        kSeed, quorlen::MakePointKey(static_cast<uint32_t>(options.payload), 0, load_mbps));
  }
  quorlen::SetOfferedLoad(*sim, load_mbps * 1000);
  quorlen::InitAllNode(*sim);
  quorlen::ClearLoadPointCounters(*sim);
  const auto start = Clock::now();
  quorlen::RunLoadPointTicks(*sim, nullptr);
  return Seconds(start) * 1e9 / static_cast<double>(options.ticks);
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<int> ParseLoads(const char* text) {
  std::vector<int> loads;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    loads.push_back(static_cast<int>(std::strtol(p, &end, 10)));
    p = (*end == ',') ? end + 1 : end;
    if (end == p && *p != '\0') break;
  }
  return loads;
}

BenchOptions ParseArguments(int argc, char** argv) {
  BenchOptions options;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool has_value = k + 1 < argc;
    if (arg == "--ticks" && has_value) {
      options.ticks = std::strtoull(argv[++k], nullptr, 10);
    } else if (arg == "--draws" && has_value) {
      options.draws = std::strtoull(argv[++k], nullptr, 10);
    } else if (arg == "--loads" && has_value) {
      options.loads = ParseLoads(argv[++k]);
    } else if (arg == "--plain-ticks") {
      options.plain = true;
    } else if (arg == "--philox") {
      options.philox = true;
    } else if (arg == "--rts-threshold" && has_value) {
      options.rts_threshold = static_cast<int32_t>(std::strtol(argv[++k], nullptr, 10));
    } else if (arg == "--payload" && has_value) {
      options.payload = static_cast<int32_t>(std::strtol(argv[++k], nullptr, 10));
    } else {
      std::fprintf(stderr,
                   "usage: quorlen_bench [--ticks N] [--loads a,b,...] [--draws N] "
                   "[--plain-ticks] [--philox] [--rts-threshold N] [--payload P]\n");
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchOptions options = ParseArguments(argc, argv);
  const double draw_ns = NanosecondsPerDraw(options.draws);
  std::printf("generator: %.3f ns per draw (%llu draws)\n", draw_ns,
              static_cast<unsigned long long>(options.draws));
  std::printf("philox stream: %.3f ns per draw (%llu draws)\n",
              NanosecondsPerPhiloxDraw(options.draws),
              static_cast<unsigned long long>(options.draws));
  std::printf("RTS threshold %d, payload %d bytes\n", options.rts_threshold, options.payload);
  std::printf("%8s %12s %10s\n", "Mbit/s", "ns/tick", "x draw");
  double sum = 0.0;
  for (int load : options.loads) {
    const double tick_ns = NanosecondsPerTick(options, load);
    sum += tick_ns;
    std::printf("%8d %12.3f %10.2f\n", load, tick_ns, tick_ns / draw_ns);
  }
  const double mean = sum / static_cast<double>(options.loads.size());
  std::printf("mean: %.3f ns per tick, %.2f x draw\n", mean, mean / draw_ns);
  std::printf("peak resident memory: %.1f MB\n", PeakResidentKilobytes() / 1024.0);
  return 0;
}
