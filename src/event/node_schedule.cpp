#include "event/node_schedule.h"

#include <algorithm>
#include <limits>

#include "channel/channel_network.h"
#include "channel/channel_pass.h"

namespace quorlen {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

uint32_t MaskOf(const int32_t* ids, int32_t count) {
  uint32_t mask = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (IsNodeId(ids[k])) mask |= 1u << ids[k];
  }
  return mask;
}

}  // namespace

void InitSchedule(NodeSchedule& s, const ChannelNetwork& sim) {
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    const NODE& n = sim.node[i];
    s.reach[i] =
        (1u << i) | MaskOf(n.interfere, n.num_interfere) | MaskOf(n.connect, n.num_connect);
    s.interferers[i] = 0;
    for (int32_t j = 0; j < NUM_NODE; ++j) {
      if ((sim.node[j].interfere_mask >> i) & 1u) s.interferers[i] |= 1u << j;
    }
  }
  s.event_ticks = 0;
  s.carrier_sources = CarrierSourceMask(sim.node.get());
  Reschedule(s, sim, (1u << NUM_NODE) - 1);
}

void Reschedule(NodeSchedule& s, const ChannelNetwork& sim, uint32_t nodes) {
  const uint32_t carrier_sources = s.carrier_sources;
  const uint64_t now = sim.g_sim_time;
  ForEachNode(nodes, [&](int32_t i) {
    const uint64_t quiet = NodeQuietTicks(sim, i, carrier_sources, s.motion[i]);
    s.due_at[i] = quiet >= kNever - now ? kNever : now + quiet;
  });
}

uint64_t EarliestDue(const NodeSchedule& s) {
  return *std::min_element(s.due_at, s.due_at + NUM_NODE);
}

uint32_t NodesDueAt(const NodeSchedule& s, uint64_t t) {
  uint32_t due = 0;
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    if (s.due_at[i] <= t) due |= 1u << i;
  }
  return due;
}

uint32_t InterferersOf(const NodeSchedule& s, uint32_t nodes) {
  uint32_t mask = 0;
  ForEachNode(nodes, [&](int32_t i) { mask |= s.interferers[i]; });
  return mask;
}

}  // namespace quorlen
