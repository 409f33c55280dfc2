// The event-local ticks must leave every node where the full passes leave it,
// not only at the end of a load point: after every quiet stretch and every
// event tick, the MAC state and the counters kept tick by tick are those of
// the full passes at the same tick. The counts the ledger keeps as durations
// and the buffer sums are compared once they are handed back at the end.
#include "event/event_tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "built_in_line.h"
#include "channel/channel_pass.h"
#include "mac/transmission.h"
#include "model/node_init.h"
#include "model/topology.h"
#include "model/traffic.h"
#include "network_fixture.h"
#include "point/quiet_ticks.h"
#include "point/simulation.h"
#include "point/tick_loop.h"
#include "record_fields.h"
#include "scenario_lines.h"

namespace quorlen {
namespace {

struct Case {
  const char* name;
  SweepSettings line;  // the line, its MAC settings and the RTS threshold
  int32_t seed;
  int32_t load_mbps;
  int32_t payload = 1500;    // bytes
  uint64_t ticks = 300000;  // the window starts at a fifth of them
  enum Routes {
    kLineRoutes,
    kOverTwoHops,   // flows 0 and 1 of the line go over two hops
    kFlow0Unrouted,  // node 0 has no route to node 1: flow 0 queues for no next hop
    kSourceRelays    // node 2, source of flow 1, relays flow 0 to node 1
  } routes = kLineRoutes;
};

// Row dst of node i's routing table: towards dst by next.
void SetRoute(Simulation& sim, int32_t i, int32_t dst, int32_t next) {
  sim.node_links[i].table[dst][DST] = dst;
  sim.node_links[i].table[dst][NEXT] = next;
}

// Flow 0 (0 -> 1) goes by node 3 and flow 1 (2 -> 3) by node 5, with the
// ways back by which the relays' ACKs are addressed: the relay path, copies
// queued behind a relay's own packets, and next hops that are no id
// neighbours.
void RouteOverTwoHops(Simulation& sim) {
  SetRoute(sim, 0, 1, 3);
  SetRoute(sim, 3, 1, 1);
  SetRoute(sim, 1, 0, 3);
  SetRoute(sim, 3, 0, 0);
  SetRoute(sim, 2, 3, 5);
  SetRoute(sim, 5, 3, 3);
  SetRoute(sim, 3, 2, 5);
  SetRoute(sim, 5, 2, 2);
}

// Flow 0 (0 -> 1) goes by node 2, which sends its own flow 1 to node 3: its
// queue holds packets for two next hops, so that an arrival of either flow
// may find packets queued only for the other one's.
void RouteBySource(Simulation& sim) {
  SetRoute(sim, 0, 1, 2);
  SetRoute(sim, 2, 1, 1);
  SetRoute(sim, 1, 0, 2);
  SetRoute(sim, 2, 0, 0);
}

// Node 0 keeps the packets of flow 0 with no next hop: they count as queued
// but towards no receiver, and its frames are addressed to nobody.
void LeaveFlow0Unrouted(Simulation& sim) { sim.node_links[0].table[1][DST] = NO_NODE; }

SweepSettings WithRtsThreshold(SweepSettings s, int32_t threshold) {
  s.rts_threshold = threshold;
  return s;
}

std::unique_ptr<Simulation> MakeNetwork(const Case& c) {
  auto sim = std::make_unique<Simulation>();
  sim->config = c.line;
  sim->config.ticks = c.ticks;
  sim->config.warmup = c.ticks / 5;
  sim->TakeScenario();
  sim->SetPayload(c.payload - PAYLOAD_HEADER_BYTES, c.line.data_rate);
  EXPECT_TRUE(sim->AllocateNetwork());
  RandInitUniform(sim->rng, c.seed);
  SetOfferedLoad(*sim, c.load_mbps * 1000);
  InitAllNode(*sim);
  ClearLoadPointCounters(*sim);
  if (c.routes == Case::kOverTwoHops) RouteOverTwoHops(*sim);
  if (c.routes == Case::kFlow0Unrouted) LeaveFlow0Unrouted(*sim);
  if (c.routes == Case::kSourceRelays) RouteBySource(*sim);
  MakeNextHops(*sim);  // the tables as the routes above left them
  return sim;
}

// The fields of node i's records that the event ticks keep up to date at
// every tick and differ: all of them but the buffer average and the queue and
// category times.
std::string DifferentLiveState(const Simulation& a, const Simulation& b, int32_t i) {
  return test::DifferentNodeFields(a, b, i, false);
}

// The pairs (source, sequence number) the two logs disagree on, for every
// packet the sources of `a` numbered.
int32_t DifferentLoggedPairs(const Simulation& a, const Simulation& b, int32_t i) {
  int32_t differ = 0;
  for (int32_t src = 0; src < a.plan.num_node; ++src) {
    for (uint64_t seq = 0; seq < a.node[src].seq_counter; ++seq) {
      differ +=
          a.node_queue[i].rx_log.Contains(src, seq) != b.node_queue[i].rx_log.Contains(src, seq);
    }
  }
  return differ;
}

TEST(EventTicks, EveryNodeAsTheFullPassesLeaveItAfterEveryStep) {
  const SweepSettings built_in;
  auto six_mbit = test::Line(3, 25);
  six_mbit.data_rate = 6, six_mbit.cw_min = 3, six_mbit.cw_max = 7;
  auto no_retries = test::Line(5, 45);
  no_retries.data_rate = 24, no_retries.retry_limit = 0;
  const Case cases[] = {
      {"sparse traffic, long quiet stretches", built_in, 21, 2},
      {"near saturation: collisions, EIFS, NAVs", built_in, 22, 9},
      {"saturated, full buffers", built_in, 23, 35},
      {"every DATA frame after RTS/CTS", WithRtsThreshold(built_in, 0), 24, 12},
      {"short frames: events close together", built_in, 25, 20, 64},
      {"one pair, saturated", test::Line(1, 30), 26, 40},
      {"receivers kept busy at 20 m", test::Line(5, 20), 27, 20},
      {"16 pairs 5 m apart", test::Line(16, 5), 28, 3, 1500, 100000},
      {"32 pairs, saturated", test::Line(32, 30), 29, 40, 1500, 60000},
      {"both ways, receivers off the line", test::BothWays(test::Line(4, 30, 30)), 30, 10},
      {"both ways, RTS/CTS", WithRtsThreshold(test::BothWays(test::Line(3, 30, 30)), 0), 31, 8},
      {"wide carrier sense", test::Line(5, 30, 1, 40, 70), 32, 15},
      {"6 Mbit/s, small window", six_mbit, 33, 2},
      {"24 Mbit/s, no retries", no_retries, 34, 9},
      {"relays", built_in, 35, 6, 1500, 300000, Case::kOverTwoHops},
      {"relays, saturated", built_in, 36, 30, 1500, 300000, Case::kOverTwoHops},
      {"relays, RTS/CTS", WithRtsThreshold(built_in, 0), 37, 12, 1500, 300000, Case::kOverTwoHops},
      {"a flow without a route", built_in, 38, 8, 1500, 300000, Case::kFlow0Unrouted},
      {"a source relaying another flow", built_in, 39, 4, 1500, 300000, Case::kSourceRelays},
      {"a source relaying, saturated", built_in, 40, 30, 1500, 300000, Case::kSourceRelays},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fast = MakeNetwork(c);
    auto plain = MakeNetwork(c);
    fast->g_sim_time = 0;
    plain->g_sim_time = 0;
    OpenEventBook(fast->events, *fast);
    uint64_t steps = 0;
    while (fast->g_sim_time < fast->config.ticks) {
      if (!AdvanceQuietTicks(*fast)) RunEventTick(*fast, fast->events);
      while (plain->g_sim_time < fast->g_sim_time) RunTick(*plain);
      ++steps;
      CatchUpCounters(fast->events, *fast);
      for (int32_t i = 0; i < fast->plan.num_node; ++i) {
        ASSERT_EQ(DifferentLiveState(*fast, *plain, i), "")
            << "node " << i << " at tick " << fast->g_sim_time << ", step " << steps;
        // The ledger reads the head packet's receiver from the node's record.
        ASSERT_EQ(fast->node[i].head_receiver, HeadPacket(fast->node_queue[i]).receiver)
            << "node " << i << " at tick " << fast->g_sim_time << ", step " << steps;
      }
      ASSERT_EQ(fast->g_no, plain->g_no) << "at tick " << fast->g_sim_time;
      ASSERT_EQ(fast->rng.idum, plain->rng.idum) << "at tick " << fast->g_sim_time;
    }
    CloseEventBook(fast->events, *fast);
    for (int32_t i = 0; i < fast->plan.num_node; ++i) {
      EXPECT_EQ(test::DifferentNodeFields(*fast, *plain, i, true), "") << "node " << i;
      EXPECT_EQ(DifferentLoggedPairs(*fast, *plain, i), 0) << "node " << i;
    }
    EXPECT_EQ(0, std::memcmp(fast->trans_con, plain->trans_con, sizeof plain->trans_con));
    EXPECT_EQ(fast->temp_trans1, plain->temp_trans1);
    EXPECT_EQ(fast->temp_trans2, plain->temp_trans2);
    EXPECT_EQ(0, std::memcmp(fast->col.get(), plain->col.get(),
                             fast->plan.num_node * sizeof(COLBLOCK[MAX_NODES])));
    if (c.routes == Case::kOverTwoHops) {  // node 3 relayed, and node 0 queued for node 3
      EXPECT_GT(plain->node_stats[3].delay_sum_to[1], 0u);
      EXPECT_GT(plain->node_stats[0].q_time_to[3], 0u);
    }
    if (c.routes == Case::kSourceRelays) {  // node 2 queued for both next hops
      EXPECT_GT(plain->node_stats[2].q_time_to[1], 0u);
      EXPECT_GT(plain->node_stats[2].q_time_to[3], 0u);
    }
    if (c.routes == Case::kFlow0Unrouted) {  // node 0 queued, towards no receiver
      EXPECT_GT(plain->node_stats[0].q_time, 0u);
      EXPECT_GT(plain->node_stats[0].qz_time, 0u);
      EXPECT_EQ(plain->node_stats[0].qz_time_to[1] + plain->node_stats[0].x_time_to[1], 0u);
    }
    // Far fewer steps than ticks, or the test would not exercise the stretches.
    EXPECT_LT(steps, fast->config.ticks / 4);
  }
}

// A receiver that takes up its ACK turns carrier source without any frame
// starting or ending: the nodes that sense it were not reached by a frame,
// and the event tick must still run their channel steps.
// A network straight after the reset of a load point, with no arrivals,
// inside the window.
void ResetInWindow(Simulation& sim) {
  ASSERT_TRUE(sim.AllocateNetwork());
  RandInitUniform(sim.rng, 1);
  InitAllNode(sim);
  ClearLoadPointCounters(sim);
  sim.g_ariv_rate = 0.0;
  sim.g_sim_time = 20000000;
}

void CraftCompleteDataAtNode2(Simulation& sim) {
  ResetInWindow(sim);
  // complete in the next tick
  test::ReceiveData(sim, 2, test::DataPacket(sim, 3, 2, 2), static_cast<uint64_t>(sim.timing.DAT));
}

TEST(EventTicks, CarrierThatStartsWithoutAFrameReachesTheNodesThatSenseIt) {
  Simulation fast;
  Simulation plain;
  CraftCompleteDataAtNode2(fast);
  CraftCompleteDataAtNode2(plain);
  OpenEventBook(fast.events, fast);
  RunEventTick(fast, fast.events);
  RunTick(plain);
  CatchUpCounters(fast.events, fast);
  ASSERT_EQ(plain.node[2].state, STATE_WAIT_TX_ACK);
  ASSERT_EQ(plain.node[0].flag_busy, 1);  // node 0 senses node 2
  for (int32_t i = 0; i < kLineNodes; ++i) {
    EXPECT_EQ(DifferentLiveState(fast, plain, i), "") << "node " << i;
  }
}

// A receiver waiting to send its ACK (node 4) whose collision ends when one
// of its two frames leaves the air, node 2's ACK: the reset at the end of
// the collision takes it out of the carrier sources in the middle of the
// channel pass. Nodes 6 and 7 hear no other carrier and are reached by
// neither frame; they come after node 4, so their channel step in the same
// tick finds the medium free.
void CraftCollisionEndAtAckWait(Simulation& sim) {
  ResetInWindow(sim);
  ASSERT_TRUE(GenePacket(sim, 3, 2));
  TxPacket(sim, 3, FRAME_DATA);  // on the air long after this tick
  TxPacket(sim, 2, FRAME_ACK);
  sim.node[2].timer = 0;  // the ACK ends in the next tick
  NODE& waiting = sim.node[4];
  waiting.state = STATE_WAIT_TX_ACK;
  waiting.timer = 20;
  waiting.flag_collision = 1;
  waiting.flag_rx = 0;
  waiting.flag_eifs = 1;
  // Every other node as the busy medium leaves it: EIFS set where no frame
  // came in whole.
  const NodeMask carrier = CarrierSourceMask(sim, kLineMask);
  for (int32_t i = 0; i < kLineNodes; ++i) {
    NODE& n = sim.node[i];
    n.flag_busy = HearsCarrier(n, carrier) ? 1 : 0;
    if (n.flag_busy == 1 && n.flag_rx == 0) n.flag_eifs = 1;
  }
}

TEST(EventTicks, CarrierThatEndsInTheChannelPassFreesTheNodesAfterIt) {
  Simulation fast;
  Simulation plain;
  CraftCollisionEndAtAckWait(fast);
  CraftCollisionEndAtAckWait(plain);
  ASSERT_EQ(plain.node[4].num_onair, 2);
  ASSERT_EQ(plain.node[6].flag_busy, 1);  // node 6 hears node 4 alone
  OpenEventBook(fast.events, fast);
  const uint64_t start = fast.g_sim_time;
  while (fast.g_sim_time < start + 100) {
    RunEventTick(fast, fast.events);
    RunTick(plain);
    if (fast.g_sim_time == start + 1) {
      ASSERT_EQ(plain.node[4].state, STATE_IDLE);  // reset at the collision's end
      ASSERT_EQ(plain.node[6].flag_busy, 0);
    }
    CatchUpCounters(fast.events, fast);
    for (int32_t i = 0; i < kLineNodes; ++i) {
      ASSERT_EQ(DifferentLiveState(fast, plain, i), "")
          << "node " << i << " at tick " << fast.g_sim_time;
    }
  }
  // The ledger counted the nodes that joined the walk as the full passes did.
  CloseEventBook(fast.events, fast);
  for (int32_t i = 0; i < kLineNodes; ++i) {
    EXPECT_EQ(test::DifferentNodeFields(fast, plain, i, true), "") << "node " << i;
  }
  EXPECT_EQ(0, std::memcmp(fast.trans_con, plain.trans_con, sizeof plain.trans_con));
}

}  // namespace
}  // namespace quorlen
