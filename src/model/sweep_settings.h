// The quantities of a sweep that decide its results: how long a load point
// runs, where its statistics window starts, how many trials and loads.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/topology_file.h"
#include "timing/frame_timing.h"

namespace quorlen {

// The ranges a sweep's settings may take.
constexpr uint64_t MIN_TICKS = 10;
constexpr uint64_t MAX_TICKS = 4000000000;
constexpr uint64_t TICKS_STEP = 10;  // the progress marks fall on tenths
constexpr int32_t MAX_TRIALS = 100;
constexpr int32_t MAX_LOAD_LIMIT = 1000;  // Mbit/s per flow
// Payload sizes in bytes: 28 bytes of IP and UDP header and at least one
// byte of data, at most the largest 802.11 MSDU.
constexpr int32_t MIN_PAYLOAD = 29;
constexpr int32_t MAX_PAYLOAD = 2304;
constexpr size_t MAX_PAYLOADS = 16;

// The scenario: the line of station pairs and the MAC parameters.
constexpr int32_t MIN_PAIRS = 1;
constexpr int32_t MAX_PAIRS = 32;
constexpr int32_t MIN_DISTANCE = 1;  // m, every distance and range
constexpr int32_t MAX_DISTANCE = 10000;
constexpr int32_t MIN_CW = 1;
constexpr int32_t MAX_CW = 1023;  // the largest contention window
constexpr int32_t MAX_RETRY_LIMIT = 31;
// The OFDM data rates of 802.11a, Mbit/s.
constexpr int32_t kDataRates[] = {6, 9, 12, 18, 24, 36, 48, 54};

constexpr bool IsDistance(int32_t metres) {
  return metres >= MIN_DISTANCE && metres <= MAX_DISTANCE;
}

constexpr bool IsDataRate(int32_t mbps) {
  for (const int32_t rate : kDataRates) {
    if (rate == mbps) return true;
  }
  return false;
}

// Rules between settings whose values are each in range.
enum class SettingsConflict {
  NONE,
  WARMUP_NOT_BELOW_TICKS,
  PARTNER_BEYOND_RANGE,      // no flow could deliver
  INTERFERENCE_BELOW_RANGE,  // a node would decode what it cannot sense
  CW_MIN_ABOVE_CW_MAX,
  ARRIVALS_ABOVE_ONE_PER_TICK,
  FLOW_OUT_OF_REACH,  // a topology's flow whose destination no route reaches
};

// Which flows the pairs carry.
enum class FlowPattern {
  PAIRS,  // flow k from node 2k to node 2k + 1
  BOTH,   // and flow F + k from node 2k + 1 to node 2k
};

// The patterns as the command line and the exports spell them, in enum order.
constexpr const char* kFlowPatternNames[] = {"pairs", "both"};

inline const char* FlowPatternName(FlowPattern p) { return kFlowPatternNames[static_cast<int>(p)]; }

// A payload list as the command line takes it and the files show it: "64,500,2304".
inline std::string PayloadListText(const std::vector<int32_t>& payloads) {
  std::string text;
  for (size_t k = 0; k < payloads.size(); ++k) {
    if (k > 0) text += ',';
    text += std::to_string(payloads[k]);
  }
  return text;
}
static_assert(static_cast<int>(FlowPattern::BOTH) == 1);

// A load list as a run keeps it: empty, or strictly increasing from 0 up to
// the highest load and not the plain 0, 1, ..., highest (which is kept empty,
// so that it is the default sweep in every file).
inline bool IsLoadList(const std::vector<int32_t>& loads, int32_t max_load) {
  if (loads.empty()) return true;
  bool ok = loads.front() >= 0 && loads.back() == max_load && max_load <= MAX_LOAD_LIMIT;
  for (size_t k = 1; k < loads.size(); ++k) ok = ok && loads[k] > loads[k - 1];
  const bool plain = loads.front() == 0 && loads.size() == static_cast<size_t>(max_load) + 1;
  return ok && !plain;
}

struct SweepSettings;

// Whether every setting of the scenario holds one of its values
// (scenario_fields.h).
bool ScenarioValuesArePossible(const SweepSettings& s);

struct SweepSettings {
  uint64_t ticks = 40000000;   // ticks of one load point
  uint64_t warmup = 10000000;  // first tick of the statistics window
  int32_t trials = 2;
  int32_t max_load = 35;     // highest offered load per flow, Mbit/s
  // The offered loads per flow in Mbit/s, strictly increasing, in the order a
  // trial runs them; empty for 0, 1, ..., max_load. When given, max_load is
  // its last value, so that every rule about the highest load reads it.
  std::vector<int32_t> loads;
  bool plain_ticks = false;  // run every tick through the full passes (same results)
  // Make the ran1 draws ahead on a thread of their own (same results); worth
  // it only with a second core to run on, and only at the loads whose ticks
  // have work of their own (point/tick_loop.cpp).
  bool ran1_draw_thread = false;
  int32_t rts_threshold = DEFAULT_RTS_THRESHOLD;  // DATA lengths above it are sent with RTS/CTS
  std::vector<int32_t> payloads = {1500};         // bytes; one pass of the sweep each

  // Geometry and MAC parameters.
  int32_t pairs = 5;                // F: 2F nodes
  int32_t pair_distance = 30;       // m between neighbouring pairs
  int32_t partner_distance = 1;     // m between the two nodes of a pair
  int32_t range = 40;               // m, transmission range (inclusive)
  int32_t interference_range = 40;  // m, carrier-sense range (inclusive), at least `range`
  FlowPattern flows = FlowPattern::PAIRS;
  int32_t cw_min = 15;
  int32_t cw_max = 1023;
  int32_t retry_limit = 7;  // a packet is sent at most retry_limit + 1 times
  int32_t data_rate = 54;   // Mbit/s of the DATA frames

  // A network read from a topology file in place of the line of pairs; the
  // line's own fields (pairs, distances, flows) then mean nothing.
  std::optional<TopologyDescription> topology;

  bool IsTopology() const { return topology.has_value(); }
  int32_t NodeCount() const {
    return IsTopology() ? static_cast<int32_t>(topology->nodes.size()) : 2 * pairs;
  }
  int32_t FlowCount() const {
    if (IsTopology()) return static_cast<int32_t>(topology->flows.size());
    return flows == FlowPattern::BOTH ? 2 * pairs : pairs;
  }
  // On the line flow k < F runs from node 2k to 2k + 1; flow F + k (both
  // ways) back.
  int32_t FlowSource(int32_t k) const {
    if (IsTopology()) return topology->flows[static_cast<size_t>(k)].src;
    return k < pairs ? 2 * k : 2 * (k - pairs) + 1;
  }
  int32_t FlowDestination(int32_t k) const {
    if (IsTopology()) return topology->flows[static_cast<size_t>(k)].dst;
    return k < pairs ? 2 * k + 1 : 2 * (k - pairs);
  }

  uint64_t WindowLength() const { return ticks - warmup; }
  // The loads of a trial, Mbit/s per flow, in the order they run.
  std::vector<int32_t> LoadList() const {
    if (!loads.empty()) return loads;
    std::vector<int32_t> all(static_cast<size_t>(max_load) + 1);
    for (int32_t l = 0; l <= max_load; ++l) all[static_cast<size_t>(l)] = l;
    return all;
  }
  int32_t LoadCount() const { return loads.empty() ? max_load + 1 : static_cast<int32_t>(loads.size()); }
  int32_t LoadPoints() const { return trials * LoadCount(); }

  // The first rule between settings that they break, each value being in its
  // own range: the checks of a command line and of a point file share them.
  SettingsConflict FindConflict() const {
    if (warmup >= ticks) return SettingsConflict::WARMUP_NOT_BELOW_TICKS;
    if (!IsTopology() && partner_distance > range) return SettingsConflict::PARTNER_BEYOND_RANGE;
    if (interference_range < range) return SettingsConflict::INTERFERENCE_BELOW_RANGE;
    if (cw_min > cw_max) return SettingsConflict::CW_MIN_ABOVE_CW_MAX;
    if (!payloads.empty() && OffersMoreThanOnePacketPerTick()) {
      return SettingsConflict::ARRIVALS_ABOVE_ONE_PER_TICK;
    }
    if (IsTopology() && FindUnreachableFlow(*topology, range) >= 0) {
      return SettingsConflict::FLOW_OUT_OF_REACH;
    }
    return SettingsConflict::NONE;
  }

  // A flow's arrival probability per tick is max_load / (8 x payload), and
  // the arrival trial draws once per tick for all flows: above one in total
  // the offered load would silently fall short of what was asked.
  bool OffersMoreThanOnePacketPerTick() const {
    return static_cast<int64_t>(FlowCount()) * max_load > int64_t{8} * payloads.front();
  }

  // Whether every value lies in its range: what a point file read from
  // elsewhere must satisfy before a merge writes with it.
  bool IsPossible() const {
    bool ok = ticks >= MIN_TICKS && ticks <= MAX_TICKS && ticks % TICKS_STEP == 0 && trials >= 1 &&
              trials <= MAX_TRIALS && max_load >= 0 && max_load <= MAX_LOAD_LIMIT &&
              !payloads.empty() && payloads.size() <= MAX_PAYLOADS &&
              IsLoadList(loads, max_load);
    for (size_t k = 0; k < payloads.size(); ++k) {
      ok = ok && payloads[k] >= MIN_PAYLOAD && payloads[k] <= MAX_PAYLOAD &&
           (k == 0 || payloads[k] > payloads[k - 1]);
    }
    ok = ok && ScenarioValuesArePossible(*this);
    ok = ok && (!IsTopology() || IsPossibleTopology(*topology));
    return ok && FindConflict() == SettingsConflict::NONE;
  }

  // What a topology file guarantees of its description: counts, coordinates
  // and flows between distinct existing nodes, no pair twice.
  static bool IsPossibleTopology(const TopologyDescription& t) {
    const auto nodes = static_cast<int64_t>(t.nodes.size());
    const auto flow_count = static_cast<int64_t>(t.flows.size());
    bool ok = IsTopologyName(t.name) && nodes >= MIN_TOPOLOGY_NODES &&
              nodes <= MAX_TOPOLOGY_NODES && flow_count >= MIN_TOPOLOGY_FLOWS &&
              flow_count <= MAX_TOPOLOGY_FLOWS;
    for (const TopologyNode& n : t.nodes) {
      ok = ok && std::fabs(n.x) <= MAX_TOPOLOGY_COORDINATE &&
           std::fabs(n.y) <= MAX_TOPOLOGY_COORDINATE;
    }
    for (size_t k = 0; ok && k < t.flows.size(); ++k) {
      const TopologyFlow& f = t.flows[k];
      ok = f.src >= 0 && f.src < nodes && f.dst >= 0 && f.dst < nodes && f.src != f.dst;
      for (size_t m = 0; ok && m < k; ++m) ok = !(t.flows[m] == f);
    }
    return ok;
  }
};

}  // namespace quorlen
