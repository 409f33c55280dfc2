// The quantities of a sweep that decide its results: how long a load point
// runs, where its statistics window starts, how many trials and loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
constexpr int32_t MAX_DISTANCE = 10000;  // m, every distance and range
constexpr int32_t MAX_CW = 1023;         // the largest contention window
constexpr int32_t MAX_RETRY_LIMIT = 31;
// The OFDM data rates of 802.11a, Mbit/s.
constexpr int32_t kDataRates[] = {6, 9, 12, 18, 24, 36, 48, 54};

// Which flows the pairs carry.
enum class FlowPattern {
  PAIRS,  // flow k from node 2k to node 2k + 1
  BOTH,   // and flow F + k from node 2k + 1 to node 2k
};

struct SweepSettings {
  uint64_t ticks = 40000000;   // ticks of one load point
  uint64_t warmup = 10000000;  // first tick of the statistics window
  int32_t trials = 2;
  int32_t max_load = 35;     // highest offered load per flow, Mbit/s
  bool plain_ticks = false;  // run every tick through the full passes (same results)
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

  int32_t NodeCount() const { return 2 * pairs; }
  int32_t FlowCount() const { return flows == FlowPattern::BOTH ? 2 * pairs : pairs; }
  // Flow k < F runs from node 2k to 2k + 1; flow F + k (both ways) back.
  int32_t FlowSource(int32_t k) const { return k < pairs ? 2 * k : 2 * (k - pairs) + 1; }
  int32_t FlowDestination(int32_t k) const { return k < pairs ? 2 * k + 1 : 2 * (k - pairs); }

  uint64_t WindowLength() const { return ticks - warmup; }
  int32_t LoadPoints() const { return trials * (max_load + 1); }

  // Whether every value lies in its range: what a point file read from
  // elsewhere must satisfy before a merge writes with it.
  bool IsPossible() const {
    bool ok = ticks >= MIN_TICKS && ticks <= MAX_TICKS && ticks % TICKS_STEP == 0 &&
              warmup < ticks && trials >= 1 && trials <= MAX_TRIALS && max_load >= 0 &&
              max_load <= MAX_LOAD_LIMIT && rts_threshold >= 0 &&
              rts_threshold <= DEFAULT_RTS_THRESHOLD && !payloads.empty() &&
              payloads.size() <= MAX_PAYLOADS;
    for (size_t k = 0; k < payloads.size(); ++k) {
      ok = ok && payloads[k] >= MIN_PAYLOAD && payloads[k] <= MAX_PAYLOAD &&
           (k == 0 || payloads[k] > payloads[k - 1]);
    }
    return ok;
  }
};

}  // namespace quorlen
