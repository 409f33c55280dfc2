// The per-hop delay and queue accounting on crafted timelines: the copy a
// relay holds counts its hop from the previous hop's ACK, and queued time
// counts toward every next hop.
#include <string>

#include "built_in_line.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

class DelayAccountingTest : public NetworkTest {
 protected:
  // Node i sends packets for dst to `next`. A node answers only a neighbour
  // that is the next hop of one of its routes.
  void Route(int32_t i, int32_t dst, int32_t next) {
    node(i).table[dst][DST] = dst;
    node(i).table[dst][NEXT] = next;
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
    ASSERT_EQ(HeadPacket(node(0)).gene_id, HeadPacket(node(1)).gene_id);
    node(0).state = STATE_WAIT_DIFS_AND_CW;  // contending already
    node(0).backoff_timer = 0;
    HeadPacket(node(0)).hol_time = counted ? IN_WINDOW : 0;

    const uint64_t t_ack = RunUntil(sim, BufferHolds(0, 0));
    ASSERT_NE(t_ack, NEVER);
    EXPECT_EQ(node(0).delay_sum_to[1], counted ? t_ack - IN_WINDOW : 0u);
    ASSERT_EQ(node(1).num_buffer, 2);
    EXPECT_EQ(node(1).buffer.at(0).src, 1);
    EXPECT_EQ(node(1).buffer.at(0).enqueue_time, IN_WINDOW);  // node 1's own packet
    EXPECT_EQ(node(1).buffer.at(1).src, 0);
    EXPECT_EQ(node(1).buffer.at(1).enqueue_time, t_ack);  // P's copy

    const uint64_t t_own = RunUntil(sim, BufferHolds(1, 1));
    const uint64_t t_copy = RunUntil(sim, BufferHolds(1, 0));
    ASSERT_NE(t_copy, NEVER);
    EXPECT_EQ(node(3).rx_count, 1u);
    EXPECT_EQ(node(1).retx_count, 0);
    EXPECT_EQ(node(1).delay_sum_to[0], t_own - IN_WINDOW);
    EXPECT_EQ(node(1).delay_sum_to[3], t_copy - t_ack);
  }
}

// Node 0 sends a packet straight to node 3, three ids away: every tick it
// waits in the buffer counts toward node 3, up to the ACK that removes it.
TEST_F(DelayAccountingTest, QueueTimeTowardANextHopThatIsNoIdNeighbour) {
  Route(0, 3, 3);
  Queue(0, 3);
  node(0).backoff_timer = 4 * SLOTTIME;

  const uint64_t t_ack = RunUntil(sim, BufferHolds(0, 0));
  ASSERT_NE(t_ack, NEVER);
  EXPECT_EQ(node(3).rx_count, 1u);
  EXPECT_EQ(node(0).q_time, t_ack - IN_WINDOW);
  for (int32_t j = 0; j < kLineNodes; ++j) {
    EXPECT_EQ(node(0).q_time_to[j], j == 3 ? t_ack - IN_WINDOW : 0u) << j;
  }
}

}  // namespace
}  // namespace quorlen::test
