// Per-load-point sums over the trials, and their aggregation after each load
// point.
#pragma once

#include <cstddef>
#include <cstdio>

#include "model/packet.h"
#include "model/sweep_settings.h"

namespace quorlen {

struct ChannelNetwork;
struct PayloadOutput;

// The two neighbours of node i on the line, the only nodes it exchanges
// frames with, as the tables of links and neighbour counts index them.
enum NeighbourSide : int32_t { kNextNode = 0, kPreviousNode = 1 };
// The side of node i on which node j = i + 1 or i - 1 lies.
constexpr NeighbourSide SideTowards(int32_t i, int32_t j) {
  return j > i ? kNextNode : kPreviousNode;
}

// The values of the links of a line: every link joins neighbours, i -> i + 1
// (forward) or i -> i - 1 (reverse), so a table holds two entries per node
// and is indexed as [i][j] with j = i + 1 or i - 1.
template <typename T>
struct LinkValues {
  T by_node[MAX_NODES][2];  // [i][0]: i -> i + 1; [i][1]: i -> i - 1

  class Row {
   public:
    Row(T* row, int32_t i) : row_(row), i_(i) {}
    T& operator[](int32_t j) const { return row_[SideTowards(i_, j)]; }

   private:
    T* row_;
    int32_t i_;
  };
  class ConstRow {
   public:
    ConstRow(const T* row, int32_t i) : row_(row), i_(i) {}
    const T& operator[](int32_t j) const { return row_[SideTowards(i_, j)]; }

   private:
    const T* row_;
    int32_t i_;
  };
  Row operator[](int32_t i) { return Row(by_node[i], i); }
  ConstRow operator[](int32_t i) const { return ConstRow(by_node[i], i); }
};

using LinkTable = LinkValues<double>;

// The collision ratios per DATA frame sent on a link, by their place in
// RESULT::link_col. kCollided, kHidden and kHiddenAck count a frame hit twice
// once.
enum CollisionRatio : int {
  kCollided,         // every collision (col_node_flow1.txt, col_node_flow2.txt)
  kConcurrent,       // the two senders hear each other (col_node_con.txt)
  kHidden,           // they do not (col_node_hid.txt)
  kWantedFirst,      // hidden, the wanted frame started first (col_node_phy.txt)
  kInterfererFirst,  // hidden, the interfering frame started first (col_node_pro.txt)
  kSameStart,        // hidden, both started in the same tick
  kHiddenAck,        // hidden, a wanted DATA frame hit by an ACK (col_node_ack.txt)
  kCollisionRatioCount,
};

// Every field is a sum over the trials; the final tables divide by the number
// of trials. [i][j] of a link table is the link from node i to node j. A line
// uses the first entries of each table; the rest stay 0.
struct RESULT {
  double flow_off_thr[MAX_FLOWS][2];  // per flow: [k][0] offered load, [k][1] throughput, Mbit/s
  double flow_delay[MAX_FLOWS];       // mean end-to-end delay per flow, µs
  LinkTable link_delay;
  LinkTable link_dmac;          // never fed
  double node_dmac[MAX_NODES];  // never fed
  LinkTable link_dque;          // never fed
  LinkTable link_drop;
  LinkTable link_x;
  double node_x[MAX_NODES];
  double node_y[MAX_NODES];
  double node_qy[MAX_NODES];
  LinkTable link_qy;
  double node_z[MAX_NODES];
  LinkTable link_qz;
  LinkValues<double[kCollisionRatioCount]> link_col;  // by CollisionRatio
  double node_q[MAX_NODES];
  LinkValues<double[2]> link_q;  // never fed
  double node_Q[MAX_NODES];
  LinkTable link_Q;
  double node_over[MAX_NODES];
  // Frames of node i that collided at j, each counted once, per frame of
  // every type i put on the air towards j: a probability also with RTS/CTS,
  // where link_col's collision pairs per DATA frame can reach thousands.
  LinkTable link_col_per_frame;
};

// A record read as the doubles it is made of, field after field.
constexpr size_t kResultValueCount = sizeof(RESULT) / sizeof(double);
static_assert(sizeof(RESULT) == kResultValueCount * sizeof(double));

// Slots of the per-flow tables: nine, as for the built-in line, or one per
// flow on a line with more.
inline int32_t FlowSlots(const SweepSettings& s) { return s.FlowCount() > 9 ? s.FlowCount() : 9; }

// The counts behind the collision ratios of link i -> j, by CollisionRatio.
void LinkCollisionCounts(const ChannelNetwork& sim, int32_t i, int32_t j,
                         int64_t (&counts)[kCollisionRatioCount]);

// Sets every field of every record to 0.0.
void init_parameter(PayloadOutput& out);

// One load point's values alone: every field is 0.0 plus what the point adds.
RESULT MakePointValues(const ChannelNetwork& sim);

// Adds one load point's values into result[g_counter] and advances g_counter.
void WriteResult(PayloadOutput& out, const RESULT& values);

}  // namespace quorlen
