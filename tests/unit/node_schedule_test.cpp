// The schedule's bookkeeping that the event-tick comparison reaches only on
// long lines.
#include "event/node_schedule.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

// Each group of eight nodes is one bit, whatever nodes of it are set: the
// lowest and highest of a group, a whole group, groups far apart and every
// group.
TEST(NodeScheduleGroups, EachGroupWithANodeOfTheMaskIsMarked) {
  const struct {
    NodeMask nodes;
    uint32_t groups;
  } cases[] = {
      {0, 0},
      {NodeBit(0), 0x01},
      {NodeBit(7), 0x01},
      {NodeBit(8), 0x02},
      {NodeBit(63), 0x80},
      {NodeBit(56) | NodeBit(7), 0x81},
      {0xff00, 0x02},
      {NodeBit(15) | NodeBit(16) | NodeBit(40), 0x26},
      {0x8040201008040201u, 0xff},
      {~NodeMask{0}, 0xff},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GroupsOf(c.nodes), c.groups) << std::hex << c.nodes;
  }
}

}  // namespace
}  // namespace quorlen
