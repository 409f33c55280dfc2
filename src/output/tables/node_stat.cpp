/*
 * Formats one load point of a finished simulation as two text blocks, one on pairwise concurrency
 * and one with a row of counters per node. FormatNodeStat drives it: each string gets the same
 * load header, then its own body. Tick counters become fractions of the measuring window and
 * packet counters become Mbit/s. Even nodes are treated as flow sources and odd nodes as
 * destinations, and the two row writers share the columns built by MakeCommonColumns. The network
 * is only read; all output goes to the caller's strings.
 */
#include "output/tables/node_stat.h"

#include "channel/channel_network.h"
#include "output/files/text_block.h"
#include "timing/frame_timing.h"

namespace quorlen {

namespace {

// 27 labels, 177 bytes.
constexpr char kNodeStatColumns[] =
    "  n \t gene \t tx\t tx1 \t  tx2 \t retx \t retx1 \t  V \t drop \t d-rate\t over \t rxsu "
    "\t  rx \t  rx1 \t rx2 \t  dis  \t buf \t  cw  \t x \t off \t thr \t Ptr \t Ytime\t qYtime\t "
    "Ztime\t qZtime \tX+Y+Z\n";
// Each row below must keep 27 fields in this label order, because the formats are matched to the
// labels by position alone.
static_assert(sizeof kNodeStatColumns == 177 + 1);

// Offered or received rate in Mbit/s of `packets` over the window: bits per
// tick. The bit count is formed in 64-bit integers and converted once.
double RateMbps(const ChannelNetwork& sim, uint64_t packets) {
  // For example, 10,000 packets of 1500 bytes are 120,000,000 bits; over a window of 30,000,000
  // ticks that gives 4.0.
  const uint64_t bits = static_cast<uint64_t>(sim.PACKET_PAYLOAD_LENGTH) * packets * 8;
  return static_cast<double>(bits) / sim.WindowTicks();
}

double Share(const ChannelNetwork& sim, uint64_t ticks) {
  return static_cast<double>(ticks) / sim.WindowTicks();
}

// The same header opens the block of both files.
void WriteLoadHeader(const ChannelNetwork& sim, std::string* f, int32_t trial, int32_t load) {
  const double mbps = load / 1000.0;
  Print(f, "packet length1 =\t%d\t\n", sim.PACKET_PAYLOAD_LENGTH);
  Print(f, "packet length2 =\t%d\t\n", sim.PACKET_PAYLOAD_LENGTH2);
  Print(f, "trial = %d\t\n", trial + 1);
  Print(f, "num_off =\t%f\t\n", mbps);
  Print(f, "g_interval = %d\tload = %f\n", sim.g_interval, mbps);
  // The second value is the load as packets per second, to compare with g_ariv_rate: 6000 kbit/s
  // at 1500 bytes is 6,000,000 / 12,000 = 500.
  Print(f, "g_ariv_rate = %f\tload = %f\n", sim.g_ariv_rate,
        load * 1000.0 / (sim.PACKET_PAYLOAD_LENGTH * 8));
}

void WriteTransConBody(const ChannelNetwork& sim, std::string* f) {
  Print(f, "2-4\t2-8\n");
  Print(f, "%11.5f\t%11.5f\n", Share(sim, sim.temp_trans1), Share(sim, sim.temp_trans2));
  for (int32_t i = 0; i < sim.plan.num_node - 1; ++i) {
    // Starting at i + 1 lists each unordered pair once, so 4 nodes give 6 rows and only entries
    // with i < j are read.
    for (int32_t j = i + 1; j < sim.plan.num_node; ++j) {
      Print(f, "node[%d][%d]\t%11.5f\t%ld\t%ld\t%ld\n", i, j, Share(sim, sim.trans_con[i][j]),
            static_cast<long>(sim.X_count[i][j]), static_cast<long>(sim.Y_count[i][j]),
            static_cast<long>(sim.Z_count[i][j]));
    }
  }
}

// The columns that read the same counters for the sources and the
// destinations.
struct CommonColumns {
  double drop_rate;
  double cw;
  double off;
  double thr;
  double ptr;
  double y;
  double qy;
  double z;
  double qz;
  double xyz;
};

CommonColumns MakeCommonColumns(const ChannelNetwork& sim, const NodeStatistics& n) {
  CommonColumns c;
  // The ratios divide as doubles, so a node with no generated packets or no backoffs prints nan or
  // inf instead of stopping the run.
  c.drop_rate = static_cast<double>(n.drop_count) / static_cast<double>(n.gene_count);
  c.cw = static_cast<double>(n.backoff_sum) / static_cast<double>(n.backoff_count);
  c.off = RateMbps(sim, n.gene_count);
  c.thr = RateMbps(sim, n.rx_count);
  // The reciprocal of cw: 100 backoffs summing to 1550 give cw 15.5 and ptr about 0.0645.
  c.ptr = static_cast<double>(n.backoff_count) / static_cast<double>(n.backoff_sum);
  c.y = Share(sim, n.y_time);
  c.qy = Share(sim, n.qy_time);
  c.z = Share(sim, n.z_time);
  c.qz = Share(sim, n.qz_time);
  // Uses the x_time counter for both kinds of node, while a destination's x column comes from
  // ExchangeShare, so its printed columns need not add up to this sum.
  c.xyz = Share(sim, n.x_time) + Share(sim, n.y_time) + Share(sim, n.z_time);
  return c;
}

// A flow source fills the columns of the even-to-odd direction.
void WriteSourceRow(const ChannelNetwork& sim, std::string* out, int32_t i) {
  const NodeStatistics& n = sim.node_stats[i];
  const double x = Share(sim, n.x_time);
  const CommonColumns c = MakeCommonColumns(sim, n);
  // The peer is node i + 1. The literal zeros fill the V and rx1 columns, which belong to the
  // other direction, and tx2 carries the network-wide temp_non share, the same in every source
  // row.
  Print(out,
        " %2d \t %7lu \t %7lu \t %7lu\t%11.5f\t%7d\t%7d\t%7d\t%7d\t%11.5f\t%7d\t%7lu\t%7lu\t"
        "%7d\t%7lu\t%7d\t%11.5f\t%11.5f\t%11.5f\t%11.5f\t%11.5f\t%f\t%f\t%f\t%f\t%f\t%f\n",
        i, static_cast<unsigned long>(n.gene_count), static_cast<unsigned long>(n.tx_count),
        static_cast<unsigned long>(n.tx_count_to[i + 1]), Share(sim, sim.temp_non), n.retx_count,
        n.retx_count_to[i + 1], 0, n.drop_count, c.drop_rate, n.over_count,
        static_cast<unsigned long>(n.rxsu_count), static_cast<unsigned long>(n.rx_count), 0,
        static_cast<unsigned long>(n.rx_count_from[i + 1]), n.dis_count, n.ave_buffer, c.cw, x,
        c.off, c.thr, c.ptr, c.y, c.qy, c.z, c.qz, c.xyz);
}

// Air time of a destination's exchanges: every DATA it sent with SIFS and
// the ACK, plus a DIFS for each one that was not retried.
double ExchangeShare(const ChannelNetwork& sim, const NodeStatistics& n) {
  const uint64_t exchange =
      static_cast<uint64_t>((BodySymbols(sim.PACKET_PAYLOAD_LENGTH, sim.data_rate) + 18) * 4);
  // With 100 transmissions, 10 of them retries, this is 100 exchanges plus 90 DIFS. The
  // subtraction is unsigned, so retx_count must not exceed tx_count.
  const uint64_t busy =
      n.tx_count * exchange +
      static_cast<uint64_t>(DIFS) * (n.tx_count - static_cast<uint64_t>(n.retx_count));
  return static_cast<double>(busy) / sim.WindowTicks();
}

// A flow destination fills the columns of the odd-to-even direction.
void WriteDestinationRow(const ChannelNetwork& sim, std::string* out, int32_t i) {
  const NodeStatistics& n = sim.node_stats[i];
  const double x = ExchangeShare(sim, n);
  const CommonColumns c = MakeCommonColumns(sim, n);
  // Mirrors the source row with node i - 1 as the peer: zeros stand in tx1, retx1 and rx2, and the
  // retries towards the peer go under V.
  Print(
      out,
      "%2d \t%7ld \t%7ld \t%7d \t%7lu \t%7d \t%7d \t%7d \t%7d \t%11.5f\t%7d \t%7lu \t%7lu \t%7lu\t "
      "%7d\t %7d\t %11.5f \t%11.5f \t%11.5f \t%11.5f\t %11.5f\t%f\t%f\t%f\t%f\t%f\t%f\n",
      i, static_cast<long>(n.gene_count), static_cast<long>(n.tx_count), 0,
      static_cast<unsigned long>(n.tx_count_to[i - 1]), n.retx_count, 0, n.retx_count_to[i - 1],
      n.drop_count, c.drop_rate, n.over_count, static_cast<unsigned long>(n.rxsu_count),
      static_cast<unsigned long>(n.rx_count), static_cast<unsigned long>(n.rx_count_from[i - 1]), 0,
      n.dis_count, n.ave_buffer, c.cw, x, c.off, c.thr, c.ptr, c.y, c.qy, c.z, c.qz, c.xyz);
}

void WriteNodeStatBody(const ChannelNetwork& sim, std::string* out) {
  Print(out, "%s", kNodeStatColumns);
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    if (i % 2 == 0) {
      WriteSourceRow(sim, out, i);
    } else {
      WriteDestinationRow(sim, out, i);
    }
  }
  Print(out, "\n");
}

}  // namespace

void FormatNodeStat(const ChannelNetwork& sim, int32_t trial, int32_t load, std::string* trans_con,
                    std::string* node_stat) {
  // Both writers append, so each string needs its header before its body; the order between the
  // two strings is free.
  WriteLoadHeader(sim, trans_con, trial, load);
  WriteLoadHeader(sim, node_stat, trial, load);
  WriteTransConBody(sim, trans_con);
  WriteNodeStatBody(sim, node_stat);
}

}  // namespace quorlen
