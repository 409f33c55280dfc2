/*
 * Turns a RunMetadata into the text of run.json and prints a time in UTC. FormatRunJson fills one
 * ordered_json document, whose keys keep the order in which they are inserted, and the helpers
 * build its nested parts from the options, the point timings and the network. An unknown revision
 * or time becomes null, not an empty string.
 */
#include "output/exports/run_metadata.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace quorlen {

namespace {

using nlohmann::ordered_json;

ordered_json OptionValue(const RunOption& option) {
  // One overload per alternative of the variant, so each value keeps its JSON type: a flag becomes
  // true or false and a count a number, neither of them quoted.
  struct ToJson {
    ordered_json operator()(std::monostate) const { return nullptr; }
    ordered_json operator()(int64_t v) const { return v; }
    ordered_json operator()(bool v) const { return v; }
    ordered_json operator()(const std::string& v) const { return v; }
  };
  return std::visit(ToJson{}, option.value);
}

ordered_json PointsJson(const std::vector<PointTiming>& points) {
  ordered_json list = ordered_json::array();
  for (const PointTiming& p : points) {
    // The load goes from kbit/s to Mbit/s as a double: 5500 is written as 5.5.
    list.push_back({{"payload_bytes", p.payload},
                    {"trial", p.trial},
                    {"load_mbps", p.load_kbps / 1000.0},
                    {"wall_seconds", p.wall_seconds}});
  }
  return list;
}

ordered_json TopologyJson(const std::string& name, const NetworkPicture& p) {
  ordered_json nodes = ordered_json::array();
  for (size_t i = 0; i < p.nodes.size(); ++i) {
    nodes.push_back({{"node", i}, {"x_m", p.nodes[i].x}, {"y_m", p.nodes[i].y}});
  }
  ordered_json flows = ordered_json::array();
  for (size_t k = 0; k < p.routes.size(); ++k) {
    // Source and destination are the ends of the route, so a route must hold at least one node:
    // front() and back() of an empty one are undefined.
    flows.push_back({{"flow", k},
                     {"src", p.routes[k].front()},
                     {"dst", p.routes[k].back()},
                     {"hops", p.Hops(k)},
                     {"route", p.routes[k]}});
  }
  return {{"name", name}, {"nodes", nodes}, {"flows", flows}};
}

// An empty time is not known yet.
ordered_json TimeOrNull(const std::string& utc) {
  return utc.empty() ? ordered_json(nullptr) : ordered_json(utc);
}

}  // namespace

std::string FormatRunJson(const RunMetadata& m) {
  ordered_json options = ordered_json::object();
  for (const RunOption& o : m.options) options[o.name] = OptionValue(o);
  ordered_json doc = {
      {"program", m.program},
      {"version", m.version},
      {"source_revision",
       m.source_revision.empty() ? ordered_json(nullptr) : ordered_json(m.source_revision)},
      {"options", options},
      {"seed", m.seed},
      {"generator", m.generator},
      {"start_utc", TimeOrNull(m.start_utc)},
      {"end_utc", TimeOrNull(m.end_utc)},
      {"wall_seconds", m.wall_seconds},
      {"cpu_seconds", m.cpu_seconds},
      {"host_name", m.host_name},
      {"cores", m.cores},
      {"workers", m.workers},
      {"payload_dirs", m.payload_dirs},
      {"points", PointsJson(m.points)},
      {"complete", m.complete},
  };
  if (m.topology) doc["topology"] = TopologyJson(m.topology_name, *m.topology);
  // The replace handler matters: with the default one, dump throws on text that is not valid
  // UTF-8.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + '\n';
}

std::string FormatUtc(int64_t seconds_since_epoch) {
  const std::time_t t = static_cast<std::time_t>(seconds_since_epoch);
  std::tm utc{};
  // gmtime_r fills the caller's struct, so threads share no buffer. 0 gives 1970-01-01T00:00:00Z.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace quorlen
