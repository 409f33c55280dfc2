// Helpers shared by the tests of the result writers: a fresh directory per
// test, a hand-built network and reading back what was written.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/node_init.h"
#include "output/points/point_result.h"
#include "output/points/point_tables.h"
#include "output/tables/collision_report.h"
#include "output/tables/final_tables.h"
#include "output/tables/node_stat.h"
#include "output/tables/payload_output.h"
#include "output/tables/result_files.h"
#include "output/tables/result_record.h"
#include "point/simulation.h"

namespace quorlen {

// A network and the writers' state of its payload pass side by side, so that
// a writer test sets counters on the network and calls the writers on it as
// the sweep does after a load point.
struct WriterSim : Simulation {
  PayloadOutput out;

  // The writers read the settings of the network they describe.
  PayloadOutput& Synced() {
    out.config = config;
    static_cast<PayloadFrames&>(out) = *this;
    return out;
  }
};

inline void fileopen(WriterSim& s, const std::string& dir) { fileopen(s.Synced(), dir); }
inline bool fileclose(WriterSim& s) { return fileclose(s.Synced()); }
inline void information(WriterSim& s) { information(s.Synced()); }
inline void init_parameter(WriterSim& s) { init_parameter(s.Synced()); }
inline void WriteTotalResult(WriterSim& s) { WriteTotalResult(s.Synced()); }
inline void WriteFinalTables(WriterSim& s) { WriteFinalTables(s.Synced()); }
inline void FlushPerLoadFiles(WriterSim& s) { FlushPerLoadFiles(s.Synced()); }

// The progress line and the record of the load point on the network.
inline void WriteResult(WriterSim& s) {
  const PointResult point = SummarisePoint(s, PointKey{s.PACKET_PAYLOAD_LENGTH, 0, 0});
  PrintProgressLine(stdout, point, s.config);
  WriteResult(s.Synced(), point.values);
}
inline void WriteNodeStat(WriterSim& s, int32_t trial, int32_t load) {
  std::string trans_con;
  std::string node_stat;
  FormatNodeStat(s, trial, load, &trans_con, &node_stat);
  Print(s.out.files.g_trans, "%s", trans_con.c_str());
  Print(s.out.files.g_fpns, "%s", node_stat.c_str());
}
inline void WriteCollision(WriterSim& s, int32_t trial, int32_t load) {
  Print(s.out.files.g_fpc, "%s", FormatCollision(s, trial, load).c_str());
}

}  // namespace quorlen

namespace quorlen::testing_support {

// `s` as one single-quoted word of a POSIX shell command.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A new empty directory below the test temporary directory. It is removed,
// with everything in it, when the test that made it ends, passed or failed;
// one made in SetUpTestSuite when the suite ends (test_main.cpp).
std::string MakeTempDir();

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

// Lines without their newline; a last line without a newline counts too.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The state the driver leaves right before the tick loop of a load point,
// with the default window.
inline void BuildNetwork(Simulation& sim) {
  ASSERT_TRUE(sim.AllocateNetwork());
  RandInitUniform(sim.rng, 1);
  InitAllNode(sim);
  ClearLoadPointCounters(sim);
}

// The result files in the order they are opened.
inline const std::vector<std::string>& CatalogueNames() {
  static const std::vector<std::string> names = {
      "result.txt",          "throughput.txt",       "collision.txt",
      "delay.txt",           "delay_ack.txt",        "trans_con.txt",
      "check.txt",           "col_node_flow1.txt",   "col_node_flow2.txt",
      "col_node_hid.txt",    "col_node_con.txt",     "col_node_pro.txt",
      "col_node_phy.txt",    "col_node_ack.txt",     "x_node_flow1.txt",
      "x_node_flow2.txt",    "x_node.txt",           "y_node.txt",
      "y_detail.txt",        "z_node.txt",           "q_y_node.txt",
      "q_z_node.txt",        "q_y_flow1.txt",        "q_y_flow2.txt",
      "q_z_flow1.txt",       "q_z_flow2.txt",        "q_node.txt",
      "q_node_flow1.txt",    "q_node_flow2.txt",     "Qnode.txt",
      "Qnode_flow1.txt",     "Qnode_flow2.txt",      "drop.txt",
      "throughput_node.txt", "dmac_node_node.txt",   "dmac_node_flow1.txt",
      "dmac_node_flow2.txt", "dque_node_flow1.txt",  "dque_node_flow2.txt",
      "block.txt",           "delay_node_flow1.txt", "delay_node_flow2.txt",
      "node_stat.txt",
  };
  return names;
}

}  // namespace quorlen::testing_support
