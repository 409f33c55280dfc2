#include "output/tables/final_tables.h"

#include <iterator>

#include "output/tables/payload_output.h"

namespace quorlen {

namespace {

using FileHandle = FILE* ResultFiles::*;

// The first six labels name the load columns of WriteOffThr.
constexpr char kLoadLabels[] = "Total Off\tTotal Thr\t Off1\t Thr1 \t Off2\t Thr2\t";
static_assert(sizeof kLoadLabels == 45 + 1);

// Files whose header names the forward links (0, 1) to (N - 1, N). result.txt
// and block.txt take the header but no rows.
constexpr FileHandle kForwardLabelFiles[] = {
    &ResultFiles::g_fpcol_flow1, &ResultFiles::g_fpcol_hid,
    &ResultFiles::g_fpcol_phy,   &ResultFiles::g_fpcol_pro,
    &ResultFiles::g_fpcol_con,   &ResultFiles::g_fpcol_ack,
    &ResultFiles::g_fpx_flow1,   &ResultFiles::delaynode_flow1,
    &ResultFiles::g_fpqy,        &ResultFiles::g_fpqz,
    &ResultFiles::g_fp,          &ResultFiles::g_fpdrop,
    &ResultFiles::g_fpblock,     &ResultFiles::g_fpq_flow1,
    &ResultFiles::g_fpqy_flow1,  &ResultFiles::g_fpqz_flow1,
    &ResultFiles::g_dmac_flow1,  &ResultFiles::g_que_flow1,
    &ResultFiles::g_fpQ_flow1,
};
static_assert(sizeof kForwardLabelFiles / sizeof(FileHandle) == 19);

constexpr FileHandle kReverseLabelFiles[] = {
    &ResultFiles::g_fpcol_flow2, &ResultFiles::g_fpx_flow2,  &ResultFiles::delaynode_flow2,
    &ResultFiles::g_fpqy_flow2,  &ResultFiles::g_fpqz_flow2, &ResultFiles::g_dmac_flow2,
    &ResultFiles::g_que_flow2,   &ResultFiles::g_fpQ_flow2,  &ResultFiles::g_fpq_flow2,
};
static_assert(sizeof kReverseLabelFiles / sizeof(FileHandle) == 9);

constexpr FileHandle kNodeLabelFiles[] = {
    &ResultFiles::g_dmac_node, &ResultFiles::g_fpq,   &ResultFiles::g_fpQ, &ResultFiles::g_fpx,
    &ResultFiles::g_fpy,       &ResultFiles::g_fpy_d, &ResultFiles::g_fpz,
};
static_assert(sizeof kNodeLabelFiles / sizeof(FileHandle) == 7);

// A column of a per-node table: the file and the record sum of node i.
struct NodeColumn {
  FileHandle file;
  double (*sum)(const RESULT& r, int32_t i);
};

constexpr NodeColumn kNodeColumns[] = {
    {&ResultFiles::g_fpq, [](const RESULT& r, int32_t i) { return r.node_q[i]; }},
    {&ResultFiles::g_fpQ, [](const RESULT& r, int32_t i) { return r.node_Q[i]; }},
    {&ResultFiles::g_dmac_node, [](const RESULT& r, int32_t i) { return r.node_dmac[i]; }},
    {&ResultFiles::g_fpx, [](const RESULT& r, int32_t i) { return r.node_x[i]; }},
    {&ResultFiles::g_fpy, [](const RESULT& r, int32_t i) { return r.node_y[i]; }},
    {&ResultFiles::g_fpz, [](const RESULT& r, int32_t i) { return r.node_z[i]; }},
    {&ResultFiles::g_fpqy, [](const RESULT& r, int32_t i) { return r.node_qy[i]; }},
};

// A column of a per-link table: the file and the record sum of link i -> j.
struct LinkColumn {
  FileHandle file;
  double (*sum)(const RESULT& r, int32_t i, int32_t j);
};

constexpr LinkColumn kForwardColumns[] = {
    {&ResultFiles::g_fpQ_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_Q[i][j]; }},
    {&ResultFiles::g_fpcol_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_col[i][j][kCollided]; }},
    {&ResultFiles::g_fpcol_hid,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_col[i][j][kHidden]; }},
    {&ResultFiles::g_fpcol_con,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_col[i][j][kConcurrent]; }},
    {&ResultFiles::g_fpcol_phy,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_col[i][j][kWantedFirst]; }},
    {&ResultFiles::g_fpcol_pro,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_col[i][j][kInterfererFirst]; }},
    {&ResultFiles::g_fpcol_ack,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_col[i][j][kHiddenAck]; }},
    {&ResultFiles::delaynode_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_delay[i][j]; }},
    {&ResultFiles::g_fpx_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_x[i][j]; }},
    {&ResultFiles::g_fpdrop,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_drop[i][j]; }},
    {&ResultFiles::g_fpq_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_q[i][j][0]; }},
    {&ResultFiles::g_dmac_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_dmac[i][j]; }},
    {&ResultFiles::g_que_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_dque[i][j]; }},
    // Contention share of node i in both directions; node 0 has no reverse link.
    {&ResultFiles::g_fpqz,
     [](const RESULT& r, int32_t i, int32_t j) {
       const double reverse = i > 0 ? r.link_qz[i][i - 1] : 0.0;
       return reverse + r.link_qz[i][j];
     }},
};

// After the q_y column, which also prints a ratio.
constexpr LinkColumn kForwardColumnsAfterQy[] = {
    {&ResultFiles::g_fpqz_flow1,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_qz[i][j]; }},
};

constexpr LinkColumn kReverseColumns[] = {
    {&ResultFiles::g_fpQ_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_Q[i][j]; }},
    {&ResultFiles::g_fpq_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_q[i][j][1]; }},
    {&ResultFiles::g_fpcol_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_col[i][j][kCollided]; }},
    {&ResultFiles::delaynode_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_delay[i][j]; }},
    {&ResultFiles::g_fpx_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_x[i][j]; }},
    {&ResultFiles::g_dmac_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_dmac[i][j]; }},
    {&ResultFiles::g_que_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_dque[i][j]; }},
};

constexpr LinkColumn kReverseColumnsAfterQy[] = {
    {&ResultFiles::g_fpqz_flow2,
     [](const RESULT& r, int32_t i, int32_t j) { return r.link_qz[i][j]; }},
};

// Every record holds a sum over the trials.
double Average(const PayloadOutput& sim, double sum) {
  return sum / static_cast<double>(sim.config.trials);
}

int32_t Nodes(const PayloadOutput& sim) { return sim.config.NodeCount(); }

FILE* File(const PayloadOutput& sim, FileHandle handle) { return sim.files.*handle; }

void WriteColumn(FILE* f, double value, bool last) {
  Print(f, last ? "%11.5f\n" : "%11.5f\t", value);
}

// The averaged share of the sender's Y time with a head packet for the link,
// then the ratio of the two sums: the share among the times with any packet.
void WriteQyColumn(const PayloadOutput& sim, FILE* f, const RESULT& r, int32_t i, int32_t j,
                   bool last) {
  Print(f, "%11.5f", Average(sim, r.link_qy[i][j]));
  Print(f, last ? "(%11.5f)\n" : "(%11.5f)\t", r.link_qy[i][j] / r.node_qy[i]);
}

void WriteLinkColumns(const PayloadOutput& sim, const LinkColumn* columns, size_t count,
                      const RESULT& r, int32_t i, int32_t j, bool last) {
  for (size_t c = 0; c < count; ++c) {
    WriteColumn(File(sim, columns[c].file), Average(sim, columns[c].sum(r, i, j)), last);
  }
}

// delay.txt: flow 1's load with the four flow delays, then flow 0's load
// with the per-hop delays of the forward links added up.
void WriteDelayLines(const PayloadOutput& sim, const RESULT& r) {
  FILE* f = sim.files.g_fpd;
  Print(f, "%10.5f\t%10.5f\t%10.5f\t%10.5f\t%10.5f\n", Average(sim, r.flow_off_thr[1][0]),
        Average(sim, r.flow_delay[0]), Average(sim, r.flow_delay[1]), Average(sim, r.flow_delay[2]),
        Average(sim, r.flow_delay[3]));
  double hops = 0.0;
  for (int32_t i = 0; i <= Nodes(sim) - 2; ++i) hops += Average(sim, r.link_delay[i][i + 1]);
  Print(f, "%10.5f \t %10.5f\n", Average(sim, r.flow_off_thr[0][0]), hops);
}

void WriteNodeRow(const PayloadOutput& sim, const RESULT& r) {
  const int32_t nodes = Nodes(sim);
  for (int32_t i = 0; i < nodes; ++i) {
    for (const NodeColumn& column : kNodeColumns) {
      WriteColumn(File(sim, column.file), Average(sim, column.sum(r, i)), i == nodes - 1);
    }
  }
}

void WriteForwardRow(const PayloadOutput& sim, const RESULT& r) {
  const int32_t nodes = Nodes(sim);
  for (int32_t i = 0; i <= nodes - 2; ++i) {
    const int32_t j = i + 1;
    const bool last = i == nodes - 2;
    WriteLinkColumns(sim, kForwardColumns, std::size(kForwardColumns), r, i, j, last);
    WriteQyColumn(sim, sim.files.g_fpqy_flow1, r, i, j, last);
    WriteLinkColumns(sim, kForwardColumnsAfterQy, std::size(kForwardColumnsAfterQy), r, i, j, last);
  }
}

// Node 0 has no reverse link; its column holds a plain 0 so that the link of
// node i stays in column i.
void WriteReversePlaceholder(const PayloadOutput& sim) {
  for (const LinkColumn& column : kReverseColumns) Print(File(sim, column.file), "0\t");
  Print(sim.files.g_fpqy_flow2, "0\t");
  for (const LinkColumn& column : kReverseColumnsAfterQy) Print(File(sim, column.file), "0\t");
}

void WriteReverseRow(const PayloadOutput& sim, const RESULT& r) {
  WriteReversePlaceholder(sim);
  const int32_t nodes = Nodes(sim);
  for (int32_t i = 1; i < nodes; ++i) {
    const int32_t j = i - 1;
    const bool last = i == nodes - 1;
    WriteLinkColumns(sim, kReverseColumns, std::size(kReverseColumns), r, i, j, last);
    WriteQyColumn(sim, sim.files.g_fpqy_flow2, r, i, j, last);
    WriteLinkColumns(sim, kReverseColumnsAfterQy, std::size(kReverseColumnsAfterQy), r, i, j, last);
  }
}

// Every labelled file but result.txt and block.txt starts its rows with the
// load columns.
void WriteLoadColumnsOfRow(const PayloadOutput& sim, int r) {
  for (FileHandle handle : kForwardLabelFiles) {
    if (handle == &ResultFiles::g_fp || handle == &ResultFiles::g_fpblock) continue;
    WriteOffThr(sim, File(sim, handle), r);
  }
  for (FileHandle handle : kReverseLabelFiles) WriteOffThr(sim, File(sim, handle), r);
  for (FileHandle handle : kNodeLabelFiles) WriteOffThr(sim, File(sim, handle), r);
}

void WriteLabels(const PayloadOutput& sim) {
  for (FileHandle handle : kForwardLabelFiles) label_1(File(sim, handle), Nodes(sim));
  for (FileHandle handle : kReverseLabelFiles) label_2(File(sim, handle), Nodes(sim));
  for (FileHandle handle : kNodeLabelFiles) label_node(File(sim, handle), Nodes(sim));
}

// result.txt: offered load and throughput of every flow slot, nine unless
// there are more flows.
void WriteFlowTable(const PayloadOutput& sim) {
  FILE* f = sim.files.g_fp;
  const int32_t slots = FlowSlots(sim.config);
  for (int r = 0; r < sim.g_counter; ++r) {
    const RESULT& rec = sim.result[r];
    for (int32_t k = 0; k < slots; ++k) {
      const bool last = k == slots - 1;
      Print(f, "%10.5f \t ", Average(sim, rec.flow_off_thr[k][0]));
      Print(f, last ? "%10.5f\n" : "%10.5f \t ", Average(sim, rec.flow_off_thr[k][1]));
    }
  }
  Print(f, "\n");
}

void WriteThroughputHeader(FILE* f, int32_t slots) {
  Print(f, "#total off");
  for (int32_t k = 0; k < slots; ++k) Print(f, " \t thr%d", k);
  Print(f, "\n");
}

void WriteThroughputTable(const PayloadOutput& sim) {
  FILE* f = sim.files.thr;
  const int32_t slots = FlowSlots(sim.config);
  WriteThroughputHeader(f, slots);
  for (int r = 0; r < sim.g_counter; ++r) {
    const RESULT& rec = sim.result[r];
    Print(f, "%10.5f", Average(sim, rec.flow_off_thr[0][0]));
    for (int32_t k = 0; k < slots; ++k) Print(f, "\t%10.5f", Average(sim, rec.flow_off_thr[k][1]));
    Print(f, "\n");
  }
  if (f != nullptr) std::fflush(f);
}

constexpr char kLinkBlockHeader[] = "x\tp(hid\tp(pro)\tp(phy)\tp(hid_con)\n";
static_assert(sizeof kLinkBlockHeader == 33 + 1);

// x, hidden, interferer first, wanted frame first, all (in parentheses) and
// same start, each averaged.
struct LinkSummary {
  double x, hid, pro, phy, all, same_start;
};

LinkSummary SummariseLink(const PayloadOutput& sim, const RESULT& rec, int32_t i, int32_t j) {
  const double* c = rec.link_col[i][j];
  return LinkSummary{Average(sim, rec.link_x[i][j]),
                     Average(sim, c[kHidden]),
                     Average(sim, c[kInterfererFirst]),
                     Average(sim, c[kWantedFirst]),
                     Average(sim, c[kCollided]),
                     Average(sim, c[kSameStart])};
}

// result.txt: one block of 20 lines per load point.
void WriteLinkBlocks(const PayloadOutput& sim) {
  FILE* f = sim.files.g_fp;
  for (int r = 0; r < sim.g_counter; ++r) {
    const RESULT& rec = sim.result[r];
    Print(f, "%10.5f \t %10.5f\n", Average(sim, rec.flow_off_thr[0][0]),
          Average(sim, rec.flow_off_thr[0][1]));
    Print(f, "%s", kLinkBlockHeader);
    for (int32_t i = 0; i <= Nodes(sim) - 2; ++i) {
      const LinkSummary s = SummariseLink(sim, rec, i, i + 1);
      Print(f, " %2d -> %2d\t", i, i + 1);
      Print(f, "%11.5f\t%11.5f\t%11.5f \t%11.5f\t(%11.5f)\t%11.5f\n", s.x, s.hid, s.pro, s.phy,
            s.all, s.same_start);
    }
    for (int32_t i = Nodes(sim) - 1; i >= 1; --i) {
      const LinkSummary s = SummariseLink(sim, rec, i, i - 1);
      Print(f, " %2d -> %2d \t", i, i - 1);
      Print(f, "%11.5f \t%11.5f \t%11.5f \t%11.5f\t(%11.5f) \t%11.5f\n", s.x, s.hid, s.pro, s.phy,
            s.all, s.same_start);
    }
  }
  Print(f, "\n");
}

}  // namespace

// The headers name N links for N nodes, one more than the rows hold: the
// forward header ends with the pair (N - 1, N), the reverse one starts with
// (0, -1).
void label_1(FILE* stream, int32_t nodes) {
  Print(stream, "%s", kLoadLabels);
  for (int32_t i = 0; i < nodes; ++i) Print(stream, " %2d -> %2d\t", i, i + 1);
  Print(stream, "\n");
}

void label_2(FILE* stream, int32_t nodes) {
  Print(stream, "%s", kLoadLabels);
  for (int32_t i = 0; i < nodes; ++i) Print(stream, " %2d -> %2d\t", i, i - 1);
  Print(stream, "\n");
}

// Names N + 1 nodes, Node 0 to Node N, over rows of N.
void label_node(FILE* stream, int32_t nodes) {
  Print(stream, "%s", kLoadLabels);
  for (int32_t i = 0; i < nodes; ++i) Print(stream, "Node %2d\t", i);
  Print(stream, "Node %2d\n", nodes);
}

void WriteOffThr(const PayloadOutput& sim, FILE* stream, int r) {
  const RESULT& rec = sim.result[r];
  Print(stream, "%10.5f \t %10.5f\t %10.5f \t %10.5f\t %10.5f \t %10.5f\t",
        Average(sim, rec.flow_off_thr[0][0]), Average(sim, rec.flow_off_thr[0][1]),
        Average(sim, rec.flow_off_thr[1][0]), Average(sim, rec.flow_off_thr[1][1]),
        Average(sim, rec.flow_off_thr[2][0]), Average(sim, rec.flow_off_thr[2][1]));
}

// y_detail.txt gets the load columns only and block.txt nothing past its
// header.
void WriteTotalResult(PayloadOutput& sim) {
  WriteLabels(sim);
  Print(sim.files.g_fpd, "off1\t delay1\toff2\tdelay2\n");
  for (int r = 0; r < sim.g_counter; ++r) {
    const RESULT& rec = sim.result[r];
    WriteLoadColumnsOfRow(sim, r);
    WriteDelayLines(sim, rec);
    WriteNodeRow(sim, rec);
    WriteForwardRow(sim, rec);
    WriteReverseRow(sim, rec);
  }
}

void WriteFinalTables(PayloadOutput& sim) {
  WriteFlowTable(sim);
  WriteThroughputTable(sim);
  WriteLinkBlocks(sim);
}

}  // namespace quorlen
