// The 43 result files of a run: their handles, opening, run headers and
// closing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorlen {

struct PayloadOutput;

// One handle per result file, in the order they are opened. A handle whose
// file could not be created stays null and every write to it is skipped.
struct ResultFiles {
  FILE* g_fp = nullptr;             // result.txt
  FILE* thr = nullptr;              // throughput.txt
  FILE* g_fpc = nullptr;            // collision.txt
  FILE* g_fpd = nullptr;            // delay.txt
  FILE* g_fpd_ack = nullptr;        // delay_ack.txt
  FILE* g_trans = nullptr;          // trans_con.txt
  FILE* check = nullptr;            // check.txt
  FILE* g_fpcol_flow1 = nullptr;    // col_node_flow1.txt
  FILE* g_fpcol_flow2 = nullptr;    // col_node_flow2.txt
  FILE* g_fpcol_hid = nullptr;      // col_node_hid.txt
  FILE* g_fpcol_con = nullptr;      // col_node_con.txt
  FILE* g_fpcol_pro = nullptr;      // col_node_pro.txt
  FILE* g_fpcol_phy = nullptr;      // col_node_phy.txt
  FILE* g_fpcol_ack = nullptr;      // col_node_ack.txt
  FILE* g_fpx_flow1 = nullptr;      // x_node_flow1.txt
  FILE* g_fpx_flow2 = nullptr;      // x_node_flow2.txt
  FILE* g_fpx = nullptr;            // x_node.txt
  FILE* g_fpy = nullptr;            // y_node.txt
  FILE* g_fpy_d = nullptr;          // y_detail.txt
  FILE* g_fpz = nullptr;            // z_node.txt
  FILE* g_fpqy = nullptr;           // q_y_node.txt
  FILE* g_fpqz = nullptr;           // q_z_node.txt
  FILE* g_fpqy_flow1 = nullptr;     // q_y_flow1.txt
  FILE* g_fpqy_flow2 = nullptr;     // q_y_flow2.txt
  FILE* g_fpqz_flow1 = nullptr;     // q_z_flow1.txt
  FILE* g_fpqz_flow2 = nullptr;     // q_z_flow2.txt
  FILE* g_fpq = nullptr;            // q_node.txt
  FILE* g_fpq_flow1 = nullptr;      // q_node_flow1.txt
  FILE* g_fpq_flow2 = nullptr;      // q_node_flow2.txt
  FILE* g_fpQ = nullptr;            // Qnode.txt
  FILE* g_fpQ_flow1 = nullptr;      // Qnode_flow1.txt
  FILE* g_fpQ_flow2 = nullptr;      // Qnode_flow2.txt
  FILE* g_fpdrop = nullptr;         // drop.txt
  FILE* g_thrNODE = nullptr;        // throughput_node.txt
  FILE* g_dmac_node = nullptr;      // dmac_node_node.txt
  FILE* g_dmac_flow1 = nullptr;     // dmac_node_flow1.txt
  FILE* g_dmac_flow2 = nullptr;     // dmac_node_flow2.txt
  FILE* g_que_flow1 = nullptr;      // dque_node_flow1.txt
  FILE* g_que_flow2 = nullptr;      // dque_node_flow2.txt
  FILE* g_fpblock = nullptr;        // block.txt
  FILE* delaynode_flow1 = nullptr;  // delay_node_flow1.txt
  FILE* delaynode_flow2 = nullptr;  // delay_node_flow2.txt
  FILE* g_fpns = nullptr;           // node_stat.txt

  struct FailedOpen {
    std::string path;
    int error;  // errno of the open
  };
  std::vector<std::string> paths;        // path of every file, in catalogue order
  std::vector<FailedOpen> failed_opens;  // files that could not be created
};

// printf into a result stream; does nothing for a file that is not open.
void Print(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Opens (creating or truncating) the 43 files under `dir`. Each file that
// cannot be created is reported on standard error at once, with the reason:
// the run goes on without it, and may last hours.
void fileopen(PayloadOutput& sim, const std::string& dir);

// Writes the run headers of result.txt, node_stat.txt and collision.txt and
// the timing lines on standard output.
void information(PayloadOutput& sim);

// Appends a load point's blocks to trans_con.txt, node_stat.txt and
// collision.txt.
void WritePerLoadBlocks(PayloadOutput& out, const std::string& trans_con,
                        const std::string& node_stat, const std::string& collision);

// Flushes the per-load files so that completed load points reach the disk.
void FlushPerLoadFiles(PayloadOutput& sim);

// Closes every file. Reports on standard error, with the reason, each file
// that could not be created (again, as a summary) and each stream that
// failed; returns false if there was any.
bool fileclose(PayloadOutput& sim);

}  // namespace quorlen
