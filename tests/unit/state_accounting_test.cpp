// The passes that close every tick: same-start DATA pairs (check_flag) and
// the X/Y/Z time categories with the queueing time.
#include "built_in_line.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

using StateAccountingTest = NetworkTest;

TEST_F(StateAccountingTest, CategoryTable) {
  struct Case {
    const char* name;
    MacState state;
    int32_t flag_busy;
    int32_t nav;
    uint64_t idle_time;
    bool packet;
    char category;      // X, Y, Z or '-' for none
    bool per_receiver;  // the extra counter of the line, at index 5
  };
  const MacState C = STATE_WAIT_DIFS_AND_CW;
  const Case cases[] = {
      {"idle, carrier", STATE_IDLE, 1, 0, 0, false, 'Y', false},
      {"idle, carrier, packet held by a NAV", STATE_IDLE, 1, 9, 0, true, 'Y', true},
      {"idle, free medium", STATE_IDLE, 0, 0, 0, false, 'Z', false},
      {"contending, carrier", C, 1, 0, 0, true, 'Y', true},
      {"contending inside DIFS", C, 0, 0, DIFS, true, 'X', false},
      {"contending, backoff countdown", C, 0, 0, DIFS + 1, true, 'Z', true},
      {"contending, NAV", C, 0, 9, 0, true, 'Z', true},
      {"sending DATA", STATE_TX_DAT, 0, 0, 0, true, 'X', true},
      {"waiting for the ACK", STATE_WAIT_RX_ACK, 1, 0, 0, true, 'X', true},
      {"waiting to ACK", STATE_WAIT_TX_ACK, 0, 0, 0, true, 'Y', true},
      {"sending an ACK", STATE_TX_ACK, 0, 0, 0, true, 'Y', true},
      {"waiting for DATA after CTS", STATE_WAIT_RX_DAT, 0, 0, 0, true, 'Y', true},
      {"receiving DATA", STATE_RX_DAT, 0, 0, 0, true, 'Y', true},
      {"receiving DATA, nothing queued", STATE_RX_DAT, 0, 0, 0, false, 'Y', false},
      {"sending RTS", STATE_TX_RTS, 0, 0, 0, true, '-', false},
      {"waiting to send CTS", STATE_WAIT_TX_CTS, 0, 0, 0, true, '-', false},
      {"sending CTS", STATE_TX_CTS, 0, 0, 0, true, '-', false},
      {"waiting to send DATA", STATE_WAIT_TX_DAT, 0, 0, 0, true, '-', false},
      {"waiting for CTS", STATE_WAIT_RX_CTS, 0, 0, 0, true, '-', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(IN_WINDOW);
    NODE& n = node(4);
    if (c.packet) Queue(4, 5);
    n.state = c.state;
    n.flag_busy = c.flag_busy;
    n.nav = c.nav;
    n.idle_time = c.idle_time;

    WriteNodeStateAll(sim);

    EXPECT_EQ(stats(4).x_time, c.category == 'X' ? 1u : 0u);
    EXPECT_EQ(stats(4).y_time, c.category == 'Y' ? 1u : 0u);
    EXPECT_EQ(stats(4).z_time, c.category == 'Z' ? 1u : 0u);
    const bool extra = c.per_receiver;
    EXPECT_EQ(stats(4).x_time_to[5], extra && c.category == 'X' ? 1u : 0u);
    EXPECT_EQ(stats(4).qy_time, extra && c.category == 'Y' ? 1u : 0u);
    EXPECT_EQ(stats(4).qy_time_to[5], extra && c.category == 'Y' ? 1u : 0u);
    EXPECT_EQ(stats(4).qz_time, extra && c.category == 'Z' ? 1u : 0u);
    EXPECT_EQ(stats(4).qz_time_to[5], extra && c.category == 'Z' ? 1u : 0u);
    EXPECT_EQ(stats(4).q_time, c.packet ? 1u : 0u);
  }
}

TEST_F(StateAccountingTest, NothingCountedBeforeWindow) {
  Reset(WARMUP - 1);
  Queue(0, 1);
  node(0).state = STATE_TX_DAT;
  WriteNodeStateAll(sim);
  for (int32_t i = 0; i < kLineNodes; ++i) {
    EXPECT_EQ(stats(i).x_time + stats(i).y_time + stats(i).z_time + stats(i).q_time, 0u) << i;
  }
}

// The queue time per next hop counts every next hop that packets wait for,
// neighbouring id or not, and never the node itself.
TEST_F(StateAccountingTest, QueueTimeForEveryNextHop) {
  Queue(0, 1);
  Queue(9, 8);
  Queue(2, 3);
  AppendToBuffer(node(2), queue(2), DataPacket(sim, 2, 1, 1));
  AppendToBuffer(node(2), queue(2), DataPacket(sim, 2, 5, 5));
  AppendToBuffer(node(2), queue(2),
                 DataPacket(sim, 2, 2, 2));  // a route back to itself counts no hop
  AppendToBuffer(node(4), queue(4), DataPacket(sim, 4, 9, 9));
  RemoveHeadPacket(node(4), queue(4), 9);  // gone: nothing waits at node 4

  WriteNodeStateAll(sim);

  EXPECT_EQ(stats(0).q_time, 1u);
  EXPECT_EQ(stats(0).q_time_to[1], 1u);
  EXPECT_EQ(stats(9).q_time_to[8], 1u);
  EXPECT_EQ(stats(2).q_time, 1u);
  for (int32_t j = 0; j < kLineNodes; ++j) {
    EXPECT_EQ(stats(2).q_time_to[j], j == 1 || j == 3 || j == 5 ? 1u : 0u) << j;
    EXPECT_EQ(stats(4).q_time_to[j], 0u) << j;
  }
  EXPECT_EQ(stats(4).q_time, 0u);
}

// Nodes 0 and 2 hear each other and start DATA in the same tick. Each adds
// one concurrent pair to its own link in every tick of the load point; in
// the window the collision at each receiver adds one more.
TEST_F(StateAccountingTest, SameStartPairsCountOnBothLinks) {
  struct Case {
    uint64_t t;
    uint32_t pairs;
    uint32_t dd;
  };
  for (const Case c : {Case{BEFORE_WINDOW, 1, 0}, Case{IN_WINDOW, 2, 1}}) {
    SCOPED_TRACE(c.t);
    Reset(c.t);
    Queue(0, 1);
    Queue(2, 3);
    ArmData(sim, 0);
    ArmData(sim, 2);

    RunTick(sim);

    for (const auto& [s, r] : {std::pair{0, 1}, std::pair{2, 3}}) {
      SCOPED_TRACE(s);
      const COLBLOCK& b = sim.col[s][r];
      EXPECT_EQ(b.col.total, c.pairs);
      EXPECT_EQ(b.con.total, c.pairs);
      EXPECT_EQ(b.col.dd, c.dd);  // the same-start pair feeds the totals only
      EXPECT_EQ(b.hid.total, 0u);
      EXPECT_EQ(sim.dp[s][r].col.total, 0u);
      EXPECT_EQ(node(s).flag_concurrent, 0);
    }
  }
}

}  // namespace
}  // namespace quorlen::test
