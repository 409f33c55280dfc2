// Per-load-point sums over the trials, and their aggregation after each load
// point.
#pragma once

#include <cstdio>

#include "model/packet.h"

namespace quorlen {

struct ChannelNetwork;
struct PayloadOutput;
struct PointResult;

// Every field is a sum over the trials; the final tables divide by the number
// of trials. [i][j] of a link table is the link from node i to node j.
struct RESULT {
  double flow_off_thr[9][2];  // per flow: [k][0] offered load, [k][1] throughput, Mbit/s
  double flow_delay[5];       // mean end-to-end delay per flow, µs
  double link_delay[NUM_NODE][NUM_NODE];
  double link_dmac[NUM_NODE][NUM_NODE];  // never fed
  double node_dmac[NUM_NODE];            // never fed
  double link_dque[NUM_NODE][NUM_NODE];  // never fed
  double link_drop[NUM_NODE][NUM_NODE];
  double link_x[NUM_NODE][NUM_NODE];
  double node_x[NUM_NODE];
  double node_y[NUM_NODE];
  double node_qy[NUM_NODE];
  double link_qy[NUM_NODE][NUM_NODE];
  double node_z[NUM_NODE];
  double link_qz[NUM_NODE][NUM_NODE];
  double link_col[NUM_NODE][NUM_NODE][7];
  double node_q[NUM_NODE];
  double link_q[NUM_NODE][NUM_NODE][2];  // never fed
  double node_Q[NUM_NODE];
  double link_Q[NUM_NODE][NUM_NODE];
  double node_over[NUM_NODE];
};

// The console line of a finished load point: offered load of flow 0, the
// same per payload byte, and the throughput of flow 0.
void PrintProgressLine(FILE* stream, const PointResult& point);

// Sets every field of every record to 0.0.
void init_parameter(PayloadOutput& out);

// One load point's values alone: every field is 0.0 plus what the point adds.
RESULT MakePointValues(const ChannelNetwork& sim);

// Adds one load point's values into result[g_counter] and advances g_counter.
void WriteResult(PayloadOutput& out, const RESULT& values);

}  // namespace quorlen
