// Field-by-field comparison of records, so that a test compares every field
// whatever the order of the fields, and names the field that differs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/network.h"

namespace quorlen::test {

// Whether the fields handed to `visit` (as offset and size) cover every byte
// of Record that is not padding: a field added to the record and not to its
// list leaves bytes uncovered.
template <typename Record, typename Visit>
bool FieldsCoverRecord(Visit visit) {
  alignas(Record) unsigned char bytes[sizeof(Record)];
  std::memset(bytes, 0xff, sizeof bytes);
  __builtin_clear_padding(reinterpret_cast<Record*>(bytes));
  const auto* record = reinterpret_cast<const Record*>(bytes);
  visit([&](const auto& member) {
    const auto* at = reinterpret_cast<const unsigned char*>(&(record->*member));
    std::memset(bytes + (at - bytes), 0, sizeof(record->*member));
  });
  for (unsigned char b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// How far the event ticks keep a field of a node's records: at every tick, or
// as a duration they hand back when the event book closes.
enum class Kept { kEveryTick, kAtClose };

// Every field of a node's records (NODE, NodeAir, NodeLinks, NodeQueue,
// NodeStatistics) but the out-of-line storage of its queue (buffer, rx_log),
// which is compared by what it holds.
template <typename F>
void VisitNodeFields(F&& f) {
  using K = Kept;
  f("state", &NODE::state, K::kEveryTick);
  f("timer", &NODE::timer, K::kEveryTick);
  f("nav", &NODE::nav, K::kEveryTick);
  f("cw", &NODE::cw, K::kEveryTick);
  f("retry", &NODE::retry, K::kEveryTick);
  f("backoff", &NODE::backoff, K::kEveryTick);
  f("backoff_timer", &NODE::backoff_timer, K::kEveryTick);
  f("idle_time", &NODE::idle_time, K::kEveryTick);
  f("rx_time", &NODE::rx_time, K::kEveryTick);
  f("flag_rx", &NODE::flag_rx, K::kEveryTick);
  f("flag_busy", &NODE::flag_busy, K::kEveryTick);
  f("flag_collision", &NODE::flag_collision, K::kEveryTick);
  f("flag_freeze", &NODE::flag_freeze, K::kEveryTick);
  f("flag_eifs", &NODE::flag_eifs, K::kEveryTick);
  f("flag_dup", &NODE::flag_dup, K::kEveryTick);
  f("flag_concurrent", &NODE::flag_concurrent, K::kEveryTick);
  f("num_onair", &NODE::num_onair, K::kEveryTick);
  f("tx_frame_no", &NODE::tx_frame_no, K::kEveryTick);
  f("num_buffer", &NODE::num_buffer, K::kEveryTick);
  f("num_rx_log", &NODE::num_rx_log, K::kEveryTick);
  f("queued_next", &NODE::queued_next, K::kEveryTick);
  f("head_receiver", &NODE::head_receiver, K::kEveryTick);
  f("seq_counter", &NODE::seq_counter, K::kEveryTick);
  f("interfere_mask", &NODE::interfere_mask, K::kEveryTick);
  f("onair", &NodeAir::onair, K::kEveryTick);
  f("rx_frame", &NodeAir::rx_frame, K::kEveryTick);
  f("rx_dat_frame", &NodeAir::rx_dat_frame, K::kEveryTick);
  f("pos_x", &NodeLinks::pos_x, K::kEveryTick);
  f("pos_y", &NodeLinks::pos_y, K::kEveryTick);
  f("num_connect", &NodeLinks::num_connect, K::kEveryTick);
  f("connect", &NodeLinks::connect, K::kEveryTick);
  f("num_interfere", &NodeLinks::num_interfere, K::kEveryTick);
  f("interfere", &NodeLinks::interfere, K::kEveryTick);
  f("table", &NodeLinks::table, K::kEveryTick);
  f("num_buffer_next", &NodeQueue::num_buffer_next, K::kEveryTick);
  f("backoff_count", &NodeStatistics::backoff_count, K::kEveryTick);
  f("backoff_sum", &NodeStatistics::backoff_sum, K::kEveryTick);
  f("gene_count", &NodeStatistics::gene_count, K::kEveryTick);
  f("tx_count", &NodeStatistics::tx_count, K::kEveryTick);
  f("tx_count_to", &NodeStatistics::tx_count_to, K::kEveryTick);
  f("air_count_to", &NodeStatistics::air_count_to, K::kEveryTick);
  f("air_collided_to", &NodeStatistics::air_collided_to, K::kEveryTick);
  f("rxsu_count", &NodeStatistics::rxsu_count, K::kEveryTick);
  f("rx_count", &NodeStatistics::rx_count, K::kEveryTick);
  f("rx_count_from", &NodeStatistics::rx_count_from, K::kEveryTick);
  f("retx_count", &NodeStatistics::retx_count, K::kEveryTick);
  f("retx_count_to", &NodeStatistics::retx_count_to, K::kEveryTick);
  f("drop_count", &NodeStatistics::drop_count, K::kEveryTick);
  f("drop_count_to", &NodeStatistics::drop_count_to, K::kEveryTick);
  f("over_count", &NodeStatistics::over_count, K::kEveryTick);
  f("dis_count", &NodeStatistics::dis_count, K::kEveryTick);
  f("ave_buffer", &NodeStatistics::ave_buffer, K::kAtClose);
  f("delay_sum_to", &NodeStatistics::delay_sum_to, K::kEveryTick);
  f("q_time", &NodeStatistics::q_time, K::kAtClose);
  f("q_time_to", &NodeStatistics::q_time_to, K::kAtClose);
  f("x_time", &NodeStatistics::x_time, K::kAtClose);
  f("x_time_to", &NodeStatistics::x_time_to, K::kAtClose);
  f("y_time", &NodeStatistics::y_time, K::kAtClose);
  f("z_time", &NodeStatistics::z_time, K::kAtClose);
  f("qy_time", &NodeStatistics::qy_time, K::kAtClose);
  f("qy_time_to", &NodeStatistics::qy_time_to, K::kAtClose);
  f("qz_time", &NodeStatistics::qz_time, K::kAtClose);
  f("qz_time_to", &NodeStatistics::qz_time_to, K::kAtClose);
}

static_assert(std::has_unique_object_representations_v<PACKET>);
static_assert(std::has_unique_object_representations_v<ONAIR>);

// The record a pointer to member belongs to.
template <typename Member>
struct RecordOf;
template <typename Record, typename T>
struct RecordOf<T Record::*> {
  using type = Record;
};

// Where a field of a node record lies. The bytes no field of the list covers
// (padding, and a field added to the record but not to the list) form spans
// of their own, so that nothing goes unchecked.
struct NodeSpan {
  std::string name;
  size_t offset;
  size_t size;
  Kept kept;
  bool out_of_line = false;  // compared by what it holds
};

template <typename Record>
std::vector<NodeSpan> MakeRecordLayout(const char* record_name) {
  const auto probe = std::make_unique<Record>();
  const auto offset = [&](const auto& field) {
    return static_cast<size_t>(reinterpret_cast<const unsigned char*>(&field) -
                               reinterpret_cast<const unsigned char*>(probe.get()));
  };
  std::vector<NodeSpan> listed;
  VisitNodeFields([&](const char* name, auto member, Kept kept) {
    if constexpr (std::is_same_v<typename RecordOf<decltype(member)>::type, Record>) {
      listed.push_back({name, offset((*probe).*member), sizeof((*probe).*member), kept});
    }
  });
  if constexpr (std::is_same_v<Record, NodeQueue>) {
    listed.push_back(
        {"buffer", offset(probe->buffer), sizeof probe->buffer, Kept::kEveryTick, true});
    listed.push_back(
        {"rx_log", offset(probe->rx_log), sizeof probe->rx_log, Kept::kEveryTick, true});
  }
  std::sort(listed.begin(), listed.end(),
            [](const NodeSpan& x, const NodeSpan& y) { return x.offset < y.offset; });
  std::vector<NodeSpan> layout;
  size_t end = 0;
  const auto gap_to = [&](size_t to) {
    if (to > end)
      layout.push_back(
          {std::string(record_name) + " bytes outside the list at offset " + std::to_string(end),
           end, to - end, Kept::kEveryTick});
  };
  for (const NodeSpan& span : listed) {
    gap_to(span.offset);
    layout.push_back(span);
    end = span.offset + span.size;
  }
  gap_to(sizeof(Record));
  return layout;
}

// The first buffered packet in which node i of two networks differs, as
// "buffer[K]". Entry 0 counts even in an empty buffer, since a few readers
// look at it. Without `every_packet`, only the head and the tail: the ends
// where a buffer changes.
inline std::string DifferentBufferedPacket(const Network& a, const Network& b, int32_t i,
                                           bool every_packet) {
  const int32_t shown = std::max(1, std::min(a.node[i].num_buffer, b.node[i].num_buffer));
  const PacketRing& ra = a.node_queue[i].buffer;
  const PacketRing& rb = b.node_queue[i].buffer;
  for (int32_t k = 0; k < shown; k = every_packet || k + 1 == shown ? k + 1 : shown - 1) {
    if (std::memcmp(&ra.at(k), &rb.at(k), sizeof(PACKET)) != 0) {
      return "buffer[" + std::to_string(k) + "]";
    }
  }
  return "";
}

// The fields of node i's records in networks `a` and `b` that differ, by
// name, each compared as its bytes: every field is plain data without
// padding inside it. `kept_at_close` includes the fields that the event ticks
// hand back at the end only, and compares every buffered packet instead of
// the ends of the buffers.
inline std::string DifferentNodeFields(const Network& a, const Network& b, int32_t i,
                                       bool kept_at_close) {
  std::string names;
  const auto add = [&](const std::string& name) { names += (names.empty() ? "" : ", ") + name; };
  const auto compare = [&](const auto& ra, const auto& rb, const std::vector<NodeSpan>& layout) {
    const auto* pa = reinterpret_cast<const unsigned char*>(&ra);
    const auto* pb = reinterpret_cast<const unsigned char*>(&rb);
    for (const NodeSpan& span : layout) {
      if (span.out_of_line || (span.kept == Kept::kAtClose && !kept_at_close)) continue;
      if (std::memcmp(pa + span.offset, pb + span.offset, span.size) != 0) add(span.name);
    }
  };
  static const std::vector<NodeSpan> hot = MakeRecordLayout<NODE>("NODE");
  static const std::vector<NodeSpan> air = MakeRecordLayout<NodeAir>("NodeAir");
  static const std::vector<NodeSpan> links = MakeRecordLayout<NodeLinks>("NodeLinks");
  static const std::vector<NodeSpan> queue = MakeRecordLayout<NodeQueue>("NodeQueue");
  static const std::vector<NodeSpan> stats = MakeRecordLayout<NodeStatistics>("NodeStatistics");
  compare(a.node[i], b.node[i], hot);
  compare(a.node_air[i], b.node_air[i], air);
  compare(a.node_links[i], b.node_links[i], links);
  compare(a.node_queue[i], b.node_queue[i], queue);
  compare(a.node_stats[i], b.node_stats[i], stats);
  const std::string packet = DifferentBufferedPacket(a, b, i, kept_at_close);
  if (!packet.empty()) add(packet);
  return names;
}

}  // namespace quorlen::test
