// The per-hop delay and queue accounting on crafted timelines: the copy a
// relay holds counts its hop from the previous hop's ACK, a head packet that
// starts contending through a reset is stamped as head of line, and queued
// time counts toward every next hop.
#include <string>

#include "built_in_line.h"
#include "model/topology.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

class DelayAccountingTest : public NetworkTest {
 protected:
  // Node i sends packets for dst to `next`. A node answers only a neighbour
  // that is the next hop of one of its routes.
  void Route(int32_t i, int32_t dst, int32_t next) {
    links(i).table[dst][DST] = dst;
    links(i).table[dst][NEXT] = next;
    MakeNextHops(sim);
  }
  Condition BufferHolds(int32_t i, int32_t count) {
    return [i, count](const Simulation& s) { return s.node[i].num_buffer == count; };
  }
};

//  IN_WINDOW   t_ack                     t_own      t_copy
//  | 0 -> 1 DATA (P, for node 3) | ACK    | 1 -> 0    | 1 -> 3 (P's copy)
//
// Node 1 relays P from node 0 towards node 3, behind a packet of its own that
// has the same arrival count as P. The ACK of P restamps P's copy alone, also
// when P's own delay is not counted (P became head before the window), so
// that node 1's hop delay for the copy runs from t_ack, not from P's arrival.
TEST_F(DelayAccountingTest, RelayCopyCountsItsHopFromThePreviousAck) {
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted ? "P's delay counted" : "P became head before the window");
    Reset(IN_WINDOW);
    Route(0, 3, 1);
    Route(1, 3, 3);
    Route(3, 0, 1);  // the way back, by which node 3 answers node 1
    Queue(1, 0);
    node(1).backoff_timer = 10 * SLOTTIME;  // node 0 goes first
    Queue(0, 3);
    ASSERT_EQ(HeadPacket(queue(0)).gene_id, HeadPacket(queue(1)).gene_id);
    node(0).state = STATE_WAIT_DIFS_AND_CW;  // contending already
    node(0).backoff_timer = 0;
    HeadPacket(queue(0)).hol_time = counted ? IN_WINDOW : 0;

    const uint64_t t_ack = RunUntil(sim, BufferHolds(0, 0));
    ASSERT_NE(t_ack, NEVER);
    EXPECT_EQ(stats(0).delay_sum_to[1], counted ? t_ack - IN_WINDOW : 0u);
    ASSERT_EQ(node(1).num_buffer, 2);
    EXPECT_EQ(queue(1).buffer.at(0).src, 1);
    EXPECT_EQ(queue(1).buffer.at(0).enqueue_time, IN_WINDOW);  // node 1's own packet
    EXPECT_EQ(queue(1).buffer.at(1).src, 0);
    EXPECT_EQ(queue(1).buffer.at(1).enqueue_time, t_ack);  // P's copy

    const uint64_t t_own = RunUntil(sim, BufferHolds(1, 1));
    const uint64_t t_copy = RunUntil(sim, BufferHolds(1, 0));
    ASSERT_NE(t_copy, NEVER);
    EXPECT_EQ(stats(3).rx_count, 1u);
    EXPECT_EQ(stats(1).retx_count, 0);
    EXPECT_EQ(stats(1).delay_sum_to[0], t_own - IN_WINDOW);
    EXPECT_EQ(stats(1).delay_sum_to[3], t_copy - t_ack);
  }
}

//  IN_WINDOW          t_start = IN_WINDOW + 299        t_ack
//  | node 0 idle, NAV 300, a packet arrives | NAV out: contends | DATA, ACK
//
// The packet becomes head while a NAV holds its node idle, and starts
// contending through the reset at the end of the NAV: that is the tick it is
// head of line from, and its hop delay counts.
TEST_F(DelayAccountingTest, HeadThatContendsAfterANavIsStampedAndCounted) {
  node(0).nav = 300;
  Queue(0, 1);
  node(0).backoff_timer = 0;

  const uint64_t t_start = RunUntil(sim, StateIs(0, STATE_WAIT_DIFS_AND_CW));
  EXPECT_EQ(t_start, IN_WINDOW + 299);
  EXPECT_EQ(HeadPacket(queue(0)).hol_time, t_start);

  const uint64_t t_ack = RunUntil(sim, BufferHolds(0, 0));
  ASSERT_NE(t_ack, NEVER);
  EXPECT_EQ(stats(1).rx_count, 1u);
  EXPECT_EQ(stats(0).delay_sum_to[1], t_ack - IN_WINDOW);
}

// Which resets stamp the head packet: those that take a node from idle or
// the receiver's side of an exchange into contention for a packet with no
// retry, inside the window. A contender or a sender keeps its stamp.
TEST_F(DelayAccountingTest, ResetsThatStartAHeadsContention) {
  struct Case {
    const char* name;
    MacState state;
    ResetMode mode;
    int32_t retry;
    uint64_t t;
    bool stamped;
  };
  const Case cases[] = {
      {"NAV out while idle", STATE_IDLE, RESET_ABORT, 0, IN_WINDOW, true},
      {"NAV out while idle, before the window", STATE_IDLE, RESET_ABORT, 0, BEFORE_WINDOW, false},
      {"NAV out while idle, a retried head", STATE_IDLE, RESET_ABORT, 2, IN_WINDOW, false},
      {"collision ends while idle", STATE_IDLE, RESET_COLLISION, 0, IN_WINDOW, true},
      {"CTS given up", STATE_WAIT_TX_CTS, RESET_ABORT, 0, IN_WINDOW, true},
      {"NAV out while sending a CTS", STATE_TX_CTS, RESET_ABORT, 0, IN_WINDOW, true},
      {"DATA after CTS never came", STATE_WAIT_RX_DAT, RESET_ABORT, 0, IN_WINDOW, true},
      {"collision ends a reception", STATE_RX_DAT, RESET_COLLISION, 0, IN_WINDOW, true},
      {"ACK given up", STATE_WAIT_TX_ACK, RESET_ABORT, 0, IN_WINDOW, true},
      {"collision ends while sending an ACK", STATE_TX_ACK, RESET_COLLISION, 0, IN_WINDOW, true},
      {"NAV out while contending", STATE_WAIT_DIFS_AND_CW, RESET_ABORT, 0, IN_WINDOW, false},
      {"collision ends while contending", STATE_WAIT_DIFS_AND_CW, RESET_COLLISION, 0, IN_WINDOW,
       false},
      {"collision ends while waiting for the ACK", STATE_WAIT_RX_ACK, RESET_COLLISION, 0,
       IN_WINDOW, false},
      {"collision ends while waiting for the CTS", STATE_WAIT_RX_CTS, RESET_COLLISION, 0,
       IN_WINDOW, false},
  };
  constexpr uint64_t kEarlier = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.t);
    Queue(4, 5);
    NODE& n = node(4);
    HeadPacket(queue(4)).hol_time = kEarlier;
    n.state = c.state;
    n.retry = c.retry;
    ResetNode(sim, 4, c.mode);
    EXPECT_EQ(n.state, STATE_WAIT_DIFS_AND_CW);
    EXPECT_EQ(HeadPacket(queue(4)).hol_time, c.stamped ? c.t : kEarlier);
  }
  // With nothing to send the node goes idle and nothing is stamped.
  Reset(IN_WINDOW);
  node(4).state = STATE_WAIT_TX_ACK;
  ResetNode(sim, 4, RESET_ABORT);
  EXPECT_EQ(node(4).state, STATE_IDLE);
  EXPECT_EQ(HeadPacket(queue(4)).hol_time, 0u);
}

// Node 0 sends a packet straight to node 3, three ids away: every tick it
// waits in the buffer counts toward node 3, up to the ACK that removes it.
TEST_F(DelayAccountingTest, QueueTimeTowardANextHopThatIsNoIdNeighbour) {
  Route(0, 3, 3);
  Queue(0, 3);
  node(0).backoff_timer = 4 * SLOTTIME;

  const uint64_t t_ack = RunUntil(sim, BufferHolds(0, 0));
  ASSERT_NE(t_ack, NEVER);
  EXPECT_EQ(stats(3).rx_count, 1u);
  EXPECT_EQ(stats(0).q_time, t_ack - IN_WINDOW);
  for (int32_t j = 0; j < kLineNodes; ++j) {
    EXPECT_EQ(stats(0).q_time_to[j], j == 3 ? t_ack - IN_WINDOW : 0u) << j;
  }
}

}  // namespace
}  // namespace quorlen::test
