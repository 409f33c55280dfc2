// The search for the earliest due tick keeps only the nodes due soon in
// view; whatever the due ticks and however often they change, it must find
// what a search of every node finds.
#include "event/node_schedule.h"

#include <gtest/gtest.h>

#include <random>

namespace quorlen {
namespace {

struct Least {
  uint64_t tick;
  NodeMask nodes;
};

Least LeastOfAll(const NodeSchedule& s) {
  Least least{kNeverDue, 0};
  for (int32_t i = 0; i < s.num_node; ++i) {
    if (s.due_at[i] < least.tick) least = {s.due_at[i], 0};
    if (s.due_at[i] == least.tick) least.nodes |= NodeBit(i);
  }
  return least;
}

// Rounds of a few nodes rescheduled at a time, as an event tick does, from
// the earliest tick on: soon, far off, never, on the earliest tick itself,
// and every node at once; on a line of 10 nodes and on 64.
TEST(EarliestDue, FindsTheLeastDueTickAndItsNodes) {
  for (const int32_t num_node : {10, 64}) {
    NodeSchedule s;
    s.num_node = num_node;
    for (int32_t i = 0; i < num_node; ++i) SetDue(s, i, 0, kNeverDue, {false, false});
    std::mt19937_64 g(static_cast<uint64_t>(num_node));
    uint64_t now = 0;
    for (int32_t round = 0; round < 20000; ++round) {
      StartRescheduling(s);
      const int32_t changes = round % 97 == 0 ? num_node : 1 + static_cast<int32_t>(g() % 5);
      for (int32_t k = 0; k < changes; ++k) {
        const int32_t i = changes == num_node ? k : static_cast<int32_t>(g() % num_node);
        const uint64_t kind = g() % 8;
        const uint64_t quiet = kind == 0   ? kNeverDue
                               : kind == 1 ? 100000 + g() % 1000000
                               : kind == 2 ? 0
                                           : g() % 300;
        SetDue(s, i, now, quiet, {false, false});
      }
      const Least want = LeastOfAll(s);
      ASSERT_EQ(EarliestDue(s), want.tick) << num_node << " nodes, round " << round;
      ASSERT_EQ(NodesDueAt(s, want.tick), want.nodes) << num_node << " nodes, round " << round;
      if (want.tick != kNeverDue) now = want.tick;
    }
  }
}

}  // namespace
}  // namespace quorlen
