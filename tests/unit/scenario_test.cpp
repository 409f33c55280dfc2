// Lines other than the built-in one: placement and neighbour lists, frame
// times at every rate, contention windows and retry limits, the fast tick
// loop against the full passes, and crafted timelines of what only such
// lines reach: hidden senders, receivers that give up their ACK, and a frame
// that starts in the tick a reception completes.
#include <cstring>
#include <string>
#include <vector>

#include "model/topology.h"
#include "network_fixture.h"
#include "point/load_point.h"
#include "scenario_lines.h"
#include "stream/ran1.h"

namespace quorlen::test {
namespace {

// A network of the given line straight after the reset of a load point,
// with no arrivals and the clock inside the window.
class ScenarioTest : public NetworkTest {
 protected:
  void Build(const SweepSettings& s) {
    sim.config = s;
    sim.TakeScenario();
    sim.SetPayload(s.payloads.front() - PAYLOAD_HEADER_BYTES, s.data_rate);
    ASSERT_TRUE(sim.AllocateNetwork());
    Reset(IN_WINDOW);
  }

  std::vector<int32_t> Connect(int32_t i) {
    return {links(i).connect, links(i).connect + links(i).num_connect};
  }
  std::vector<int32_t> Interfere(int32_t i) {
    return {links(i).interfere, links(i).interfere + links(i).num_interfere};
  }
};

// Distances worked out by hand; a distance of exactly the range is in range.
TEST_F(ScenarioTest, PlacementAndNeighbourLists) {
  struct Case {
    const char* name;
    SweepSettings line;
    int32_t i;
    double x, y;
    std::vector<int32_t> connect, interfere;
  };
  const Case cases[] = {
      // (10,10) (10,11) (50,10) (50,11): 0-2 is 40 m exactly, 0-3 is 40.01 m.
      {"pairs at the range", Line(2, 40), 0, 10, 10, {1, 2}, {1, 2}},
      {"pairs at the range, receiver", Line(2, 40), 3, 50, 11, {1, 2}, {1, 2}},
      // Receivers 30 m off the line: 0-3 is 42.4 m, 0-4 is 60 m, 0-5 is 67.1 m.
      {"receivers off the line", Line(3, 30, 30, 40, 60), 0, 10, 10, {1, 2}, {1, 2, 3, 4}},
      {"receivers off the line, middle",
       Line(3, 30, 30, 40, 60),
       3,
       40,
       40,
       {1, 2, 5},
       {0, 1, 2, 4, 5}},
      {"one pair", Line(1, 30), 1, 10, 11, {0}, {0}},
      {"long line, last node", Line(32, 30), 63, 10 + 30 * 31, 11, {60, 61, 62}, {60, 61, 62}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.line);
    EXPECT_EQ(links(c.i).pos_x, c.x);
    EXPECT_EQ(links(c.i).pos_y, c.y);
    EXPECT_EQ(Connect(c.i), c.connect);
    EXPECT_EQ(Interfere(c.i), c.interfere);
    NodeMask mask = 0;
    for (const int32_t j : c.interfere) mask |= NodeBit(j);
    EXPECT_EQ(node(c.i).interfere_mask, mask);
  }
}

// The routes of every pair, both ways, on the longest line.
TEST_F(ScenarioTest, RoutesOfEveryPairBothWays) {
  Build(BothWays(Line(32, 30)));
  for (int32_t k = 0; k < 32; ++k) {
    EXPECT_EQ(LookupNextHop(links(2 * k), 2 * k + 1, NO_NODE), 2 * k + 1);
    EXPECT_EQ(LookupNextHop(links(2 * k + 1), 2 * k, NO_NODE), 2 * k);
  }
  EXPECT_EQ(sim.config.FlowSource(32 + 5), 11);
  EXPECT_EQ(sim.config.FlowDestination(32 + 5), 10);
}

// B = 4R bits per symbol; f = ((P + 4) 8 + 5 + B) / B symbols, truncated.
TEST(FrameTimes, AtEveryRate) {
  struct Case {
    int32_t payload, rate;
    int32_t symbols, dat, dat_length, nav_dat;
  };
  const Case cases[] = {
      // 1500 bytes: 12032 data bits, 12304 for the length value.
      {1500, 54, 56, (56 + 7) * 4, ((12304 + 221) / 216 + 5) * 4, (56 + 11) * 4},
      {1500, 6, 502, (502 + 7) * 4, (513 + 5) * 4, (502 + 11) * 4},
      {1500, 24, 126, (126 + 7) * 4, (129 + 5) * 4, (126 + 11) * 4},
      {1500, 9, 335, (335 + 7) * 4, (342 + 5) * 4, (335 + 11) * 4},
      // 100 bytes: 832 data bits, 1104 for the length value.
      {100, 54, 4, (4 + 7) * 4, (6 + 5) * 4, (4 + 11) * 4},
      {100, 6, 35, (35 + 7) * 4, (47 + 5) * 4, (35 + 11) * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.payload) + " bytes at " + std::to_string(c.rate));
    EXPECT_EQ(BodySymbols(c.payload, c.rate), c.symbols);
    const FrameTiming t = MakeFrameTiming(c.payload, c.rate);
    EXPECT_EQ(t.DAT, c.dat);
    EXPECT_EQ(t.PAY, c.symbols * 4);
    EXPECT_EQ(t.NAV_DAT, c.nav_dat);
    EXPECT_EQ(t.NAV_DAT, t.PAY + SIFS + ACK);
    EXPECT_EQ(t.Ts, t.DAT + 78);
    EXPECT_EQ(MakeDatLength(c.payload, c.rate), c.dat_length);
  }
  for (const int32_t rate : kDataRates) {
    EXPECT_EQ(MakeFrameTiming(1500, rate).NAV_RTS,
              SIFS + CTS_TIME + SIFS + MakeFrameTiming(1500, rate).DAT + SIFS + ACK);
  }
}

// Failed attempts double the window up to cw-max; the attempt after
// retry-limit retries drops the packet, and the window returns to cw-min.
TEST_F(ScenarioTest, WindowsAndRetryLimit) {
  struct Case {
    int32_t cw_min, cw_max, retry_limit;
    std::vector<int32_t> cw;  // at each attempt, all failing
  };
  const Case cases[] = {
      {15, 1023, 7, {15, 31, 63, 127, 255, 511, 1023, 1023}},
      {7, 40, 3, {7, 15, 31, 40}},
      {31, 31, 2, {31, 31, 31}},
      {1, 1023, 0, {1}},
      {15, 63, 31, std::vector<int32_t>{15, 31, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cw_min) + ".." + std::to_string(c.cw_max) + " retry " +
                 std::to_string(c.retry_limit));
    SweepSettings s = Line(5, 30);
    s.cw_min = c.cw_min;
    s.cw_max = c.cw_max;
    s.retry_limit = c.retry_limit;
    Build(s);
    EXPECT_EQ(node(0).cw, c.cw_min);
    GenePacket(sim, 0, 1);
    GenePacket(sim, 0, 1);
    NODE& n = node(0);
    for (int32_t k = 0; k <= c.retry_limit; ++k) {
      const int32_t expected = k < static_cast<int32_t>(c.cw.size()) ? c.cw[k] : c.cw.back();
      EXPECT_EQ(n.cw, expected) << "attempt " << k + 1;
      EXPECT_EQ(stats(0).drop_count, 0);
      n.state = STATE_WAIT_RX_ACK;
      n.timer = 0;
      RxStateWaitRxAck(sim, 0);
      EXPECT_LE(n.backoff, n.cw);
    }
    EXPECT_EQ(stats(0).drop_count, 1);
    EXPECT_EQ(stats(0).retx_count, c.retry_limit + 1);
    EXPECT_EQ(n.num_buffer, 1);
    EXPECT_EQ(n.cw, c.cw_min);
  }
}

// The fast tick loop gives the point result the full passes give, at lines
// the built-in one never reaches.
TEST(ScenarioPoints, FastTicksMatchFullPasses) {
  struct Case {
    const char* name;
    SweepSettings line;
    int32_t load_mbps;
  };
  auto with = [](SweepSettings s, auto change) {
    change(s);
    return s;
  };
  const Case cases[] = {
      {"one pair, saturated", Line(1, 30), 40},
      {"three pairs", Line(3, 30), 12},
      {"receivers kept busy at 20 m", Line(5, 20), 20},
      {"16 pairs 5 m apart", Line(16, 5), 3},
      {"32 pairs", Line(32, 30), 6},
      {"32 pairs, saturated", Line(32, 30), 40},
      {"16 pairs both ways, saturated", BothWays(Line(16, 30, 30)), 20},
      {"both ways, receivers off the line", BothWays(Line(4, 30, 30)), 10},
      {"both ways, RTS/CTS", with(BothWays(Line(3, 30, 30)), [](auto& s) { s.rts_threshold = 0; }),
       8},
      {"wide carrier sense", Line(5, 30, 1, 40, 70), 15},
      {"6 Mbit/s, small window",
       with(Line(3, 25), [](auto& s) { s.data_rate = 6, s.cw_min = 3, s.cw_max = 7; }), 2},
      {"24 Mbit/s, no retries",
       with(Line(5, 45), [](auto& s) { s.data_rate = 24, s.retry_limit = 0; }), 9},
      {"large window, 31 retries",
       with(Line(9, 10), [](auto& s) { s.cw_min = 255, s.cw_max = 1023, s.retry_limit = 31; }), 5},
      // Topologies: relays, routes over several hops, senders hidden from
      // their receiver's other senders.
      {"chain of 4", Chain(4), 6},
      {"chain of 8 both ways, RTS/CTS", with(Chain(8, true), [](auto& s) { s.rts_threshold = 0; }),
       4},
      {"4 x 4 grid, saturated", Grid(4), 20},
      {"hidden senders", HiddenSenders(), 12},
      {"chain of 6, wide carrier sense",
       with(Chain(6, true), [](auto& s) { s.interference_range = 70; }), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepSettings s = c.line;
    s.ticks = 200000;
    s.warmup = 50000;
    const PointKey key{1500, 0, c.load_mbps * 1000};
    Random fast_rng;
    Random plain_rng;
    RandInitUniform(fast_rng, 7);
    RandInitUniform(plain_rng, 7);
    // The fast ticks with the ran1 draws made ahead on a thread, the full
    // passes with them made on the ticks' thread.
    s.ran1_draw_thread = true;
    const PointResult fast = RunLoadPoint(s, key, fast_rng, nullptr);
    s.plain_ticks = true;
    s.ran1_draw_thread = false;
    const PointResult plain = RunLoadPoint(s, key, plain_rng, nullptr);
    EXPECT_EQ(std::memcmp(&fast.values, &plain.values, sizeof fast.values), 0);
    ASSERT_EQ(fast.nodes.size(), static_cast<size_t>(c.line.NodeCount()));
    EXPECT_EQ(std::memcmp(fast.nodes.data(), plain.nodes.data(),
                          fast.nodes.size() * sizeof(NodeCounters)),
              0);
    EXPECT_EQ(fast.trans_con_block, plain.trans_con_block);
    EXPECT_EQ(fast.node_stat_block, plain.node_stat_block);
    EXPECT_EQ(fast.collision_block, plain.collision_block);
    EXPECT_EQ(std::memcmp(&fast_rng, &plain_rng, sizeof fast_rng), 0);
    EXPECT_EQ(fast.flows, plain.flows);
    uint64_t delivered = 0;
    for (const NodeCounters& n : fast.nodes) delivered += n.rx_count;
    EXPECT_GT(delivered, 0u);
  }
}

// At a light load every flow of a line carries about what is offered, also
// on the lines on which the built-in model as first written locked up.
TEST(ScenarioPoints, LightLoadReachesEveryFlow) {
  const SweepSettings lines[] = {Line(5, 20), Line(5, 30, 1, 60), Line(16, 5),
                                 BothWays(Line(4, 30, 30)), Line(2, 100)};
  for (SweepSettings s : lines) {
    SCOPED_TRACE(std::to_string(s.pairs) + " pairs " + std::to_string(s.pair_distance) + " m");
    s.ticks = 2000000;
    s.warmup = 200000;
    Random rng;
    RandInitUniform(rng, 3);
    const PointResult p = RunLoadPoint(s, PointKey{1500, 0, 1000}, rng, nullptr);
    for (int32_t k = 0; k < s.FlowCount(); ++k) {
      SCOPED_TRACE(k);
      const double offered = p.values.flow_off_thr[k][0];
      EXPECT_NEAR(offered, 1.0, 0.5);
      EXPECT_GT(p.values.flow_off_thr[k][1], 0.8 * offered);
    }
  }
}

// Two pairs with receivers 30 m off the line and flows both ways: node 0
// reaches node 2 but not node 3 (42.4 m), so at node 2 a DATA frame of node
// 0 hits the DATA frame of node 3 as a hidden sender's.
//
//   (10,40) 1 ---- 3 (40,40)
//           |      |
//   (10,10) 0 ---- 2 (40,10)
class HiddenPairTest : public ScenarioTest {
 protected:
  void SetUp() override { Build(BothWays(Line(2, 30, 30))); }

  // Node 3 starts its DATA to node 2 at tick t0 + 1 and node 0 its DATA to
  // node 1 `offset` ticks later (earlier if negative).
  void StartBoth(int32_t offset) {
    GenePacket(sim, 3, 2);
    GenePacket(sim, 0, 1);
    const int32_t first = offset >= 0 ? 3 : 0;
    const int32_t second = offset >= 0 ? 0 : 3;
    ArmData(sim, first);
    node(second).backoff_timer = static_cast<uint64_t>(std::abs(offset));
    ArmData(sim, second);
    node(second).idle_time -= node(second).backoff_timer;
    // The second contender counts its idle time while the first sends: it
    // does not hear it.
    for (int32_t k = 0; k <= std::abs(offset); ++k) RunTick(sim);
    ASSERT_EQ(node(3).state, STATE_TX_DAT);
    ASSERT_EQ(node(0).state, STATE_TX_DAT);
  }
};

TEST_F(HiddenPairTest, SubClassByWhichFrameStartedFirst) {
  ASSERT_EQ(Connect(0), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(Connect(3), (std::vector<int32_t>{1, 2}));
  struct Case {
    int32_t offset;
    COLREC COLBLOCK::*sub_class;
  };
  const Case cases[] = {
      {5, &COLBLOCK::phy},   // the wanted frame (3 -> 2) first
      {-5, &COLBLOCK::pro},  // the interfering frame (0 -> 1) first
      {0, &COLBLOCK::hcon},  // both in the same tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Build(BothWays(Line(2, 30, 30)));
    StartBoth(c.offset);
    const COLBLOCK& wanted = sim.col[3][2];
    EXPECT_EQ(wanted.col.total, 1u);
    EXPECT_EQ(wanted.hid.total, 1u);
    EXPECT_EQ(wanted.hid.dd, 1u);
    EXPECT_EQ(wanted.con.total, 0u);
    EXPECT_EQ((wanted.*c.sub_class).total, 1u);
    EXPECT_EQ(wanted.phy.total + wanted.pro.total + wanted.hcon.total, 1u);
    // Node 1 sees the mirror image: 0 -> 1 hit by node 3's frame.
    EXPECT_EQ(sim.col[0][1].hid.total, 1u);
  }
}

// A frame that starts in the tick node 2 completes the DATA of node 3 lands
// in node 2's receive slot; the reception still completes with node 3's
// packet, and node 0's packet (for node 1, whom node 2 cannot reach) is not
// taken up and relayed.
TEST_F(HiddenPairTest, ReceptionCompletesWithTheFrameItStartedWith) {
  PACKET wanted = DataPacket(sim, 3, 2, 2, 7);
  wanted.gene_time = sim.g_sim_time - 1000;
  ReceiveData(sim, 2, wanted, sim.timing.DAT);  // complete in the next tick
  GenePacket(sim, 0, 1);
  ArmData(sim, 0);  // starts in the same tick
  RunTick(sim);
  ASSERT_EQ(node(0).state, STATE_TX_DAT);
  EXPECT_EQ(stats(2).rx_count_from[3], 1u);
  EXPECT_EQ(node(2).num_buffer, 0);  // nothing to relay
  EXPECT_EQ(node(2).state, STATE_WAIT_TX_ACK);
  EXPECT_EQ(sim.ave_delay[2 + 1], 1000u);  // flow F + 1 ends at node 2
}

// A receiver in STATE_WAIT_TX_ACK is a carrier source. When it gives up its
// ACK (here a NAV keeps it from answering until the timer runs out) no frame
// leaves the air, and its interferers must not stay busy.
//
//  t0        t0+45 (timer out)   t0+46
//  | node 1 waits to ACK  | node 0 hears no carrier: free to count idle time
TEST_F(ScenarioTest, GivingUpAnAckFreesTheMedium) {
  Build(Line(5, 20));
  NODE& receiver = node(1);
  ArmAck(sim, 1);
  receiver.idle_time = 0;
  receiver.nav = 1000;  // forbids the ACK
  GenePacket(sim, 2, 3);
  node(2).state = STATE_WAIT_DIFS_AND_CW;
  RunTick(sim);
  EXPECT_EQ(node(2).flag_busy, 1);
  const uint64_t t =
      RunUntil(sim, [](const Simulation& s) { return s.node[1].state != STATE_WAIT_TX_ACK; });
  ASSERT_NE(t, NEVER);
  RunTick(sim);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(node(i).flag_busy, 0) << i;
  // Node 2 goes on to send its packet.
  EXPECT_NE(RunUntil(sim, StateIs(2, STATE_TX_DAT), 2000), NEVER);
}

}  // namespace
}  // namespace quorlen::test
