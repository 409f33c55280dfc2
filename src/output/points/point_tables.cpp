#include "output/points/point_tables.h"

#include "output/tables/result_files.h"
#include "output/tables/result_record.h"

namespace quorlen {

void WritePoint(PayloadOutput& out, const PointResult& point) {
  WritePerLoadBlocks(out, point.trans_con_block, point.node_stat_block, point.collision_block);
  WriteResult(out, point.values);
}

void PrintProgressLine(FILE* stream, const PointResult& point, const SweepSettings& settings) {
  // Flow 0's offered load and throughput, as the point's record holds them;
  // a topology's from the flow's own counters (its record is a line's).
  double offered = point.values.flow_off_thr[0][0];
  double throughput = point.values.flow_off_thr[0][1];
  if (settings.IsTopology() && !point.flows.empty()) {
    const uint64_t bits_per_packet = 8 * static_cast<uint64_t>(point.key.payload);
    const double window = static_cast<double>(point.window_ticks);
    offered = static_cast<double>(bits_per_packet * point.flows[0].offered) / window;
    throughput = static_cast<double>(bits_per_packet * point.flows[0].delivered) / window;
  }
  std::fprintf(stream, "%10.5f(%f)  %10.5f\n", offered, offered / point.key.payload, throughput);
}

}  // namespace quorlen
