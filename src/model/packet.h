// One packet or frame, copied by value between buffers and receive slots.
#pragma once

#include <cstdint>

namespace quorlen {

// Frame kinds, used in PACKET, in ONAIR and as the argument of TxPacket.
enum FrameKind : int32_t {
  FRAME_RTS = 0,
  FRAME_CTS = 1,
  FRAME_DATA = 2,
  FRAME_ACK = 3,
};

// Room for the largest line: 32 pairs. Every per-node array has this many
// entries; a network uses the first NodeCount() of them.
constexpr int32_t MAX_NODES = 64;
constexpr int32_t MAX_FLOWS = 64;  // every node the source of one flow
constexpr int32_t NO_NODE = -1;

// A set of nodes, bit i for node i.
using NodeMask = uint64_t;
constexpr NodeMask NodeBit(int32_t i) { return NodeMask{1} << i; }
// The nodes 0 to count - 1.
constexpr NodeMask AllNodes(int32_t count) {
  return count >= 64 ? ~NodeMask{0} : (NodeMask{1} << count) - 1;
}
// The nodes of the built-in line of five pairs.
constexpr int32_t kBuiltInNodes = 10;

// Calls visit(i) for i = 0 to count - 1. The loop of the built-in line has a
// fixed length, so that the compiler unrolls it; other lines take the
// general loop.
template <typename Visit>
inline __attribute__((always_inline)) void ForEachIndex(int32_t count, Visit visit) {
  if (count == kBuiltInNodes) {
    for (int32_t i = 0; i < kBuiltInNodes; ++i) visit(i);
  } else {
    for (int32_t i = 0; i < count; ++i) visit(i);
  }
}

// Calls visit(i) for every node i of the mask, in index order.
template <typename Visit>
void ForEachNode(NodeMask nodes, Visit visit) {
  for (; nodes != 0; nodes &= nodes - 1) visit(static_cast<int32_t>(__builtin_ctzll(nodes)));
}
constexpr uint64_t NO_SEQ = ~uint64_t{0};

struct PACKET {
  int32_t type = -1;
  int32_t length = 0;
  int32_t head_time = 0;  // µs of reception after which a receiver acts
  int32_t src = NO_NODE;
  int32_t dst = NO_NODE;
  int32_t sender = NO_NODE;    // transmitter on this hop
  int32_t receiver = NO_NODE;  // addressee on this hop
  int32_t error = -1;          // 0 in every frame a node builds
  uint64_t seq = NO_SEQ;
  uint64_t gene_time = 0;
  uint64_t enqueue_time = 0;
  uint64_t tx_start_time = 0;
  uint64_t hol_time = 0;
  uint64_t gene_id = 0;
};

inline void InitPacket(PACKET& p) { p = PACKET{}; }

// True for a valid node id; guards every per-node array indexed by a packet
// field, since a packet without a route carries NO_NODE.
constexpr bool IsNodeId(int64_t id) { return id >= 0 && id < MAX_NODES; }

}  // namespace quorlen
