// Load points of topologies: what becomes of every flow's packets over
// several hops, at loads from light to saturation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/node_init.h"
#include "point/load_point.h"
#include "point/simulation.h"
#include "point/tick_loop.h"
#include "scenario_lines.h"
#include "stream/ran1.h"

namespace quorlen::test {
namespace {

PointResult RunPoint(SweepSettings s, int32_t load_mbps, uint64_t ticks, uint64_t warmup) {
  s.ticks = ticks;
  s.warmup = warmup;
  Random rng;
  RandInitUniform(rng, 5);
  return RunLoadPoint(s, PointKey{1500, 0, load_mbps * 1000}, rng, nullptr);
}

// At 1 Mbit/s per flow every flow delivers what is offered, however many
// hops it takes (observed: 99.7 % to 100 % at 2,000,000 ticks; the rest is
// on its way when the point ends).
TEST(TopologyPoints, LightLoadDeliversWhatIsOffered) {
  const std::pair<const char*, SweepSettings> cases[] = {
      {"chain of 2", Chain(2)},
      {"chain of 5 both ways", Chain(5, true)},
      {"chain of 16", Chain(16)},
      {"4 x 4 grid", Grid(4)},
      {"hidden senders", HiddenSenders()},
  };
  for (const auto& [name, s] : cases) {
    SCOPED_TRACE(name);
    const PointResult p = RunPoint(s, 1, 2000000, 200000);
    ASSERT_EQ(p.flows.size(), static_cast<size_t>(s.FlowCount()));
    for (const FlowCounters& f : p.flows) {
      // 1 Mbit/s of 1500-byte packets over 1.8 s: 150 packets.
      EXPECT_NEAR(static_cast<double>(f.offered), 150.0, 50.0);
      // Either way a few packets on their way when the window opens or ends.
      EXPECT_GE(f.delivered + 5, f.offered);
      EXPECT_LE(f.delivered, f.offered + 5);
      EXPECT_EQ(f.lost, 0u);
      EXPECT_GT(f.delay_sum_ticks, f.delivered * 300);  // one DATA and its ACK at least
    }
  }
}

// Counted from the first tick, a flow's packets are delivered, dropped at the
// retry limit at some hop, lost to a full buffer, or still held: offered
// equals the sum up to a drop of a packet the next hop already had (its
// copy goes on) and a head packet whose ACK is on its way when the point
// ends. Saturated, so that every kind occurs.
TEST(TopologyPoints, EveryFlowsPacketsAreAccountedFor) {
  const std::pair<const char*, SweepSettings> cases[] = {
      {"chain of 6 both ways", Chain(6, true)},
      {"4 x 4 grid", Grid(4)},
      {"hidden senders, RTS/CTS",
       [] {
         SweepSettings s = HiddenSenders();
         s.rts_threshold = 0;
         return s;
       }()},
  };
  for (const auto& [name, settings] : cases) {
    SCOPED_TRACE(name);
    Simulation sim;
    sim.config = settings;
    sim.config.ticks = 1000000;
    sim.config.warmup = 0;
    sim.TakeScenario();
    sim.SetPayload(1500 - PAYLOAD_HEADER_BYTES, 54);
    ASSERT_TRUE(sim.AllocateNetwork());
    RandInitUniform(sim.rng, 9);
    SetOfferedLoad(sim, 20000);
    InitAllNode(sim);
    ClearLoadPointCounters(sim);
    RunLoadPointTicks(sim, nullptr);

    std::vector<std::set<uint64_t>> held(static_cast<size_t>(sim.plan.num_flow));
    std::vector<int64_t> heads(static_cast<size_t>(sim.plan.num_flow));
    for (int32_t i = 0; i < sim.plan.num_node; ++i) {
      const NODE& n = sim.node[i];
      for (int32_t k = 0; k < n.num_buffer; ++k) {
        const PACKET& p = sim.node_queue[i].buffer.at(k);
        const int32_t flow = sim.plan.FlowOf(p.src, p.dst);
        ASSERT_NE(flow, kNoFlow) << "a packet of no flow at node " << i;
        ASSERT_NE(p.receiver, NO_NODE) << "a packet without a next hop at node " << i;
        held[flow].insert(p.seq);
        if (k == 0) heads[flow] += 1;
      }
    }
    uint64_t dropped = 0;
    for (int32_t k = 0; k < sim.plan.num_flow; ++k) {
      SCOPED_TRACE(k);
      const FlowCounters& f = sim.flow_counts[k];
      const auto accounted = static_cast<int64_t>(f.delivered + f.lost + held[k].size());
      const auto offered = static_cast<int64_t>(f.offered);
      EXPECT_GE(offered, accounted - heads[k]);
      EXPECT_LE(offered, accounted + static_cast<int64_t>(f.dropped));
      EXPECT_GT(f.delivered, 0u);
      dropped += f.dropped;
    }
    EXPECT_GT(dropped, 0u);
  }
}

// On the line every flow's counters are those of its two nodes.
TEST(TopologyPoints, TheLinesFlowCountersAreItsNodeCounters) {
  SweepSettings s = BothWays(Line(3, 30, 30));
  const PointResult p = RunPoint(s, 12, 400000, 100000);
  ASSERT_EQ(p.flows.size(), 6u);
  for (int32_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const NodeCounters& source = p.nodes[s.FlowSource(k)];
    const NodeCounters& destination = p.nodes[s.FlowDestination(k)];
    EXPECT_EQ(p.flows[k].offered, source.gene_count);
    EXPECT_EQ(p.flows[k].delivered, destination.rx_count);
    EXPECT_EQ(p.flows[k].dropped, static_cast<uint64_t>(source.drop_count));
    EXPECT_EQ(p.flows[k].lost, static_cast<uint64_t>(source.over_count));
    EXPECT_GT(p.flows[k].delivered, 0u);
  }
}

}  // namespace
}  // namespace quorlen::test
