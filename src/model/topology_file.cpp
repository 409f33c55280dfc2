/*
 * Turns the text of a topology into nodes and flows, stopping at the first problem with a one-line
 * message, and works out which nodes reach which over hops of limited length. Text is split into
 * lines, lines into fields, and each record's fields are checked and appended to the TopologyFile;
 * what depends on the complete node list is checked after the last line. On failure the
 * TopologyFile keeps what was read up to that point. Reachability works on node bit masks and
 * takes the range as an argument. It uses the flows' ends as indices without checking them, so
 * they must name existing nodes.
 */
#include "model/topology_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace quorlen {

namespace {

constexpr size_t kLongestShownField = 40;  // a longer field is cut in messages

// A field as a message shows it: quoted, a long one cut. The command line
// escapes the whole message for the terminal.
std::string Shown(std::string_view field) {
  // A field of 40 characters is shown whole; one of 41 shows its first 40 and then the dots,
  // inside the quotes.
  const std::string_view cut = field.substr(0, kLongestShownField);
  return "'" + std::string(cut) + (cut.size() < field.size() ? "..." : "") + "'";
}

// The blank- or tab-separated fields of a line, its comment cut off.
std::vector<std::string_view> FieldsOf(std::string_view line) {
  // Without a '#' find gives npos and the whole line stays. A '#' needs no blank before it: "node
  // 1 2#a" still has the fields node, 1 and 2.
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> fields;
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    const size_t start = k;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
    // Blanks at the end of a line leave k equal to start, so no empty field is added. The fields
    // are views into the caller's text, which must outlive them.
    if (k > start) fields.push_back(line.substr(start, k - start));
  }
  return fields;
}

// The empty string is refused, and ParseCoordinate relies on that to reject a lone sign and a
// missing side of the point.
bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

// A coordinate: an optional sign, digits, an optional fraction, at most
// MAX_TOPOLOGY_COORDINATE in magnitude (judged on the digits, so that a
// value just above the bound is refused although it rounds to it).
bool ParseCoordinate(std::string_view field, double& value, std::string& problem) {
  std::string_view digits = field;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  // "-12.50" has lost its sign here and splits into the whole part "12" and the fraction "50";
  // without a point, substr takes all of it as the whole part.
  const size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
  // A point needs digits on both sides, so ".5" and "5." are refused.
  if (!IsDigits(whole) || (point != std::string_view::npos && !IsDigits(fraction))) {
    problem = Shown(field) +
              " is not a decimal number (digits with an optional sign and "
              "fraction, no exponent)";
    return false;
  }
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  const std::string bound = std::to_string(MAX_TOPOLOGY_COORDINATE);
  // With leading zeros gone, the longer number is the larger, and at equal length text order is
  // number order. For the bound 100000, "100000.00" passes, "100000.01" is refused, and "0099999"
  // is compared as "99999".
  const bool above =
      whole.size() > bound.size() ||
      (whole.size() == bound.size() &&
       (whole > bound || (whole == bound && fraction.find_first_not_of('0') != std::string::npos)));
  if (above) {
    problem = Shown(field) + " is above " + bound + " m in magnitude";
    return false;
  }
  // from_chars does not take a leading '+'; it rounds to the nearest double.
  const std::string_view text = field[0] == '+' ? field.substr(1) : field;
  std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return true;
}

bool ParseNodeId(std::string_view field, int32_t& id, std::string& problem) {
  // Nine digits make at most 999999999, which fits an int32_t, so the conversion below cannot
  // overflow. Whether the node exists is left to CheckWholeFile.
  if (!IsDigits(field) || field.size() > 9) {
    problem = Shown(field) + " is not a node number";
    return false;
  }
  std::from_chars(field.data(), field.data() + field.size(), id);
  return true;
}

// The fields after the record's name: exactly two, each parsed by `parse`.
template <typename T, typename Parse>
bool ParseTwo(const std::vector<std::string_view>& fields, const char* names[2], Parse parse,
              T (&values)[2], std::string& problem) {
  const std::string record(fields[0]);
  for (size_t k = 0; k < 2; ++k) {
    // Tested value by value, so "node a" complains about the bad x and not about the missing y.
    // Field 0 is the record's name, hence value k comes from field k + 1.
    if (fields.size() <= k + 1) {
      problem = record + ": the " + names[k] + " is missing";
      return false;
    }
    if (!parse(fields[k + 1], values[k], problem)) {
      // `parse` has set the end of the message and this puts the place in front: "node: x 'a' is
      // not a decimal number ...".
      problem = record + ": " + names[k] + " " + problem;
      return false;
    }
  }
  if (fields.size() > 3) {
    problem = record + ": extra field " + Shown(fields[3]);
    return false;
  }
  return true;
}

// One record line; `problem` says what is wrong with it.
bool ParseRecord(const std::vector<std::string_view>& fields, TopologyFile& file, int32_t line,
                 std::string& problem) {
  TopologyDescription& t = file.topology;
  if (fields[0] == "node") {
    const char* names[2] = {"x", "y"};
    double xy[2] = {};
    if (!ParseTwo(fields, names, ParseCoordinate, xy, problem)) return false;
    // Nodes are added one at a time, so equality catches the limit. It also keeps node numbers
    // within what a NodeMask and the arrays by node are sized for.
    if (t.nodes.size() == static_cast<size_t>(MAX_TOPOLOGY_NODES)) {
      problem = "more than " + std::to_string(MAX_TOPOLOGY_NODES) + " nodes";
      return false;
    }
    // A node's number is its place among the node lines, counted from 0; reordering those lines
    // renumbers the ends of the flows.
    t.nodes.push_back({xy[0], xy[1]});
    return true;
  }
  if (fields[0] == "flow") {
    const char* names[2] = {"source", "destination"};
    int32_t ends[2] = {};
    if (!ParseTwo(fields, names, ParseNodeId, ends, problem)) return false;
    if (ends[0] == ends[1]) {
      problem = "flow: the source and the destination are both node " + std::to_string(ends[0]);
      return false;
    }
    // Only the same direction is a duplicate: "flow 0 1" and "flow 1 0" are two flows.
    for (size_t k = 0; k < t.flows.size(); ++k) {
      if (t.flows[k].src == ends[0] && t.flows[k].dst == ends[1]) {
        problem = "flow " + std::to_string(ends[0]) + " " + std::to_string(ends[1]) +
                  " is given twice (first on line " + std::to_string(file.flow_lines[k]) + ")";
        return false;
      }
    }
    if (t.flows.size() == static_cast<size_t>(MAX_TOPOLOGY_FLOWS)) {
      problem = "more than " + std::to_string(MAX_TOPOLOGY_FLOWS) + " flows";
      return false;
    }
    t.flows.push_back({ends[0], ends[1]});
    // Grows in step with t.flows, so that index k finds the same flow in both; the messages depend
    // on it.
    file.flow_lines.push_back(line);
    return true;
  }
  problem = "unknown record " + Shown(fields[0]) + " (a line is 'node X Y' or 'flow S D')";
  return false;
}

// What holds only for the whole file: the counts, and flows between nodes
// that exist (a flow may name a node written further down).
bool CheckWholeFile(std::string_view path, const TopologyFile& file, std::string& error) {
  const TopologyDescription& t = file.topology;
  const auto nodes = static_cast<int32_t>(t.nodes.size());
  for (size_t k = 0; k < t.flows.size(); ++k) {
    for (const int32_t end : {t.flows[k].src, t.flows[k].dst}) {
      // Node numbers are parsed from digits alone and cannot be negative, so the upper bound is
      // enough.
      if (end >= nodes) {
        error = std::string(path) + ":" + std::to_string(file.flow_lines[k]) + ": flow: node " +
                std::to_string(end) + " does not exist (the file has nodes 0 to " +
                std::to_string(nodes - 1) + ")";
        return false;
      }
    }
  }
  // Only the lower limits are left to check, since ParseRecord holds the upper ones while adding.
  if (nodes < MIN_TOPOLOGY_NODES) {
    error = std::string(path) + ": " + std::to_string(nodes) + " node" + (nodes == 1 ? "" : "s") +
            "; a topology has " + std::to_string(MIN_TOPOLOGY_NODES) + " to " +
            std::to_string(MAX_TOPOLOGY_NODES);
    return false;
  }
  if (t.flows.empty()) {
    error = std::string(path) + ": no flow; a topology has " + std::to_string(MIN_TOPOLOGY_FLOWS) +
            " to " + std::to_string(MAX_TOPOLOGY_FLOWS);
    return false;
  }
  return true;
}

}  // namespace

std::string TopologyNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searched in the last component only, so a dot in a directory name cuts nothing. "net.v2.topo"
  // gives "net.v2", and ".topo" gives an empty name, which IsTopologyName refuses.
  const size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  return std::string(base);
}

bool IsTopologyName(std::string_view name) {
  if (name.empty() || name == "design") return false;
  for (const char ch : name) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

bool ParseTopologyText(std::string_view path, std::string_view text, TopologyFile& file,
                       std::string& error) {
  // Clears what an earlier read left, since records are appended.
  file = TopologyFile{};
  file.path = path;
  file.topology.name = TopologyNameOf(path);
  if (!IsTopologyName(file.topology.name)) {
    error = std::string(path) + ": the name " + Shown(file.topology.name) +
            " is no topology name (letters, digits, '.', '_' and '-', not 'design')";
    return false;
  }
  int32_t line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed. It then ends at the text's size, and start moves past
    // that, which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);  // CRLF files
    start = end + 1;
    // Counted before empty lines are skipped, so blank and comment lines keep the numbers in step
    // with the file.
    ++line;
    const std::vector<std::string_view> fields = FieldsOf(content);
    if (fields.empty()) continue;
    std::string problem;
    if (!ParseRecord(fields, file, line, problem)) {
      error = std::string(path) + ":" + std::to_string(line) + ": " + problem;
      return false;
    }
  }
  return CheckWholeFile(path, file, error);
}

bool ReadTopologyFile(const std::string& path, TopologyFile& file, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Inserting an empty file sets the fail state of `text`, not of `in`, so such a file goes on to
  // the parser and is not reported as unreadable.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  return ParseTopologyText(path, text.str(), file, error);
}

// CalcDistance calls this too, so the placement and the reachability check judge a link by the
// same rounding.
double PositionDistance(double x1, double y1, double x2, double y2) {
  const double dx = std::fabs(x1 - x2);
  const double dy = std::fabs(y1 - y2);
  return std::sqrt(dy * dy + dx * dx);
}

// A breadth-first walk: each round measures from the nodes found in the round before. With nodes
// at 0, 30 and 60 m and a range of 40, node 0 finds node 1, then node 1 finds node 2, and the
// third round finds none and ends the loop.
NodeMask ReachableFrom(const std::vector<TopologyNode>& nodes, int32_t range, int32_t s) {
  const auto count = static_cast<int32_t>(nodes.size());
  NodeMask seen = NodeBit(s);
  NodeMask frontier = seen;
  while (frontier != 0) {
    NodeMask next = 0;
    ForEachNode(frontier, [&](int32_t i) {
      for (int32_t j = 0; j < count; ++j) {
        if ((seen & NodeBit(j)) == 0 &&
            PositionDistance(nodes[i].x, nodes[i].y, nodes[j].x, nodes[j].y) <=
                static_cast<double>(range)) {
          next |= NodeBit(j);
        }
      }
      // Marked after each frontier node, so that the others of the same round do not measure these
      // nodes again; `next` keeps them for the following round.
      seen |= next;
    });
    frontier = next;
  }
  return seen;
}

bool Reaches(const TopologyDescription& t, int32_t range, int32_t s, int32_t d) {
  return (ReachableFrom(t.nodes, range, s) & NodeBit(d)) != 0;
}

// A link joins two nodes both ways, so a node reaches exactly the nodes of
// its part of the network: each part is walked once, however many flows
// start in it (a resume or a merge checks every point file's topology).
int32_t FindUnreachableFlow(const TopologyDescription& t, int32_t range) {
  // Zero can stand for "not walked" because a walked part contains at least its starting node.
  NodeMask part_of[MAX_TOPOLOGY_NODES] = {};  // by node, 0 until its part is walked
  for (size_t k = 0; k < t.flows.size(); ++k) {
    const int32_t s = t.flows[k].src;
    if (part_of[s] == 0) {
      const NodeMask part = ReachableFrom(t.nodes, range, s);
      // Shared with all members, so a later flow starting at another node of this part needs no
      // walk.
      ForEachNode(part, [&](int32_t i) { part_of[i] = part; });
    }
    if ((part_of[s] & NodeBit(t.flows[k].dst)) == 0) return static_cast<int32_t>(k);
  }
  return -1;
}

std::string UnreachableFlowMessage(const TopologyFile& file, int32_t flow, int32_t range) {
  const TopologyFlow& f = file.topology.flows[static_cast<size_t>(flow)];
  // A description without recorded lines gives a message with the path alone. `flow` must be a
  // valid index, not the -1 of FindUnreachableFlow.
  const std::string line = static_cast<size_t>(flow) < file.flow_lines.size()
                               ? ":" + std::to_string(file.flow_lines[flow])
                               : "";
  return file.path + line + ": flow " + std::to_string(f.src) + " " + std::to_string(f.dst) +
         ": node " + std::to_string(f.dst) + " cannot be reached from node " +
         std::to_string(f.src) + " over links within the range of " + std::to_string(range) + " m";
}

}  // namespace quorlen
