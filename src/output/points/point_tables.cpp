#include "output/points/point_tables.h"

#include "output/tables/result_files.h"
#include "output/tables/result_record.h"

namespace quorlen {

void WritePoint(PayloadOutput& out, const PointResult& point) {
  WritePerLoadBlocks(out, point.trans_con_block, point.node_stat_block, point.collision_block);
  WriteResult(out, point.values);
}

void PrintProgressLine(FILE* stream, const PointResult& point) {
  // Flow 0's offered load and throughput, as the point's record holds them.
  const double offered = point.values.flow_off_thr[0][0];
  std::fprintf(stream, "%10.5f(%f)  %10.5f\n", offered, offered / point.key.payload,
               point.values.flow_off_thr[0][1]);
}

}  // namespace quorlen
