#include "output/tables/result_record.h"

#include <cstdio>
#include <cstring>

#include "channel/channel_network.h"
#include "model/traffic.h"
#include "output/tables/payload_output.h"

namespace quorlen {

namespace {

constexpr int32_t kPrintedDelayFlows = 4;

// Rate in Mbit/s of `packets` over the window; the bit count is formed in
// 64-bit integers and converted once.
double RateMbps(const ChannelNetwork& sim, uint64_t packets) {
  const uint64_t bits = 8 * static_cast<uint64_t>(sim.PACKET_PAYLOAD_LENGTH) * packets;
  return static_cast<double>(bits) / sim.WindowTicks();
}

double Share(const ChannelNetwork& sim, uint64_t ticks) {
  return static_cast<double>(ticks) / sim.WindowTicks();
}

double Ratio(uint64_t n, uint64_t d) { return static_cast<double>(n) / static_cast<double>(d); }

// Flow k runs from node 2k to node 2k + 1; with flows both ways every node
// is the source of one.
bool IsFlowSource(const ChannelNetwork& sim, int32_t i) {
  return i % 2 == 0 || sim.config.flows == FlowPattern::BOTH;
}

// Losses of a node are counted against what it had to send. A flow source
// receives nothing in the line topology, so its receive counter would make
// every ratio 0 / 0 or x / 0; it is measured against its generated packets.
double NodeOverflowRatio(const ChannelNetwork& sim, const NodeStatistics& n, int32_t i) {
  const uint64_t offered = IsFlowSource(sim, i) ? n.gene_count : n.rxsu_count;
  return static_cast<double>(n.over_count) / static_cast<double>(offered);
}

double LinkDropRatio(const ChannelNetwork& sim, const NodeStatistics& n, int32_t i, int32_t j) {
  const uint64_t offered = IsFlowSource(sim, i) ? n.gene_count : n.rx_count_from[j];
  return static_cast<double>(n.drop_count_to[j]) / static_cast<double>(offered);
}

void AddFlows(const ChannelNetwork& sim, RESULT& r) {
  for (int32_t k = 0; k < sim.plan.num_flow; ++k) {
    const NodeStatistics& source = sim.node_stats[sim.config.FlowSource(k)];
    const NodeStatistics& destination = sim.node_stats[sim.config.FlowDestination(k)];
    r.flow_off_thr[k][0] += RateMbps(sim, source.gene_count);
    r.flow_off_thr[k][1] += RateMbps(sim, destination.rx_count);
    r.flow_delay[k] += Ratio(sim.ave_delay[k], destination.rx_count);
  }
  // delay.txt prints flows 0 to 3; one that does not exist on a short line
  // prints what a flow without a delivered packet prints.
  for (int32_t k = sim.plan.num_flow; k < kPrintedDelayFlows; ++k) r.flow_delay[k] += Ratio(0, 0);
}

void AddNodes(const ChannelNetwork& sim, RESULT& r) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    const NodeStatistics& n = sim.node_stats[i];
    r.node_q[i] += Ratio(n.qz_time, n.z_time);
    r.node_Q[i] += Share(sim, n.q_time);
    r.node_x[i] += Share(sim, n.x_time);
    r.node_y[i] += Share(sim, n.y_time);
    r.node_z[i] += Share(sim, n.z_time);
    r.node_qy[i] += Ratio(n.qy_time, n.y_time);
    r.node_over[i] += NodeOverflowRatio(sim, n, i);
  }
}

// The collision ratios per DATA frame sent on link i -> j. Those of all and
// of hidden collisions take away the repeat collisions of the same frame (dp).
void AddLinkCollisions(const ChannelNetwork& sim, RESULT& r, int32_t i, int32_t j) {
  const double sent = static_cast<double>(sim.node_stats[i].tx_count_to[j]);
  int64_t counts[kCollisionRatioCount];
  LinkCollisionCounts(sim, i, j, counts);
  for (int k = 0; k < kCollisionRatioCount; ++k) {
    r.link_col[i][j][k] += static_cast<double>(counts[k]) / sent;
  }
  // A DATA frame started before the window and ended in it leaves no frame
  // on the air to divide by.
  const NodeStatistics& n = sim.node_stats[i];
  const uint64_t on_air = n.air_count_to[j];
  r.link_col_per_frame[i][j] +=
      on_air == 0 ? 0.0
                  : static_cast<double>(n.air_collided_to[j]) / static_cast<double>(on_air);
}

// Updates shared by both directions of a link that carried DATA.
void AddLinkShares(const ChannelNetwork& sim, RESULT& r, int32_t i, int32_t j) {
  const NodeStatistics& n = sim.node_stats[i];
  r.link_x[i][j] += Share(sim, n.x_time_to[j]);
  r.link_Q[i][j] += Share(sim, n.q_time_to[j]);
  r.link_qz[i][j] += Ratio(n.qz_time_to[j], n.z_time);
  r.link_qy[i][j] += Ratio(n.qy_time_to[j], n.y_time);
}

void AddLinkDelay(const ChannelNetwork& sim, RESULT& r, int32_t i, int32_t j) {
  r.link_delay[i][j] +=
      Ratio(sim.node_stats[i].delay_sum_to[j], sim.node_stats[j].rx_count_from[i]);
}

void AddForwardLinks(const ChannelNetwork& sim, RESULT& r) {
  for (int32_t i = 0; i <= sim.plan.num_node - 2; ++i) {
    const int32_t j = i + 1;
    if (sim.node_stats[i].tx_count_to[j] == 0) continue;
    AddLinkShares(sim, r, i, j);
    r.link_drop[i][j] += LinkDropRatio(sim, sim.node_stats[i], i, j);
    AddLinkCollisions(sim, r, i, j);
    AddLinkDelay(sim, r, i, j);
  }
}

// No drop ratio here: the reverse links carry no flow of their own.
void AddReverseLinks(const ChannelNetwork& sim, RESULT& r) {
  for (int32_t i = sim.plan.num_node - 1; i >= 1; --i) {
    const int32_t j = i - 1;
    if (sim.node_stats[i].tx_count_to[j] == 0) continue;
    AddLinkShares(sim, r, i, j);
    AddLinkCollisions(sim, r, i, j);
    AddLinkDelay(sim, r, i, j);
  }
}

}  // namespace

void LinkCollisionCounts(const ChannelNetwork& sim, int32_t i, int32_t j,
                         int64_t (&counts)[kCollisionRatioCount]) {
  const COLBLOCK& c = sim.col[i][j];
  const COLBLOCK& d = sim.dp[i][j];
  counts[kCollided] = static_cast<int32_t>(c.col.total - d.hid.total);
  counts[kConcurrent] = c.con.total;
  counts[kHidden] = static_cast<int32_t>(c.hid.total - d.hid.total);
  counts[kWantedFirst] = c.phy.total;
  counts[kInterfererFirst] = c.pro.total;
  counts[kSameStart] = c.hcon.total;
  counts[kHiddenAck] = static_cast<int32_t>(c.hid.da - d.hid.da);
}

void init_parameter(PayloadOutput& out) {
  for (RESULT& r : out.result) r = RESULT{};
}

RESULT MakePointValues(const ChannelNetwork& sim) {
  RESULT r{};
  AddFlows(sim, r);
  AddNodes(sim, r);
  AddForwardLinks(sim, r);
  AddReverseLinks(sim, r);
  return r;
}

// Every field of a record is a double; the sum runs over them one by one, so
// each field adds exactly as if the point had been added into it directly.
void WriteResult(PayloadOutput& out, const RESULT& values) {
  RESULT& r = out.result.at(static_cast<size_t>(out.g_counter));
  unsigned char* sum = reinterpret_cast<unsigned char*>(&r);
  const unsigned char* add = reinterpret_cast<const unsigned char*>(&values);
  for (size_t k = 0; k < kResultValueCount; ++k) {
    double a;
    double b;
    std::memcpy(&a, sum + k * sizeof(double), sizeof a);
    std::memcpy(&b, add + k * sizeof(double), sizeof b);
    a += b;
    std::memcpy(sum + k * sizeof(double), &a, sizeof a);
  }
  out.g_counter += 1;
}

}  // namespace quorlen
