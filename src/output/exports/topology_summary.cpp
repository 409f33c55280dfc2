/*
 * Turns the counters of a topology's flows, nodes and links into the two tables of a run. For the
 * summary, each point is first reduced to one flat list of doubles, built by running the quantity
 * tables over its counters; when the pass is over, the lists are cut up again by position, grouped
 * by load and written as statistics over the trials. The quantity tables are the shared contract:
 * their order fixes both where a value lies in a sample and which column it goes to. The raw
 * points table takes no such detour and is written point by point, its header and rows walking the
 * same counter visitors so that they stay aligned.
 */
#include "output/exports/topology_summary.h"

#include <algorithm>
#include <map>
#include <type_traits>

#include "output/exports/trial_statistics.h"
#include "output/points/link_counter_fields.h"
#include "output/points/node_counter_fields.h"

namespace quorlen {

namespace {

// What a quantity of a row reads: the point's window and payload, and the
// counters of the row's flow, node or link.
struct PointScale {
  // Divided by directly in the rates and shares, so it is kept as a double.
  double window = 0.0;  // ticks
  int32_t payload = 0;  // bytes
};

// Floating division without a guard: 0 of 0 gives NaN and a positive count over 0 gives Inf, both
// of which FormatCsvNumber can write. A flow that delivered nothing thus has a NaN delay, not a
// delay of 0.
double Ratio(double n, double d) { return n / d; }

// Bits per tick, which is Mbit/s because a tick counts as one microsecond here (delay_us is taken
// from ticks unscaled). Example: 500 packets of 1000 bytes are 4,000,000 bits; over 1,000,000
// ticks that is 4 Mbit/s.
double RateMbps(const PointScale& s, uint64_t packets) {
  // The payload is widened before it is multiplied, so the product is formed in 64 bits.
  const uint64_t bits = 8 * static_cast<uint64_t>(s.payload) * packets;
  return static_cast<double>(bits) / s.window;
}

// One column group of a row: its name and the function that computes it. Plain function pointers
// suffice because the lambdas capture nothing, which also lets the tables be constexpr. A stem
// must occur once per table, since the writer finds a value by the first match of its stem.
template <typename Counters>
struct Quantity {
  const char* stem;
  double (*value)(const PointScale& s, const Counters& c);
};

using FlowQuantity = Quantity<FlowCounters>;
// The order matters beyond the columns: the all_flows row takes the first kTotalQuantities
// entries, so the quantities that can be added over flows, the two rates, must stay in front of
// the delay and the ratios.
constexpr FlowQuantity kFlowQuantities[] = {
    {"offered_mbps",
     [](const PointScale& s, const FlowCounters& c) { return RateMbps(s, c.offered); }},
    {"throughput_mbps",
     [](const PointScale& s, const FlowCounters& c) { return RateMbps(s, c.delivered); }},
    {"delay_us",
     [](const PointScale&, const FlowCounters& c) {
       return Ratio(static_cast<double>(c.delay_sum_ticks), static_cast<double>(c.delivered));
     }},
    {"drop_ratio",
     [](const PointScale&, const FlowCounters& c) {
       return Ratio(static_cast<double>(c.dropped), static_cast<double>(c.offered));
     }},
    {"loss_ratio",
     [](const PointScale&, const FlowCounters& c) {
       return Ratio(static_cast<double>(c.lost), static_cast<double>(c.offered));
     }},
};
// The total of all flows: their rates added in flow order.
constexpr size_t kTotalQuantities = 2;

// Share of the link's DATA frames with a collision of kind `k`. The denominator is tx_count, so a
// link that sent none gives NaN, unlike collision_prob_per_frame below, which divides by air_count
// and gives 0 there.
double Collision(const LinkCounters& c, CollisionRatio k) {
  return static_cast<double>(c.collisions[k]) / static_cast<double>(c.tx_count);
}

using LinkQuantity = Quantity<LinkCounters>;
constexpr LinkQuantity kLinkQuantities[] = {
    {"data_frames",
     [](const PointScale&, const LinkCounters& c) { return static_cast<double>(c.tx_count); }},
    {"airtime_share",
     [](const PointScale& s, const LinkCounters& c) {
       return static_cast<double>(c.x_time) / s.window;
     }},
    {"collision_prob", [](const PointScale&, const LinkCounters& c) { return Collision(c, kCollided); }},
    {"collision_prob_hidden",
     [](const PointScale&, const LinkCounters& c) { return Collision(c, kHidden); }},
    {"collision_prob_concurrent",
     [](const PointScale&, const LinkCounters& c) { return Collision(c, kConcurrent); }},
    {"collision_prob_interferer_first",
     [](const PointScale&, const LinkCounters& c) { return Collision(c, kInterfererFirst); }},
    {"collision_prob_wanted_first",
     [](const PointScale&, const LinkCounters& c) { return Collision(c, kWantedFirst); }},
    {"collision_prob_same_start",
     [](const PointScale&, const LinkCounters& c) { return Collision(c, kSameStart); }},
    {"collision_prob_hidden_ack",
     [](const PointScale&, const LinkCounters& c) { return Collision(c, kHiddenAck); }},
    {"hop_delay_us",
     [](const PointScale&, const LinkCounters& c) {
       // Mean over the packets received on this link, one hop only; the flow's delay_us divides by
       // the packets delivered at the destination.
       return Ratio(static_cast<double>(c.delay_sum_ticks), static_cast<double>(c.rx_count));
     }},
    {"drop_ratio",
     [](const PointScale&, const LinkCounters& c) {
       // Retransmissions are taken off so that a packet counts once however often it was sent.
       // Example: 100 frames with 20 retransmissions are 80 packets tried, and 4 drops give 4 / 80
       // = 0.05.
       const uint64_t tried = c.tx_count - static_cast<uint64_t>(c.retx_count);
       return Ratio(static_cast<double>(c.drop_count), static_cast<double>(tried));
     }},
    // As the line's: 0 where no frame went on the air in the window.
    {"collision_prob_per_frame",
     [](const PointScale&, const LinkCounters& c) {
       return c.air_count == 0 ? 0.0
                               : static_cast<double>(c.air_collided) /
                                     static_cast<double>(c.air_count);
     }},
};

// A node's counters with what it had to send beyond its own packets: the
// packets it accepted for other nodes.
struct NodeView {
  // Borrowed from the point's result, so a view must not outlive it; SampleForTopologySummary
  // makes one per node and drops it within the loop.
  const NodeCounters* counters;
  uint64_t relayed;
};

using NodeQuantity = Quantity<NodeView>;
constexpr NodeQuantity kNodeQuantities[] = {
    {"x_share",
     [](const PointScale& s, const NodeView& n) {
       return static_cast<double>(n.counters->x_time) / s.window;
     }},
    {"y_share",
     [](const PointScale& s, const NodeView& n) {
       return static_cast<double>(n.counters->y_time) / s.window;
     }},
    {"z_share",
     [](const PointScale& s, const NodeView& n) {
       return static_cast<double>(n.counters->z_time) / s.window;
     }},
    {"overflow_ratio",
     [](const PointScale&, const NodeView& n) {
       // Refused packets over all the node had to send. Example: 80 generated, 20 relayed and 10
       // refused give 10 / 100 = 0.1.
       return Ratio(static_cast<double>(n.counters->over_count),
                    static_cast<double>(n.counters->gene_count + n.relayed));
     }},
};

// Every quantity stem once, in column order: the flows', then the links' and
// the nodes' that the flows do not have.
std::vector<std::string> ColumnStems() {
  std::vector<std::string> stems;
  const auto add = [&stems](const char* stem) {
    // Flows and links both have a drop_ratio, and the check makes them share one column. The 5
    // flow, 12 link and 4 node quantities therefore give 20 stems, or 60 columns.
    if (std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.emplace_back(stem);
  };
  for (const FlowQuantity& q : kFlowQuantities) add(q.stem);
  for (const LinkQuantity& q : kLinkQuantities) add(q.stem);
  for (const NodeQuantity& q : kNodeQuantities) add(q.stem);
  return stems;
}

using Kind = SummaryRowKind;

// The stems a kind of row has values for, in the order of its quantities.
std::vector<std::string> StemsOf(Kind kind) {
  // Walks the same tables as AppendValues, so index q of this list names value q of a row of that
  // kind.
  std::vector<std::string> stems;
  switch (kind) {
    case Kind::kFlow:
      for (const FlowQuantity& q : kFlowQuantities) stems.emplace_back(q.stem);
      break;
    case Kind::kAllFlows:
      for (size_t k = 0; k < kTotalQuantities; ++k) stems.emplace_back(kFlowQuantities[k].stem);
      break;
    case Kind::kLink:
      for (const LinkQuantity& q : kLinkQuantities) stems.emplace_back(q.stem);
      break;
    case Kind::kNode:
      for (const NodeQuantity& q : kNodeQuantities) stems.emplace_back(q.stem);
      break;
  }
  return stems;
}

template <typename Counters, size_t N>
void AppendValues(std::vector<double>& out, const Quantity<Counters> (&quantities)[N],
                  const PointScale& s, const Counters& c) {
  // Appends one value per table entry, so a row always takes up the same number of values, NaN
  // included. The position arithmetic in IndexOf and RowValues rests on this.
  for (const Quantity<Counters>& q : quantities) out.push_back(q.value(s, c));
}

// The packets each node accepted as the final destination: what it accepted
// beyond them it had to send on.
std::vector<uint64_t> DeliveredAt(const PointResult& p, const SweepSettings& settings) {
  std::vector<uint64_t> delivered(p.nodes.size(), 0);
  for (size_t k = 0; k < p.flows.size(); ++k) {
    // Added, not assigned: several flows may end at the same node.
    delivered[static_cast<size_t>(settings.FlowDestination(static_cast<int32_t>(k)))] +=
        p.flows[k].delivered;
  }
  return delivered;
}

// One entity of the table, written once per load. An id that its kind does not have stays -1.
struct Row {
  Kind kind;
  int32_t flow = -1, src = -1, dst = -1, node = -1;
};

// Where a row's values start in a sample; links are looked up by their ends,
// NaN-free zeros standing in for a link the point did not use.
struct SampleIndex {
  size_t flows = 0;  // values of one flow row
  size_t fixed = 0;  // values before the first link
};

// Gives the layout that SampleForTopologySummary writes: flows, totals, nodes, then links.
// Example: 2 flows and 3 nodes give 5 * 2 + 2 + 4 * 3 = 24 fixed values, so the first link starts
// at 24 and the second, 12 values on, at 36.
SampleIndex IndexOf(size_t flow_count, size_t node_count) {
  const size_t per_flow = std::size(kFlowQuantities);
  return {per_flow,
          per_flow * flow_count + kTotalQuantities + std::size(kNodeQuantities) * node_count};
}

std::vector<double> LinkValues(const SummarySample& s, const SampleIndex& at,
                               std::pair<int32_t, int32_t> link) {
  const size_t per_link = std::size(kLinkQuantities);
  // A point's links come by source, then destination: sorted.
  const auto found = std::lower_bound(s.links.begin(), s.links.end(), link);
  // lower_bound returns the first link not less than the wanted one, which may be a different link
  // or the end, so both are checked.
  if (found == s.links.end() || *found != link) {
    std::vector<double> zero;
    // Empty counters go through the same table, so the row has its full length. With a window of 1
    // the airtime share is 0 / 1 = 0, and data_frames and collision_prob_per_frame are 0 too; the
    // other ratios are 0 / 0 and come out as NaN.
    AppendValues(zero, kLinkQuantities, PointScale{1.0, s.key.payload}, LinkCounters{});
    return zero;
  }
  const size_t first = at.fixed + per_link * static_cast<size_t>(found - s.links.begin());
  return {s.values.begin() + static_cast<std::ptrdiff_t>(first),
          s.values.begin() + static_cast<std::ptrdiff_t>(first + per_link)};
}

// The values of `row` in one sample, in the order of StemsOf(row.kind).
std::vector<double> RowValues(const SummarySample& s, const SampleIndex& at, const Row& row,
                              size_t flow_count) {
  const auto slice = [&s](size_t first, size_t n) {
    return std::vector<double>(s.values.begin() + static_cast<std::ptrdiff_t>(first),
                               s.values.begin() + static_cast<std::ptrdiff_t>(first + n));
  };
  switch (row.kind) {
    case Kind::kFlow:
      return slice(at.flows * static_cast<size_t>(row.flow), at.flows);
    case Kind::kAllFlows:
      return slice(at.flows * flow_count, kTotalQuantities);
    case Kind::kNode:
      return slice(at.flows * flow_count + kTotalQuantities +
                       std::size(kNodeQuantities) * static_cast<size_t>(row.node),
                   std::size(kNodeQuantities));
    case Kind::kLink:
      return LinkValues(s, at, {row.src, row.dst});
  }
  return {};
}

void AppendId(std::string& out, int32_t id) { out += ',' + std::to_string(id); }

}  // namespace

// The order of the appends below is the layout IndexOf assumes; a change to one needs the same
// change to the other.
SummarySample SampleForTopologySummary(const PointResult& p, const SweepSettings& settings) {
  SummarySample sample;
  sample.key = p.key;
  sample.flow_stride = std::size(kFlowQuantities);
  const PointScale scale{static_cast<double>(p.window_ticks), p.key.payload};
  for (const FlowCounters& f : p.flows) AppendValues(sample.values, kFlowQuantities, scale, f);
  for (size_t q = 0; q < kTotalQuantities; ++q) {
    // The rates are added as doubles rather than recomputed from summed counters, so the total is
    // exactly the sum of the flow rows in flow order.
    double sum = 0.0;
    for (const FlowCounters& f : p.flows) sum += kFlowQuantities[q].value(scale, f);
    sample.values.push_back(sum);
  }
  const std::vector<uint64_t> delivered = DeliveredAt(p, settings);
  for (size_t i = 0; i < p.nodes.size(); ++i) {
    // A packet accepted here but not delivered here was meant for another node. Example: 50
    // accepted, 30 of them for flows ending at this node, leaves 20 relayed.
    const NodeView node{&p.nodes[i], p.nodes[i].rx_count - delivered[i]};
    AppendValues(sample.values, kNodeQuantities, scale, node);
  }
  for (const LinkCounters& l : p.links) {
    // Kept in step with the values: entry n of `links` owns the nth block of link values, which is
    // how LinkValues finds them.
    sample.links.emplace_back(l.src, l.dst);
    AppendValues(sample.values, kLinkQuantities, scale, l);
  }
  return sample;
}

std::string FormatTopologySummaryCsv(const std::vector<SummarySample>& samples,
                                     const SummaryRun& run) {
  const SweepSettings& settings = run.settings;
  const int32_t flows = settings.FlowCount();
  const int32_t nodes = settings.NodeCount();
  std::vector<Row> rows;
  for (int32_t k = 0; k < flows; ++k) {
    rows.push_back({Kind::kFlow, k, settings.FlowSource(k), settings.FlowDestination(k), -1});
  }
  rows.push_back({Kind::kAllFlows});
  std::vector<std::pair<int32_t, int32_t>> links;
  // The union over all samples decides the link rows, so a link used at just one load still gets a
  // row at the other loads, filled by LinkValues. Sorting first is needed because unique drops
  // only neighbouring duplicates.
  for (const SummarySample& s : samples) links.insert(links.end(), s.links.begin(), s.links.end());
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  for (const auto& [i, j] : links) rows.push_back({Kind::kLink, -1, i, j, -1});
  for (int32_t i = 0; i < nodes; ++i) rows.push_back({Kind::kNode, -1, -1, -1, i});

  // The same for the whole run, so built once; it ends in a comma, which is why the payload
  // follows without one.
  const std::string settings_cells = SummarySettingCells(run);
  std::string out = SummarySettingsHeader(settings);
  out += "payload_bytes,kind,load_mbps,flow,src,dst,node,trials";
  const std::vector<std::string> stems = ColumnStems();
  for (const std::string& stem : stems) {
    for (const char* suffix : {"_mean", "_sd", "_ci95_halfwidth"}) out += ',' + stem + suffix;
  }
  out += '\n';

  const SampleIndex at = IndexOf(static_cast<size_t>(flows), static_cast<size_t>(nodes));
  const std::vector<int32_t> loads = settings.LoadList();
  const auto by_load = GroupByLoad(samples, settings.trials, loads);
  for (const Row& row : rows) {
    const std::vector<std::string> own = StemsOf(row.kind);
    for (size_t l = 0; l < loads.size(); ++l) {
      const std::vector<const SummarySample*>& trials = by_load[l];
      // A load without samples gets no row at all, and the front() below needs at least one trial.
      if (trials.empty()) continue;
      out += settings_cells + std::to_string(trials.front()->key.payload) + ',' +
             SummaryRowKindName(row.kind) + ',' + std::to_string(loads[l]);
      // Must keep the order flow, src, dst, node of the header; points.csv has a different one.
      for (const int32_t id : {row.flow, row.src, row.dst, row.node}) AppendId(out, id);
      out += ',' + std::to_string(trials.size());
      std::vector<std::vector<double>> values;
      for (const SummarySample* s : trials) {
        values.push_back(RowValues(*s, at, row, static_cast<size_t>(flows)));
      }
      for (const std::string& stem : stems) {
        // Maps the shared column to the kind's own index. Example: drop_ratio is index 3 of a flow
        // row but 10 of a link row, and both land in the same column.
        const auto mine = std::find(own.begin(), own.end(), stem);
        if (mine == own.end()) {
          // Three empty cells for mean, sd and half-width, each cell being led by its comma.
          out += ",,,";
          continue;
        }
        const size_t q = static_cast<size_t>(mine - own.begin());
        std::vector<double> of_trials;
        for (const std::vector<double>& v : values) of_trials.push_back(v[q]);
        AppendTrialStatisticsCells(out, SummariseTrials(of_trials));
      }
      out += '\n';
    }
  }
  return out;
}

namespace {

// points.csv: the ids, then the scalar node counters, the link counters and
// the flow counters, each under its name.
template <typename T>
void AppendCell(std::string& out, const T& v) {
  out += ',';
  // Floating values take the shortest text that reads back unchanged, which std::to_string does
  // not promise.
  if constexpr (std::is_floating_point_v<T>) {
    out += FormatCsvNumber(v);
  } else {
    out += std::to_string(v);
  }
}

// Counts the fields without a `columns` member, the same test that the header and the node rows
// use to choose their cells. All three must agree, or the link and flow cells shift.
size_t ScalarNodeCounters() {
  size_t n = 0;
  VisitCounterFields([&](const auto& field) {
    if constexpr (requires { field.columns; }) {
    } else {
      ++n;
    }
  });
  return n;
}

// Each cell brings its own leading comma, so n commas are n empty cells.
void AppendEmpty(std::string& out, size_t n) { out.append(n, ','); }

void AppendLead(std::string& out, const PointResult& p, const char* kind, int32_t node, int32_t src,
                int32_t dst, int32_t flow) {
  out += std::to_string(p.key.payload);
  // The key counts trials from 0 and the table from 1.
  out += ',' + std::to_string(p.key.trial + 1);
  // The key holds kbit/s and the column Mbit/s: 1500 is written as 1.5.
  out += ',' + FormatCsvNumber(p.key.load_kbps / 1000.0);
  out += ',';
  out += kind;
  for (const int32_t id : {node, src, dst, flow}) {
    out += ',';
    if (id >= 0) out += std::to_string(id);
  }
  out += ',' + std::to_string(p.window_ticks);
}

}  // namespace

std::string TopologyPointsCsvHeader() {
  std::string out = "payload_bytes,trial,load_mbps,kind,node,src,dst,flow,window_ticks";
  VisitCounterFields([&](const auto& field) {
    if constexpr (!requires { field.columns; }) {
      out += ',';
      out += field.column;
    }
  });
  // Only the names are read here; the visitors need an object to walk, and its values are ignored.
  const LinkCounters link{};
  VisitLinkCounterValues(link,
                         [&](const char* name, const auto&) { out += std::string(",") + name; });
  const FlowCounters flow{};
  VisitFlowCounterValues(flow,
                         [&](const char* name, const auto&) { out += std::string(",") + name; });
  return out + '\n';
}

// Each row fills one of the three blocks of counter columns, node, link, flow in the header's
// order, and pads the other two, so all rows have the header's width. The result has no header, so
// the rows of successive points can be appended directly.
std::string FormatTopologyPointsCsvRows(const PointResult& p) {
  std::string out;
  const size_t node_cells = ScalarNodeCounters();
  const size_t link_cells = LinkCounterCount();
  const size_t flow_cells = FlowCounterCount();
  for (size_t i = 0; i < p.nodes.size(); ++i) {
    AppendLead(out, p, "node", static_cast<int32_t>(i), -1, -1, -1);
    VisitCounterFields([&](const auto& field) {
      if constexpr (!requires { field.columns; }) AppendCell(out, p.nodes[i].*field.counter);
    });
    AppendEmpty(out, link_cells + flow_cells);
    out += '\n';
  }
  for (const LinkCounters& l : p.links) {
    AppendLead(out, p, "link", -1, l.src, l.dst, -1);
    AppendEmpty(out, node_cells);
    VisitLinkCounterValues(l, [&](const char*, const auto& v) { AppendCell(out, v); });
    AppendEmpty(out, flow_cells);
    out += '\n';
  }
  for (size_t k = 0; k < p.flows.size(); ++k) {
    AppendLead(out, p, "flow", -1, -1, -1, static_cast<int32_t>(k));
    AppendEmpty(out, node_cells + link_cells);
    VisitFlowCounterValues(p.flows[k], [&](const char*, const auto& v) { AppendCell(out, v); });
    out += '\n';
  }
  return out;
}

}  // namespace quorlen
