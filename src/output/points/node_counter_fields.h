// The counters of a node that a load point hands on, each described once:
// its name, its member of NodeCounters, the member of NodeStatistics it is
// captured from, and its column(s) of points.csv. The point file's node lines,
// points.csv's columns and the capture all run through this list, in its
// order.
#pragma once

#include <cstdint>

#include "model/node.h"
#include "output/points/point_result.h"

namespace quorlen {

// A counter that NodeStatistics keeps as one number; the point keeps it as it is.
template <typename T>
struct ScalarCounter {
  const char* name;
  const char* column;  // of points.csv
  T NodeCounters::*counter;
  T NodeStatistics::*source;
};

struct NeighbourColumn {
  const char* name;
  NeighbourSide side;
};

// A counter that NodeStatistics keeps towards every node; the point keeps the entries
// of the node's two neighbours. points.csv has a column per side, empty where
// the neighbour does not exist; the point file writes both sides, next first.
template <typename T>
struct NeighbourCounter {
  const char* name;
  NeighbourColumn columns[2];  // in points.csv's order
  NeighbourCounts<T> NodeCounters::*counter;
  T (NodeStatistics::*source)[MAX_NODES];
};

// Calls f on the description of every counter, in file order.
template <typename F>
void VisitCounterFields(F&& f) {
  using C = NodeCounters;
  using U64 = uint64_t;
  using I32 = int32_t;
  f(ScalarCounter<U64>{"gene_count", "gene_count", &C::gene_count, &NodeStatistics::gene_count});
  f(ScalarCounter<U64>{"tx_count", "tx_count", &C::tx_count, &NodeStatistics::tx_count});
  f(NeighbourCounter<U64>{"tx_count_to",
                          {{"tx_count_to_next", kNextNode}, {"tx_count_to_prev", kPreviousNode}},
                          &C::tx_count_to,
                          &NodeStatistics::tx_count_to});
  f(ScalarCounter<I32>{"retx_count", "retx_count", &C::retx_count, &NodeStatistics::retx_count});
  f(NeighbourCounter<I32>{
      "retx_count_to",
      {{"retx_count_to_next", kNextNode}, {"retx_count_to_prev", kPreviousNode}},
      &C::retx_count_to,
      &NodeStatistics::retx_count_to});
  f(ScalarCounter<I32>{"drop_count", "drop_count", &C::drop_count, &NodeStatistics::drop_count});
  f(NeighbourCounter<I32>{
      "drop_count_to",
      {{"drop_count_to_next", kNextNode}, {"drop_count_to_prev", kPreviousNode}},
      &C::drop_count_to,
      &NodeStatistics::drop_count_to});
  f(ScalarCounter<I32>{"over_count", "over_count", &C::over_count, &NodeStatistics::over_count});
  f(ScalarCounter<U64>{"rxsu_count", "rxsu_count", &C::rxsu_count, &NodeStatistics::rxsu_count});
  f(ScalarCounter<U64>{"rx_count", "rx_count", &C::rx_count, &NodeStatistics::rx_count});
  f(NeighbourCounter<U64>{
      "rx_count_from",
      {{"rx_count_from_prev", kPreviousNode}, {"rx_count_from_next", kNextNode}},
      &C::rx_count_from,
      &NodeStatistics::rx_count_from});
  f(ScalarCounter<I32>{"dis_count", "dis_count", &C::dis_count, &NodeStatistics::dis_count});
  f(ScalarCounter<double>{"ave_buffer", "ave_buffer", &C::ave_buffer, &NodeStatistics::ave_buffer});
  f(ScalarCounter<I32>{"backoff_sum", "backoff_sum", &C::backoff_sum,
                       &NodeStatistics::backoff_sum});
  f(ScalarCounter<I32>{"backoff_count", "backoff_count", &C::backoff_count,
                       &NodeStatistics::backoff_count});
  f(ScalarCounter<U64>{"x_time", "x_ticks", &C::x_time, &NodeStatistics::x_time});
  f(ScalarCounter<U64>{"y_time", "y_ticks", &C::y_time, &NodeStatistics::y_time});
  f(ScalarCounter<U64>{"z_time", "z_ticks", &C::z_time, &NodeStatistics::z_time});
  f(ScalarCounter<U64>{"qy_time", "qy_ticks", &C::qy_time, &NodeStatistics::qy_time});
  f(ScalarCounter<U64>{"qz_time", "qz_ticks", &C::qz_time, &NodeStatistics::qz_time});
  f(ScalarCounter<U64>{"q_time", "queued_ticks", &C::q_time, &NodeStatistics::q_time});
}

// Calls f(name, value) on every number of a node's counters (NodeCounters,
// const or not), in file order: a neighbour count gives its next side, then
// its previous side.
template <typename Counters, typename F>
void VisitCounterValues(Counters& c, F&& f) {
  VisitCounterFields([&](const auto& field) {
    auto& value = c.*field.counter;
    if constexpr (requires { value.by_side; }) {
      for (auto& v : value) f(field.name, v);
    } else {
      f(field.name, value);
    }
  });
}

}  // namespace quorlen
