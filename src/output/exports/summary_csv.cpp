/*
 * Turns computed points into summary.csv, with statistics over the trials for each entity and
 * load, and into points.csv, with the raw counters of each node. SampleForSummary flattens a point
 * into a plain list of values by walking the entities and, for each, the quantities in kQuantities
 * that apply; FormatSummaryCsv repeats that walk with a running offset to find the values again.
 * Samples must therefore be made and formatted with settings that give the same entities. Topology
 * runs have their own functions, chosen at the start of both steps.
 */
#include "output/exports/summary_csv.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "model/traffic.h"
#include "output/exports/topology_summary.h"
#include "output/exports/trial_statistics.h"
#include "output/points/node_counter_fields.h"

namespace quorlen {

namespace {

using RowKind = SummaryRowKind;

// What a row is about. -1 marks an identifier that the kind does not have.
struct Entity {
  RowKind kind;
  int32_t flow = -1;
  int32_t src = -1;
  int32_t dst = -1;
  int32_t node = -1;
  int32_t flow_count = 0;  // of an all_flows row: the flows it adds up
};

// On a line the forward link runs from node i to i + 1. The reverse link from i + 1 to i fails
// this test, which leaves its drop_ratio cells empty.
bool IsForwardLink(const Entity& e) { return e.kind == RowKind::kLink && e.dst == e.src + 1; }

// A quantity of summary.csv: the column stem (name and unit), the row kinds
// it belongs to, and its value in one point.
struct Quantity {
  const char* stem;
  // Must depend on the entity alone, never on a point: the place of a value in a sample is found
  // by counting the quantities that apply.
  bool (*applies)(const Entity& e);
  // Called only when `applies` holds. Otherwise the ids it indexes with may be -1.
  double (*value)(const PointResult& p, const Entity& e);
};

bool OfFlows(const Entity& e) { return e.kind == RowKind::kFlow || e.kind == RowKind::kAllFlows; }
bool OfFlow(const Entity& e) { return e.kind == RowKind::kFlow; }
bool OfLink(const Entity& e) { return e.kind == RowKind::kLink; }
bool OfNode(const Entity& e) { return e.kind == RowKind::kNode; }

// The total adds the flows in flow order.
double FlowSum(const PointResult& p, const Entity& e, int column) {
  // A fixed order keeps the last digits repeatable, as floating-point sums depend on the order of
  // their terms.
  double sum = 0.0;
  for (int32_t k = 0; k < e.flow_count; ++k) sum += p.values.flow_off_thr[k][column];
  return sum;
}

double FlowValue(const PointResult& p, const Entity& e, int column) {
  // An all_flows entity has flow -1, so it has to take the sum and never reach the index.
  return e.kind == RowKind::kAllFlows ? FlowSum(p, e, column)
                                      : p.values.flow_off_thr[e.flow][column];
}

double Collision(const PointResult& p, const Entity& e, CollisionRatio k) {
  return p.values.link_col[e.src][e.dst][k];
}

// The order of this table sets both the columns of the file and the layout of a sample. The first
// three places are also read by SampleOffered, SampleThroughput and SampleDelay, whose
// static_asserts stop the build if they move. Plain function pointers let the table be constexpr,
// which those asserts need.
constexpr Quantity kQuantities[] = {
    {"offered_mbps", OfFlows,
     [](const PointResult& p, const Entity& e) { return FlowValue(p, e, 0); }},
    {"throughput_mbps", OfFlows,
     [](const PointResult& p, const Entity& e) { return FlowValue(p, e, 1); }},
    {"delay_us", OfFlow,
     [](const PointResult& p, const Entity& e) { return p.values.flow_delay[e.flow]; }},
    {"data_frames", OfLink,
     [](const PointResult& p, const Entity& e) {
       // The frame count becomes a double because a sample holds all its values in one list of
       // doubles.
       return static_cast<double>(p.nodes[e.src].tx_count_to.Towards(e.src, e.dst));
     }},
    {"airtime_share", OfLink,
     [](const PointResult& p, const Entity& e) { return p.values.link_x[e.src][e.dst]; }},
    {"collision_prob", OfLink,
     [](const PointResult& p, const Entity& e) { return Collision(p, e, kCollided); }},
    {"collision_prob_hidden", OfLink,
     [](const PointResult& p, const Entity& e) { return Collision(p, e, kHidden); }},
    {"collision_prob_concurrent", OfLink,
     [](const PointResult& p, const Entity& e) { return Collision(p, e, kConcurrent); }},
    {"collision_prob_interferer_first", OfLink,
     [](const PointResult& p, const Entity& e) { return Collision(p, e, kInterfererFirst); }},
    {"collision_prob_wanted_first", OfLink,
     [](const PointResult& p, const Entity& e) { return Collision(p, e, kWantedFirst); }},
    {"collision_prob_same_start", OfLink,
     [](const PointResult& p, const Entity& e) { return Collision(p, e, kSameStart); }},
    {"collision_prob_hidden_ack", OfLink,
     [](const PointResult& p, const Entity& e) { return Collision(p, e, kHiddenAck); }},
    {"hop_delay_us", OfLink,
     [](const PointResult& p, const Entity& e) { return p.values.link_delay[e.src][e.dst]; }},
    // Only a forward link carries a flow of its own, so only it has a drop ratio.
    {"drop_ratio", IsForwardLink,
     [](const PointResult& p, const Entity& e) { return p.values.link_drop[e.src][e.dst]; }},
    {"x_share", OfNode,
     [](const PointResult& p, const Entity& e) { return p.values.node_x[e.node]; }},
    {"y_share", OfNode,
     [](const PointResult& p, const Entity& e) { return p.values.node_y[e.node]; }},
    {"z_share", OfNode,
     [](const PointResult& p, const Entity& e) { return p.values.node_z[e.node]; }},
    {"overflow_ratio", OfNode,
     [](const PointResult& p, const Entity& e) { return p.values.node_over[e.node]; }},
    // Last, so that the columns before it keep their places.
    {"collision_prob_per_frame", OfLink,
     [](const PointResult& p, const Entity& e) {
       return p.values.link_col_per_frame[e.src][e.dst];
     }},
};

// Flows, their total, forward links, reverse links, nodes.
std::vector<Entity> SummaryEntities(const SweepSettings& settings) {
  const int32_t nodes = settings.NodeCount();
  const int32_t flows = settings.FlowCount();
  // The order sets the order of the rows and the place of each entity in a sample. A line of 4
  // nodes with 3 flows gives 3 flows, 1 total, 3 forward links, 3 reverse links and 4 nodes: 14
  // entities.
  std::vector<Entity> entities;
  for (int32_t k = 0; k < flows; ++k) {
    entities.push_back(
        {RowKind::kFlow, k, settings.FlowSource(k), settings.FlowDestination(k), -1});
  }
  // The flow count travels in the entity because the value functions see only the point and the
  // entity, not the settings.
  entities.push_back({.kind = RowKind::kAllFlows, .flow_count = flows});
  for (int32_t i = 0; i + 1 < nodes; ++i) entities.push_back({RowKind::kLink, -1, i, i + 1, -1});
  for (int32_t i = 1; i < nodes; ++i) entities.push_back({RowKind::kLink, -1, i, i - 1, -1});
  for (int32_t i = 0; i < nodes; ++i) entities.push_back({RowKind::kNode, -1, -1, -1, i});
  return entities;
}

std::string Number(int64_t value) { return std::to_string(value); }

// The settings columns, the same in every row of a run: the scenario's
// (a topology's name and counts in place of the fields of the line), then
// the stream's.
struct SettingColumn {
  std::string name;
  std::string value;
};

std::vector<SettingColumn> SettingColumns(const SummaryRun& r) {
  std::vector<SettingColumn> columns;
  const bool topology = r.settings.IsTopology();
  if (topology) {
    columns = {{"topology", r.settings.topology->name},
               {"nodes", Number(r.settings.NodeCount())},
               {"flow_count", Number(r.settings.FlowCount())}};
  }
  for (const ScenarioFieldId id : kSummaryFieldOrder) {
    // A topology run leaves out the fields that only describe a line; the name and counts added
    // above take their place.
    if (!topology || !Field(id).line_only) {
      columns.push_back({Field(id).column, FieldCell(id, r.settings)});
    }
  }
  columns.push_back({"rng", r.rng});
  columns.push_back({"seed", Number(r.seed)});
  return columns;
}

// Every row has every id, so that the columns read as integers; -1 where the
// row's kind has no such id (`kind` says which apply).
void AppendId(std::string& out, int32_t id) { out += ',' + std::to_string(id); }

std::string SummaryHeader(const SweepSettings& settings) {
  // The settings part already ends in a comma, so the next name follows without one.
  std::string header = SummarySettingsHeader(settings);
  header += "payload_bytes,kind,load_mbps,flow,src,dst,node,trials";
  for (const Quantity& q : kQuantities) {
    // The same order in which AppendTrialStatisticsCells writes its cells. The stem delay_us gives
    // delay_us_mean, delay_us_sd and delay_us_ci95_halfwidth.
    for (const char* suffix : {"_mean", "_sd", "_ci95_halfwidth"}) {
      header += ',';
      header += q.stem;
      header += suffix;
    }
  }
  return header + '\n';
}

// The quantities that apply to `e`, in column order: the values of one row
// in a sample.
size_t QuantitiesOf(const Entity& e) {
  size_t n = 0;
  // Adds 1 for each quantity that applies: 3 for a flow, 2 for the total, 12 for a forward link,
  // 11 for a reverse link and 4 for a node.
  for (const Quantity& q : kQuantities) n += q.applies(e);
  return n;
}

// `first` is where the row's values start in every sample.
void AppendSummaryRow(std::string& out, const std::string& settings, const Entity& e, size_t first,
                      int32_t load_mbps, const std::vector<const SummarySample*>& trials) {
  out += settings;
  // Needs at least one trial; FormatSummaryCsv passes over loads that have none.
  out += std::to_string(trials.front()->key.payload);
  out += ',';
  out += SummaryRowKindName(e.kind);
  out += ',' + std::to_string(load_mbps);
  AppendId(out, e.flow);
  AppendId(out, e.src);
  AppendId(out, e.dst);
  AppendId(out, e.node);
  out += ',' + std::to_string(trials.size());
  std::vector<double> values(trials.size());
  size_t at = first;
  for (const Quantity& q : kQuantities) {
    if (!q.applies(e)) {
      // Three empty cells keep the later columns in place. The position in the sample does not
      // advance, since no value was stored for a quantity that does not apply.
      out += ",,,";
      continue;
    }
    // Collects the same position from every trial's sample; the buffer is overwritten for each
    // quantity.
    for (size_t t = 0; t < trials.size(); ++t) values[t] = trials[t]->values[at];
    ++at;
    AppendTrialStatisticsCells(out, SummariseTrials(values));
  }
  out += '\n';
}

// The raw counters of a node. Counters by neighbour name the partner after
// or before the node; the first node has no neighbour before it and the last
// none after it, so those cells are empty.
template <typename T>
void AppendCounterCells(std::string& out, const ScalarCounter<T>& field, const NodeCounters& n,
                        int32_t, int32_t) {
  out += ',';
  // Integer counters are printed exactly as integers, and only floating-point ones go through
  // FormatCsvNumber. The two unnamed parameters give both overloads the same call, so a generic
  // lambda can use either.
  if constexpr (std::is_floating_point_v<T>) {
    out += FormatCsvNumber(n.*field.counter);
  } else {
    out += std::to_string(n.*field.counter);
  }
}

template <typename T>
void AppendCounterCells(std::string& out, const NeighbourCounter<T>& field, const NodeCounters& n,
                        int32_t i, int32_t nodes) {
  for (const NeighbourColumn& column : field.columns) {
    // Among 3 nodes, node 0 has -1 as the one before it and node 2 has 3 as the one after; both
    // fail the range test below. The comma is written first, so the cell stays, only empty.
    const int32_t j = column.side == kNextNode ? i + 1 : i - 1;
    out += ',';
    if (j >= 0 && j < nodes) out += std::to_string((n.*field.counter).by_side[column.side]);
  }
}

template <typename T>
void AppendCounterNames(std::string& out, const ScalarCounter<T>& field) {
  out += ',';
  out += field.column;
}

template <typename T>
void AppendCounterNames(std::string& out, const NeighbourCounter<T>& field) {
  // One name per neighbour column, in the order in which AppendCounterCells fills them.
  for (const NeighbourColumn& column : field.columns) {
    out += ',';
    out += column.name;
  }
}

}  // namespace

std::string SummarySettingsHeader(const SweepSettings& settings) {
  std::string header;
  // Only the column names are used, so the run needs no real generator or seed. Names and cells
  // both come from SettingColumns, which keeps them aligned.
  for (const SettingColumn& c : SettingColumns(SummaryRun{settings, "", 0})) header += c.name + ',';
  return header;
}

std::string SummarySettingCells(const SummaryRun& run) {
  std::string cells;
  // The last cell has a comma after it too: a row continues directly with its payload.
  for (const SettingColumn& c : SettingColumns(run)) cells += c.value + ',';
  return cells;
}

const char* SummaryRowKindName(SummaryRowKind kind) {
  switch (kind) {
    case SummaryRowKind::kFlow:
      return "flow";
    case SummaryRowKind::kAllFlows:
      return "all_flows";
    case SummaryRowKind::kLink:
      return "link";
    case SummaryRowKind::kNode:
      return "node";
  }
  // Reached only by a value that none of the cases handles. Leaving out a default lets compilers
  // warn when a new kind is not listed.
  return "?";
}

// NaN spread of a single trial is left empty: there is nothing to estimate.
void AppendTrialStatisticsCells(std::string& out, const TrialStatistics& s) {
  out += ',' + FormatCsvNumber(s.mean);
  out += ',';
  // The commas do not depend on n: a single trial with mean 5.5 gives ",5.5,," and the columns
  // after it keep their places.
  if (s.n >= 2) out += FormatCsvNumber(s.sd);
  out += ',';
  if (s.n >= 2) out += FormatCsvNumber(s.ci95_halfwidth);
}

std::string FormatCsvNumber(double value) {
  // Handled before to_chars, which would spell these values "nan" and "inf".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  // to_chars without a precision writes the shortest text that reads back as the same double, at
  // most 24 characters, so 32 are enough. It adds no terminating zero, hence the string built from
  // a range.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

SummarySample SampleForSummary(const PointResult& point, const SweepSettings& settings) {
  if (settings.IsTopology()) return SampleForTopologySummary(point, settings);
  SummarySample sample;
  sample.key = point.key;
  // The distance between the first values of two neighbouring flows, 3 with the present table.
  sample.flow_stride = QuantitiesOf(Entity{RowKind::kFlow});
  for (const Entity& e : SummaryEntities(settings)) {
    // Entities outside, quantities inside: FormatSummaryCsv counts its offsets in this same order.
    for (const Quantity& q : kQuantities) {
      if (q.applies(e)) sample.values.push_back(q.value(point, e));
    }
  }
  return sample;
}

// The flows are the first rows, then their total; each has offered_mbps and
// throughput_mbps first.
double SampleThroughput(const SummarySample& sample, int32_t flow) {
  static_assert(std::string_view(kQuantities[1].stem) == "throughput_mbps");
  // With 3 flows, flow 2 is read at 2 * 3 + 1 = 7. Passing the number of flows reads the total
  // that follows them: 3 * 3 + 1 = 10.
  return sample.values[static_cast<size_t>(flow) * sample.flow_stride + 1];
}

double SampleOffered(const SummarySample& sample, int32_t flow) {
  static_assert(std::string_view(kQuantities[0].stem) == "offered_mbps");
  // The offered load is the first value of a flow and of the total, so the number of flows is a
  // valid argument here as well.
  return sample.values[static_cast<size_t>(flow) * sample.flow_stride];
}

double SampleDelay(const SummarySample& sample, int32_t flow) {
  static_assert(std::string_view(kQuantities[2].stem) == "delay_us");
  // In a line run's sample this holds for a single flow only. The total has no delay, so with 3
  // flows an argument of 3 would read position 11, which belongs to the first link.
  return sample.values[static_cast<size_t>(flow) * sample.flow_stride + 2];
}



std::string FormatSummaryCsv(const std::vector<SummarySample>& samples, const SummaryRun& run) {
  if (run.settings.IsTopology()) return FormatTopologySummaryCsv(samples, run);
  const std::vector<int32_t> loads = run.settings.LoadList();
  // The groups are pointers into `samples`, so that vector must stay unchanged while the rows are
  // written. Group k belongs to loads[k].
  const std::vector<std::vector<const SummarySample*>> by_load =
      GroupByLoad(samples, run.settings.trials, loads);
  const std::string settings = SummarySettingCells(run);
  std::string out = SummaryHeader(run.settings);
  size_t first = 0;
  // Rows are grouped by entity and then by load, so all loads of one flow stand together.
  for (const Entity& e : SummaryEntities(run.settings)) {
    for (size_t k = 0; k < loads.size(); ++k) {
      // A load without samples gets no row, which also keeps the trial list of AppendSummaryRow
      // from being empty.
      if (!by_load[k].empty()) AppendSummaryRow(out, settings, e, first, loads[k], by_load[k]);
    }
    // Advances once per entity, after all its loads, because every sample keeps that entity's
    // values at the same position. With 3 flows the total starts at 9 and the first link at 11.
    first += QuantitiesOf(e);
  }
  return out;
}

std::string FormatSummaryCsv(const std::vector<PointResult>& points, const SummaryRun& run) {
  std::vector<SummarySample> samples;
  samples.reserve(points.size());
  for (const PointResult& p : points) samples.push_back(SampleForSummary(p, run.settings));
  return FormatSummaryCsv(samples, run);
}

std::string PointsCsvHeader() {
  std::string out = "payload_bytes,trial,load_mbps,node,window_ticks";
  // The same visitor writes the cells in FormatPointsCsvRows, so names and cells follow one order.
  VisitCounterFields([&](const auto& field) { AppendCounterNames(out, field); });
  return out + '\n';
}

std::string FormatPointsCsvRows(const PointResult& p, int32_t node_count) {
  std::string out;
  // The point must hold at least this many nodes, as each index is used on p.nodes directly.
  for (int32_t i = 0; i < node_count; ++i) {
    out += std::to_string(p.key.payload);
    // Trials count from 0 in the key and from 1 in the file.
    out += ',' + std::to_string(p.key.trial + 1);
    // Fractions are kept: 5500 kbit/s is printed as 5.5.
    out += ',' + FormatCsvNumber(p.key.load_kbps / 1000.0);
    out += ',' + std::to_string(i);
    out += ',' + std::to_string(p.window_ticks);
    VisitCounterFields(
        [&](const auto& field) { AppendCounterCells(out, field, p.nodes[i], i, node_count); });
    out += '\n';
  }
  return out;
}

std::string FormatPointsCsv(const std::vector<PointResult>& points, int32_t node_count) {
  // The header once and then each point's rows, so writing the header first and appending
  // FormatPointsCsvRows point by point gives the same text.
  std::string out = PointsCsvHeader();
  for (const PointResult& p : points) out += FormatPointsCsvRows(p, node_count);
  return out;
}

}  // namespace quorlen
