// Speed of the load points of a default run against the cost of the random
// draws they cannot avoid.
//
//   quorlen_bench [--ticks N] [--loads 0,5,10,...] [--draws N] [--plain-ticks] [--philox]
//                 [--rts-threshold N] [--payload P] [--pairs F] [--flows both]
//                 [--partner-distance M] [--random64] [--points-only] [--loop-only]
//
// Prints, in one run:
// - the plain generator loop: ns per draw of the exact stream, the floor of a
//   tick;
// - for every load (default 0 to 35 Mbit/s, the loads of a default run) the
//   time per tick of one load point of N ticks (seed fixed, window from N/4
//   as in a default run) with the ran1 draws made ahead on a thread of their
//   own and on the ticks' thread, the ticks that change state (event ticks)
//   per 1000 ticks, and the time and, where the processor's counters can be
//   read, the instructions per event tick beyond the draw of its tick (on
//   one thread);
// - the projected time of a full default run (2 trials of 40,000,000 ticks
//   per load) and its ratio to the plain generator loop over the same ticks,
//   with the drawing thread and on one thread;
// - the drawing thread alone and with the ticks' thread taking its chunks;
// - Philox against ran1 per draw and per point at 0, 10 and 35 Mbit/s, on the
//   portable path and on the fastest path of the processor, against ran1 on
//   one thread (as a Philox point runs) and with the drawing thread;
// - ns per tick and per event tick of lines of 5, 16 and 32 pairs at 5 and
//   35 Mbit/s (points of 2,000,000 ticks on one thread) and each against
//   5 pairs (the 10-node line), and of a random placement of 64 nodes with
//   32 flows over several hops beside them;
// - whole sweeps of 5 and 32 pairs (every load of a default run, points of
//   400,000 ticks, the draws made ahead where a run makes them; least of
//   three) and their ratio;
// - a saturated point (35 Mbit/s) with flows both ways at 30 m against the
//   same point of the default line, and their ratio;
// - the peak resident memory of the process.
// --points-only prints the load points and the projection alone, for a run
// under callgrind (bench/event_tick_instructions.sh); --loop-only the plain
// generator loop alone (bench/default_run.sh).
// --philox draws from a per-point Philox stream, as --rng philox; the
// scenario flags set the RTS threshold, the payload in bytes, the number of
// pairs on the line, flows both ways and the distance within a pair as the
// run options do; --random64 puts the random placement of 64 nodes in place
// of the line.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/node_init.h"
#include "point/simulation.h"
#include "point/tick_loop.h"
#include "stream/philox_stream.h"
#include "stream/uniform_chunks.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kSeed = 20261218;
constexpr double kDefaultRunTicksPerLoad = 2 * 40000000.0;  // 2 trials of 4e7 ticks

struct BenchOptions {
  uint64_t ticks = 4000000;
  uint64_t draws = 200000000;
  std::vector<int> loads;
  bool plain = false;
  bool philox = false;
  int32_t rts_threshold = quorlen::DEFAULT_RTS_THRESHOLD;
  int32_t payload = 1500;  // bytes
  int32_t pairs = 5;
  quorlen::FlowPattern flows = quorlen::FlowPattern::PAIRS;
  int32_t partner_distance = 1;                          // m, as the run's default
  std::optional<quorlen::TopologyDescription> topology;  // in place of the line
  bool points_only = false;
  bool loop_only = false;
};

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The processor's instruction counter for this thread, where the kernel lets
// the process read it (not in most virtual machines).
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd_ >= 0 && Read() < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool available() const { return fd_ >= 0; }
  // Instructions so far, or -1 when the counter cannot be read.
  long long Read() const {
    long long value = -1;
    if (fd_ < 0 || read(fd_, &value, sizeof value) != sizeof value) return -1;
    return value;
  }

 private:
  int fd_ = -1;
};

// The draws alone, every value kept live. Out of line, so that the sum stays
// in a register as it does in the quiet stretches.
[[gnu::noinline]] double SumOfDraws(quorlen::Random& g, uint64_t draws) {
  quorlen::SteadyStream stream(g);
  double sum = 0.0;
  for (uint64_t k = 0; k < draws; ++k) sum += stream.Uniform01();
  stream.Sync();
  return sum;
}

// Draws of the exact stream in the fastest exact form, the one the quiet
// stretches use. This is the floor of a tick.
double NanosecondsPerDraw(uint64_t draws, const InstructionCounter& counter,
                          double* instructions_per_draw) {
  quorlen::Random g;
  quorlen::RandInitUniform(g, kSeed);
  const long long before = counter.Read();
  const auto start = Clock::now();
  const double sum = SumOfDraws(g, draws);
  const double ns = Seconds(start) * 1e9 / static_cast<double>(draws);
  *instructions_per_draw = static_cast<double>(counter.Read() - before) / draws;
  if (sum < 0.0) std::puts("");  // keeps the loop from being optimised away
  return ns;
}

// The same draws made ahead on a thread of their own, taken a chunk at a time
// as a quiet stretch without arrivals takes them: the cost of a draw to the
// ticks when the drawing thread keeps up, and else the drawing thread's own.
[[gnu::noinline]] uint64_t CountChunkedDraws(quorlen::Random& g, uint64_t draws) {
  quorlen::ChunkedUniforms chunks;
  chunks.OpenRan1(g, true);
  uint64_t taken = 0;
  uint64_t not_below = 0;
  while (taken < draws) {
    if (chunks.empty()) chunks.NextChunk();
    const size_t count = chunks.size();
    not_below += chunks.CountNotBelow(0.0, count);
    chunks.Skip(count);
    taken += count;
  }
  chunks.Close();
  return not_below;
}

double NanosecondsPerChunkedDraw(uint64_t draws) {
  quorlen::Random g;
  quorlen::RandInitUniform(g, kSeed);
  const auto start = Clock::now();
  const uint64_t not_below = CountChunkedDraws(g, draws);
  const double ns = Seconds(start) * 1e9 / static_cast<double>(draws);
  if (not_below == 0) std::puts("");
  return ns;
}

// The drawing thread's own work without a thread to take its chunks: the
// chunks filled in turn into a ring of the same size. Against the chunked
// draws above, what the hand-over costs the drawing side.
double NanosecondsPerRingFill(uint64_t draws) {
  quorlen::Random g;
  quorlen::RandInitUniform(g, kSeed);
  std::vector<quorlen::Ran1Chunk> ring(quorlen::RAN1_RING_CHUNKS);
  const auto start = Clock::now();
  uint64_t filled = 0;
  for (uint64_t k = 0; filled < draws; ++k, filled += quorlen::RAN1_CHUNK_DRAWS) {
    quorlen::Ran1Chunk& chunk = ring[k % ring.size()];
    chunk.start = g;
    quorlen::FillRan1Draws(g, chunk.u, quorlen::RAN1_CHUNK_DRAWS);
  }
  const double ns = Seconds(start) * 1e9 / static_cast<double>(filled);
  if (ring[0].u[0] < 0.0) std::puts("");
  return ns;
}

// The producer alone and with the ticks' thread taking every chunk, least
// of three runs each.
void CompareHandOver(uint64_t draws) {
  double alone = 1e300;
  double taken = 1e300;
  for (int r = 0; r < 3; ++r) {
    alone = std::min(alone, NanosecondsPerRingFill(draws));
    taken = std::min(taken, NanosecondsPerChunkedDraw(draws));
  }
  std::printf(
      "drawing thread: %.3f ns per draw filling its ring alone, %.3f with the ticks' thread "
      "taking and scanning every chunk (x %.2f)\n",
      alone, taken, taken / alone);
}

// The per-point stream of --rng philox in the same loop, on one path.
[[gnu::noinline]] double SumOfPhiloxDraws(quorlen::PhiloxStream& stream, uint64_t draws) {
  double sum = 0.0;
  for (uint64_t k = 0; k < draws; ++k) sum += stream.Uniform01();
  return sum;
}

double NanosecondsPerPhiloxDraw(uint64_t draws, quorlen::PhiloxPath path) {
  quorlen::PhiloxStream stream(kSeed, quorlen::MakePointKey(1500, 0, 35), path);
  const auto start = Clock::now();
  const double sum = SumOfPhiloxDraws(stream, draws);
  const double ns = Seconds(start) * 1e9 / static_cast<double>(draws);
  if (sum < 0.0) std::puts("");
  return ns;
}

struct PointSpeed {
  double ns_per_tick;
  double events;        // event ticks of the point
  double instructions;  // of the whole point; negative when not counted
};

// The stream of a point: ran1, drawn ahead on a thread of its own or not,
// or a Philox stream on the given path, from `seed`.
struct PointStream {
  bool philox;
  quorlen::PhiloxPath path;
  bool ran1_thread = false;
  int64_t seed = kSeed;
};

PointSpeed RunPointOn(const BenchOptions& options, int load_mbps, const InstructionCounter& counter,
                      PointStream stream) {
  auto sim = std::make_unique<quorlen::Simulation>();
  sim->config.ticks = options.ticks;
  sim->config.warmup = options.ticks / 4;
  sim->config.plain_ticks = options.plain;
  sim->config.ran1_draw_thread = stream.ran1_thread;
  sim->config.rts_threshold = options.rts_threshold;
  sim->config.pairs = options.pairs;
  sim->config.flows = options.flows;
  sim->config.partner_distance = options.partner_distance;
  sim->config.topology = options.topology;
  sim->TakeScenario();
  sim->SetPayload(options.payload - quorlen::PAYLOAD_HEADER_BYTES);
  if (!sim->AllocateNetwork()) std::exit(1);
  quorlen::RandInitUniform(sim->rng, stream.seed);
  if (stream.philox) {
    sim->uses_philox = true;
    sim->philox = quorlen::PhiloxStream(
        static_cast<uint32_t>(stream.seed),
        quorlen::MakePointKey(static_cast<uint32_t>(options.payload), 0, load_mbps), stream.path);
  }
  quorlen::SetOfferedLoad(*sim, load_mbps * 1000);
  quorlen::InitAllNode(*sim);
  quorlen::ClearLoadPointCounters(*sim);
  const long long before = counter.Read();
  const auto start = Clock::now();
  quorlen::RunLoadPointTicks(*sim, nullptr);
  const double seconds = Seconds(start);
  const long long after = counter.Read();
  return PointSpeed{seconds * 1e9 / static_cast<double>(options.ticks),
                    static_cast<double>(sim->events.schedule.event_ticks),
                    counter.available() ? static_cast<double>(after - before) : -1.0};
}

PointSpeed RunPoint(const BenchOptions& options, int load_mbps, const InstructionCounter& counter,
                    bool ran1_thread) {
  return RunPointOn(options, load_mbps, counter,
                    {options.philox, quorlen::FastestPhiloxPath(), ran1_thread});
}

const char* PathName(quorlen::PhiloxPath path) {
  switch (path) {
    case quorlen::PhiloxPath::PORTABLE:
      return "portable";
    case quorlen::PhiloxPath::AVX2:
      return "AVX2";
    case quorlen::PhiloxPath::AVX512VL:
      return "AVX-512VL";
  }
  return "?";
}

// Philox against ran1, per draw and per point at 0, 10 and 35 Mbit/s, on
// every path this processor runs: the portable one (Random123 one block per
// call, the cost of the stream before the batched refill) and the vector
// ones. Every figure is the least of `repeats` runs, interleaved so that a
// neighbour's load on a shared machine falls on every stream alike; a point's
// figure is the sum over `seeds` seeds, since one seed's traffic can cost a
// few per cent more or less than another's whatever the stream. The ratios
// are to ran1.
void ComparePhiloxWithRan1(const BenchOptions& options, const InstructionCounter& counter) {
  constexpr int repeats = 3;
  constexpr int seeds = 4;
  // ran1 on one thread first, the reference of the ratios; ran1 with its
  // drawing thread second.
  std::vector<PointStream> streams = {{false, quorlen::PhiloxPath::PORTABLE, false},
                                      {false, quorlen::PhiloxPath::PORTABLE, true}};
  constexpr size_t kFirstPhilox = 2;
  for (const quorlen::PhiloxPath path :
       {quorlen::PhiloxPath::PORTABLE, quorlen::PhiloxPath::AVX2, quorlen::PhiloxPath::AVX512VL}) {
    if (quorlen::PhiloxPathIsAvailable(path)) streams.push_back({true, path});
  }
  const size_t count = streams.size();
  // The default path against ran1 with its thread, last.
  const size_t fastest = count - 1;
  auto print_row = [&](const char* label, const std::vector<double>& ns) {
    std::printf("%-10s %9.3f %9.3f", label, ns[0], ns[1]);
    for (size_t s = kFirstPhilox; s < count; ++s) {
      std::printf(" %9.3f %5.2f", ns[s], ns[s] / ns[0]);
    }
    std::printf(" %9.2f\n", ns[fastest] / ns[1]);
  };

  std::printf(
      "philox against ran1 (ns per draw, ns per tick over %d seeds), least of %d runs; the "
      "stream's default path is %s; x: against ran1 on one thread, x ahead: the default path "
      "against ran1 drawn ahead\n",
      seeds, repeats, PathName(quorlen::FastestPhiloxPath()));
  std::printf("%-10s %9s %9s", "", "ran1", "ahead");
  for (size_t s = kFirstPhilox; s < count; ++s) {
    std::printf(" %9s %5s", PathName(streams[s].path), "x");
  }
  std::printf(" %9s\n", "x ahead");

  const uint64_t draws = options.draws / 4;
  std::vector<double> draw_ns(count, 1e300);
  for (int r = 0; r < repeats; ++r) {
    double unused = 0.0;
    draw_ns[0] = std::min(draw_ns[0], NanosecondsPerDraw(draws, counter, &unused));
    draw_ns[1] = std::min(draw_ns[1], NanosecondsPerChunkedDraw(draws));
    for (size_t s = kFirstPhilox; s < count; ++s) {
      draw_ns[s] = std::min(draw_ns[s], NanosecondsPerPhiloxDraw(draws, streams[s].path));
    }
  }
  print_row("ns/draw", draw_ns);
  for (const int load : {0, 10, 35}) {
    std::vector<double> tick_ns(count, 0.0);
    for (int seed = 0; seed < seeds; ++seed) {
      std::vector<double> least(count, 1e300);
      for (int r = 0; r < repeats; ++r) {
        for (size_t s = 0; s < count; ++s) {
          PointStream stream = streams[s];
          stream.seed = kSeed + seed;
          least[s] = std::min(least[s], RunPointOn(options, load, counter, stream).ns_per_tick);
        }
      }
      for (size_t s = 0; s < count; ++s) tick_ns[s] += least[s] / seeds;
    }
    char label[32];
    std::snprintf(label, sizeof label, "%d Mbit/s", load);
    print_row(label, tick_ns);
  }
}

// 64 nodes at random in a square of 200 m, at 40 m of range some eight
// neighbours each, and 32 flows between random nodes that reach each other,
// mostly over several hops; the same placement in every run of the bench.
quorlen::TopologyDescription RandomPlacement() {
  constexpr int kNodes = 64;
  constexpr int kFlows = 32;
  constexpr double kSide = 200.0;  // m
  std::mt19937 g(20270104);
  const auto coordinate = [&g] { return static_cast<double>(g() % 20001) / 20000.0 * kSide; };
  quorlen::TopologyDescription t;
  t.name = "random64";
  for (int i = 0; i < kNodes; ++i) t.nodes.push_back({coordinate(), coordinate()});
  while (static_cast<int>(t.flows.size()) < kFlows) {
    const int32_t src = static_cast<int32_t>(g() % kNodes);
    const int32_t dst = static_cast<int32_t>(g() % kNodes);
    const bool taken = std::any_of(t.flows.begin(), t.flows.end(),
                                   [&](const auto& f) { return f.src == src && f.dst == dst; });
    if (src != dst && !taken && quorlen::Reaches(t, 40, src, dst)) t.flows.push_back({src, dst});
  }
  return t;
}

// ns per event tick: what a tick that changes state costs, the quiet ticks
// around it included.
double NanosecondsPerEvent(const PointSpeed& p, uint64_t ticks) {
  return p.events > 0 ? p.ns_per_tick * static_cast<double>(ticks) / p.events : 0.0;
}

// Lines of 5, 16 and 32 pairs at a light and a saturating load, on one
// thread: an event tick costs what the nodes in its reach cost, so a long
// line should cost about as much more as it has event ticks. Each figure is
// also given against the line of 5 pairs (10 nodes), per tick and per event
// tick.
void CompareLineLengths(const BenchOptions& options, const InstructionCounter& counter) {
  constexpr uint64_t kTicks = 2000000;
  constexpr int kLoads[] = {5, 35};
  constexpr int kPairs[] = {5, 16, 32};
  std::printf(
      "lines of F pairs in points of %llu ticks: ns per tick (events per 1000 ticks), x 5 pairs; "
      "ns per event tick, x 5 pairs\n",
      static_cast<unsigned long long>(kTicks));
  std::printf("%7s", "pairs");
  for (const int load : kLoads) {
    std::printf("  %9d Mbit/s %8s %9s %6s", load, "x 5 pairs", "ns/event", "x");
  }
  std::printf("\n");
  PointSpeed five[2] = {};
  const auto print_cells = [&](const PointSpeed& p, size_t k) {
    const double per_event = NanosecondsPerEvent(p, kTicks);
    const double five_per_event = NanosecondsPerEvent(five[k], kTicks);
    std::printf("  %7.2f (%5.1f) %8.2f %9.1f %6.2f", p.ns_per_tick, 1000.0 * p.events / kTicks,
                p.ns_per_tick / five[k].ns_per_tick, per_event,
                five_per_event > 0 ? per_event / five_per_event : 0.0);
  };
  for (const int pairs : kPairs) {
    BenchOptions line = options;
    line.ticks = kTicks;
    line.pairs = pairs;
    line.topology.reset();
    std::printf("%7d", pairs);
    for (size_t k = 0; k < 2; ++k) {
      const PointSpeed p = RunPoint(line, kLoads[k], counter, false);
      if (pairs == 5) five[k] = p;
      print_cells(p, k);
    }
    std::printf("\n");
  }
  BenchOptions random = options;
  random.ticks = kTicks;
  random.topology = RandomPlacement();
  std::printf("%7s", "random");
  for (size_t k = 0; k < 2; ++k) print_cells(RunPoint(random, kLoads[k], counter, false), k);
  std::printf("   (64 nodes at random in 200 m x 200 m, 32 flows)\n");
}

// Whole sweeps of 5 and 32 pairs: every load of a default run once, each
// point with the draws made ahead where a run with two cores makes them, so
// that the light loads, where a long line has few events, weigh as they do in
// a run. The least of three sweeps each, in turn: a sweep of short points
// varies by a third from run to run on a shared machine.
void CompareSweeps(const BenchOptions& options, const InstructionCounter& counter) {
  constexpr uint64_t kTicks = 400000;
  constexpr int kPairs[] = {5, 32};
  constexpr int kRepeats = 3;
  double seconds[2] = {1e300, 1e300};
  double events[2] = {0.0, 0.0};
  for (int r = 0; r < kRepeats; ++r) {
    for (size_t k = 0; k < 2; ++k) {
      BenchOptions line = options;
      line.ticks = kTicks;
      line.pairs = kPairs[k];
      line.topology.reset();
      double sweep = 0.0;
      events[k] = 0.0;
      for (int load = 0; load <= 35; ++load) {
        const PointSpeed p = RunPoint(line, load, counter, true);
        sweep += p.ns_per_tick * 1e-9 * static_cast<double>(kTicks);
        events[k] += p.events;
      }
      seconds[k] = std::min(seconds[k], sweep);
    }
  }
  std::printf(
      "sweeps of loads 0 to 35, points of %llu ticks, least of %d: 5 pairs %.3f s (%.0f event "
      "ticks), 32 pairs %.3f s (%.0f event ticks); 32 pairs x %.2f\n",
      static_cast<unsigned long long>(kTicks), kRepeats, seconds[0], events[0], seconds[1],
      events[1], seconds[1] / seconds[0]);
}

// A saturated point with flows both ways and the two nodes of a pair 30 m
// apart, where each acknowledgement restamps the relay's copy of its packet,
// against the same point of the default line; least of three runs each, on
// one thread.
void CompareBothWays(const BenchOptions& options, const InstructionCounter& counter) {
  constexpr int kLoad = 35;
  BenchOptions line = options;
  line.pairs = 5;
  line.topology.reset();
  line.flows = quorlen::FlowPattern::PAIRS;
  line.partner_distance = 1;
  BenchOptions both = line;
  both.flows = quorlen::FlowPattern::BOTH;
  both.partner_distance = 30;
  double line_ns = 1e300;
  double both_ns = 1e300;
  for (int r = 0; r < 3; ++r) {
    line_ns = std::min(line_ns, RunPoint(line, kLoad, counter, false).ns_per_tick);
    both_ns = std::min(both_ns, RunPoint(both, kLoad, counter, false).ns_per_tick);
  }
  std::printf(
      "saturated point (%d Mbit/s, %llu ticks): default line %.3f ns per tick, flows both ways "
      "30 m apart %.3f (x %.2f)\n",
      kLoad, static_cast<unsigned long long>(options.ticks), line_ns, both_ns, both_ns / line_ns);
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
    } else if (arg == "--pairs" && has_value) {
      options.pairs = static_cast<int32_t>(std::strtol(argv[++k], nullptr, 10));
    } else if (arg == "--flows" && has_value) {
      const std::string flows = argv[++k];
      if (flows != "pairs" && flows != "both") options.pairs = 0;  // refused below
      options.flows = flows == "both" ? quorlen::FlowPattern::BOTH : quorlen::FlowPattern::PAIRS;
    } else if (arg == "--partner-distance" && has_value) {
      options.partner_distance = static_cast<int32_t>(std::strtol(argv[++k], nullptr, 10));
    } else if (arg == "--random64") {
      options.topology = RandomPlacement();
    } else if (arg == "--points-only") {
      options.points_only = true;
    } else if (arg == "--loop-only") {
      options.loop_only = true;
    } else {
      std::fprintf(stderr,
                   "usage: quorlen_bench [--ticks N] [--loads a,b,...] [--draws N] "
                   "[--plain-ticks] [--philox] [--rts-threshold N] [--payload P] "
                   "[--pairs F] [--flows pairs|both] [--partner-distance M] [--random64] "
                   "[--points-only] [--loop-only]\n");
      std::exit(2);
    }
  }
  if (options.ticks < 40 || options.draws == 0 || options.pairs < quorlen::MIN_PAIRS ||
      options.pairs > quorlen::MAX_PAIRS || options.partner_distance < 1) {
    std::fprintf(stderr,
                 "quorlen_bench: --ticks at least 40, --draws at least 1, --pairs 1 to 32, "
                 "--flows pairs or both, --partner-distance at least 1\n");
    std::exit(2);
  }
  if (options.loads.empty()) {
    for (int load = 0; load <= 35; ++load) options.loads.push_back(load);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchOptions options = ParseArguments(argc, argv);
  const InstructionCounter counter;
  double instructions_per_draw = 0.0;
  const double draw_ns = NanosecondsPerDraw(options.draws, counter, &instructions_per_draw);
  std::printf("plain generator loop: %.3f ns per draw (%llu draws, %.2f s)\n", draw_ns,
              static_cast<unsigned long long>(options.draws),
              draw_ns * 1e-9 * static_cast<double>(options.draws));
  if (options.loop_only) return 0;
  std::printf("load points of %llu ticks%s%s, RTS threshold %d, payload %d bytes\n",
              static_cast<unsigned long long>(options.ticks),
              options.plain ? ", every tick through the full passes" : "",
              options.philox ? ", Philox streams" : "", options.rts_threshold, options.payload);
  // A Philox point never starts a thread: its draws are filled on the ticks' own.
  const bool ahead = !options.philox;
  std::printf("%7s %10s %8s %10s %8s %12s %14s %14s\n", "Mbit/s", "ns/tick", "x draw",
              ahead ? "1 thread" : "", ahead ? "x draw" : "", "events/1000", "ns/event",
              "instr/event");
  double run_seconds = 0.0;
  double one_thread_seconds = 0.0;
  for (int load : options.loads) {
    const PointSpeed p = RunPoint(options, load, counter, false);
    const double ticks = static_cast<double>(options.ticks);
    one_thread_seconds += p.ns_per_tick * 1e-9 * kDefaultRunTicksPerLoad;
    std::printf("%7d", load);
    if (ahead) {
      const PointSpeed a = RunPoint(options, load, counter, true);
      run_seconds += a.ns_per_tick * 1e-9 * kDefaultRunTicksPerLoad;
      std::printf(" %10.3f %8.2f", a.ns_per_tick, a.ns_per_tick / draw_ns);
    }
    // What an event tick costs beyond the draw every tick makes.
    const double event_ns = p.events > 0 ? (p.ns_per_tick - draw_ns) * ticks / p.events : 0.0;
    std::printf(" %10.3f %8.2f %12.2f %14.1f", p.ns_per_tick, p.ns_per_tick / draw_ns,
                1000.0 * p.events / ticks, event_ns);
    if (p.instructions >= 0 && p.events > 0) {
      std::printf(" %14.0f\n", (p.instructions - instructions_per_draw * ticks) / p.events);
    } else {
      std::printf(" %14s\n", "n/a");
    }
  }
  const double loop_seconds =
      draw_ns * 1e-9 * kDefaultRunTicksPerLoad * static_cast<double>(options.loads.size());
  if (ahead) {
    std::printf(
        "projected default run over these loads: %.1f s with the drawing thread, %.1f s on one "
        "thread; plain generator loop %.1f s; ratios %.2f and %.2f\n",
        run_seconds, one_thread_seconds, loop_seconds, run_seconds / loop_seconds,
        one_thread_seconds / loop_seconds);
  } else {
    std::printf(
        "projected default run over these loads: %.1f s, plain generator loop %.1f s, "
        "ratio %.2f\n",
        one_thread_seconds, loop_seconds, one_thread_seconds / loop_seconds);
  }
  if (!options.points_only) {
    CompareHandOver(options.draws / 4);
    ComparePhiloxWithRan1(options, counter);
    CompareLineLengths(options, counter);
    CompareSweeps(options, counter);
    CompareBothWays(options, counter);
  }
  std::printf("peak resident memory: %.1f MB\n", PeakResidentKilobytes() / 1024.0);
  return 0;
}
