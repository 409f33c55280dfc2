/*
 * Turns the live simulation state into a self-contained PointResult, joining the point's key,
 * window length and computed values with a field-by-field copy of every node's counters.
 */
#include "driver/point_capture.h"

#include <algorithm>
#include <iterator>

#include "driver/simulation.h"
#include "output/result_record.h"

namespace quorlen {

namespace {

// Each field is copied by name, so a counter added to NodeCounters also needs a line here.
NodeCounters CaptureCounters(const NODE& n) {
  NodeCounters c;
  c.gene_count = n.gene_count;
  c.tx_count = n.tx_count;
  // The source array sets the length, so the destination must have at least as many elements.
  std::copy(std::begin(n.tx_count_to), std::end(n.tx_count_to), c.tx_count_to);
  c.retx_count = n.retx_count;
  std::copy(std::begin(n.retx_count_to), std::end(n.retx_count_to), c.retx_count_to);
  c.drop_count = n.drop_count;
  std::copy(std::begin(n.drop_count_to), std::end(n.drop_count_to), c.drop_count_to);
  c.over_count = n.over_count;
  c.rxsu_count = n.rxsu_count;
  c.rx_count = n.rx_count;
  std::copy(std::begin(n.rx_count_from), std::end(n.rx_count_from), c.rx_count_from);
  c.dis_count = n.dis_count;
  c.ave_buffer = n.ave_buffer;
  c.backoff_sum = n.backoff_sum;
  c.backoff_count = n.backoff_count;
  c.x_time = n.x_time;
  c.y_time = n.y_time;
  c.z_time = n.z_time;
  c.qy_time = n.qy_time;
  c.qz_time = n.qz_time;
  c.q_time = n.q_time;
  return c;
}

}  // namespace

PointResult CapturePoint(const Simulation& sim, int32_t trial, int32_t load_kbps,
                         double wall_seconds) {
  PointResult p;
  // The trial is stored as passed; RunOutputs::AddPoint adds 1 for run.json, so trial 0 is listed
  // there as 1.
  p.key = PointKey{sim.PACKET_PAYLOAD_LENGTH, trial, load_kbps};
  p.window_ticks = sim.config.WindowLength();
  p.values = ComputePointValues(sim);
  // Runs over all NUM_NODE entries, not a count taken from the settings.
  for (int32_t i = 0; i < NUM_NODE; ++i) p.nodes[i] = CaptureCounters(sim.node[i]);
  p.wall_seconds = wall_seconds;
  return p;
}

}  // namespace quorlen
