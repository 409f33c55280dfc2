// A load point's part of the 43 result files and of standard output.
#pragma once

#include <cstdio>

#include "output/points/point_result.h"
#include "output/tables/payload_output.h"

namespace quorlen {

// Appends a load point's blocks to trans_con.txt, node_stat.txt and
// collision.txt and adds its values into the result records.
void WritePoint(PayloadOutput& out, const PointResult& point);

// The console line of a finished load point: offered load of flow 0, the
// same per payload byte, and the throughput of flow 0.
void PrintProgressLine(FILE* stream, const PointResult& point, const SweepSettings& settings);

}  // namespace quorlen
