// summary.csv and points.csv of a topology run. A topology's flows cross
// several hops and its links join any two nodes, so its rows come from the
// counters of the flows, of the nodes and of every link that carried DATA,
// not from the record of the line.
#pragma once

#include <string>
#include <vector>

#include "output/exports/summary_csv.h"
#include "output/points/point_result.h"

namespace quorlen {

// A point's values for summary.csv: its flows, their total and its nodes,
// then the links it has (their ends in `links`), each row's quantities in
// column order.
SummarySample SampleForTopologySummary(const PointResult& point, const SweepSettings& settings);

// One header row, then one row per (kind, entity, load): kind "flow" (flow k
// from its source to its destination, over however many hops), "all_flows",
// "link" (every ordered pair i -> j that carried DATA at some point of the
// pass, by i then j; at a point where it carried none its counts are 0 and
// its ratios NaN) and "node". The settings columns name the topology in
// place of the line's.
//   flow: offered_mbps, throughput_mbps (8 x payload x offered or delivered
//         over the window), delay_us (end-to-end), drop_ratio (dropped at the
//         retry limit at any hop) and loss_ratio (refused by a full buffer),
//         both per offered packet;
//   link: data_frames, airtime_share, the seven collision_prob ratios per
//         DATA frame, hop_delay_us, drop_ratio (drops per packet tried on the
//         link: DATA frames less retransmissions);
//   node: x_share, y_share, z_share and overflow_ratio (refused per packet
//         the node had to send: generated, and accepted for another node).
std::string FormatTopologySummaryCsv(const std::vector<SummarySample>& samples,
                                     const SummaryRun& run);

// points.csv of a topology: a row per node (kind node, the node's scalar
// counters), per link that carried DATA (kind link, node i's counters towards
// j) and per flow (kind flow, its counters), every point in turn; a cell that
// a row's kind has no value for is empty.
std::string TopologyPointsCsvHeader();
std::string FormatTopologyPointsCsvRows(const PointResult& point);

}  // namespace quorlen
