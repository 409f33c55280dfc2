#include "output/exports/network_picture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "model/scenario_plan.h"
#include "output/exports/summary_csv.h"

namespace quorlen {

namespace {

// Fractions of the picture's extent (its larger side): how far a node's id
// stands from the node, how far apart the arrows of flows sharing a hop run,
// how far a flow's number stands from its arrow, and how much of a hop the
// node's marker covers at each end.
constexpr double kNodeLabelDistance = 0.035;
constexpr double kLaneSpacing = 0.012;
constexpr double kFlowLabelDistance = 0.03;
constexpr double kArrowPullBack = 0.015;
constexpr double kMaxPullBackShare = 0.3;  // of the hop's length, at each end

// The directions a node's id may stand in, in order of preference: a
// diagonal first, where the links of a line or a grid do not run.
constexpr double kLabelDegrees[] = {45, 135, 315, 225, 90, 0, 270, 180};

double Distance(const PictureNode& a, const PictureNode& b) {
  return PositionDistance(a.x, a.y, b.x, b.y);
}

double Extent(const NetworkPicture& p) {
  double x_lo = p.nodes.front().x, x_hi = x_lo, y_lo = p.nodes.front().y, y_hi = y_lo;
  for (const PictureNode& n : p.nodes) {
    x_lo = std::min(x_lo, n.x);
    x_hi = std::max(x_hi, n.x);
    y_lo = std::min(y_lo, n.y);
    y_hi = std::max(y_hi, n.y);
  }
  return std::max({x_hi - x_lo, y_hi - y_lo, 1.0});
}

double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2 * std::numbers::pi);
  return std::min(d, 2 * std::numbers::pi - d);
}

// The id goes where it is farthest, in angle, from every link the node has,
// so that it sits clear of the lines and arrows drawn from the node.
PictureNode NodeLabelPlace(const NetworkPicture& p, size_t i, double extent) {
  const PictureNode& at = p.nodes[i];
  std::vector<double> links;
  for (size_t j = 0; j < p.nodes.size(); ++j) {
    if (j == i || Distance(at, p.nodes[j]) > p.interference_range) continue;
    if (Distance(at, p.nodes[j]) == 0.0) continue;
    links.push_back(std::atan2(p.nodes[j].y - at.y, p.nodes[j].x - at.x));
  }
  double best_angle = 0.0;
  double best_gap = -1.0;
  for (const double degrees : kLabelDegrees) {
    const double angle = degrees * std::numbers::pi / 180.0;
    double gap = 2 * std::numbers::pi;
    for (const double link : links) gap = std::min(gap, AngleGap(angle, link));
    // A gap counts as larger only by a clear margin, so that the order of
    // preference decides between directions nearly as good.
    if (gap > best_gap + 1e-6) {
      best_gap = gap;
      best_angle = angle;
    }
  }
  const double r = kNodeLabelDistance * extent;
  return {at.x + r * std::cos(best_angle), at.y + r * std::sin(best_angle)};
}

struct Arrow {
  PictureNode from, to, label;
  bool labelled = false;
};

// A unit vector to the right of the direction a -> b (zero for one point).
PictureNode RightOf(const PictureNode& a, const PictureNode& b) {
  const double length = Distance(a, b);
  if (length == 0.0) return {0.0, 0.0};
  return {(b.y - a.y) / length, -(b.x - a.x) / length};
}

// The arrows of every flow, hop by hop. A hop that several flows take (in
// either direction) gives each its own lane to the right of its direction,
// so that a flow and its reverse, or two flows over one relay, stay apart.
std::vector<std::vector<Arrow>> FlowArrows(const NetworkPicture& p, double extent) {
  std::map<std::pair<int32_t, int32_t>, int32_t> takers;  // undirected hop -> flows
  for (const std::vector<int32_t>& route : p.routes) {
    for (size_t h = 0; h + 1 < route.size(); ++h) {
      ++takers[std::minmax(route[h], route[h + 1])];
    }
  }
  std::map<std::pair<int32_t, int32_t>, int32_t> lanes;  // directed hop -> lanes given
  std::vector<std::vector<Arrow>> arrows(p.routes.size());
  for (size_t k = 0; k < p.routes.size(); ++k) {
    const std::vector<int32_t>& route = p.routes[k];
    for (size_t h = 0; h + 1 < route.size(); ++h) {
      const PictureNode& a = p.nodes[static_cast<size_t>(route[h])];
      const PictureNode& b = p.nodes[static_cast<size_t>(route[h + 1])];
      const PictureNode right = RightOf(a, b);
      const bool shared = takers[std::minmax(route[h], route[h + 1])] > 1;
      const int32_t lane = lanes[{route[h], route[h + 1]}]++;
      const double offset = shared ? kLaneSpacing * extent * (lane + 0.5) : 0.0;
      const double length = Distance(a, b);
      const double back =
          length > 0.0 ? std::min(kArrowPullBack * extent, kMaxPullBackShare * length) / length
                       : 0.0;
      Arrow arrow;
      arrow.from = {a.x + (b.x - a.x) * back + right.x * offset,
                    a.y + (b.y - a.y) * back + right.y * offset};
      arrow.to = {b.x - (b.x - a.x) * back + right.x * offset,
                  b.y - (b.y - a.y) * back + right.y * offset};
      const double side = offset + kFlowLabelDistance * extent;
      arrow.label = {(a.x + b.x) / 2 + right.x * side, (a.y + b.y) / 2 + right.y * side};
      arrow.labelled = h == (route.size() - 1) / 2;
      arrows[k].push_back(arrow);
    }
  }
  return arrows;
}

constexpr char kHeader[] =
    "kind,node,src,dst,flow,hop,hops,x_m,y_m,to_x_m,to_y_m,label_x_m,label_y_m,sense_only\n";

// The cells after `kind`, in header order; -1 and NaN mark an empty cell.
struct NetworkRow {
  int64_t node = -1, src = -1, dst = -1, flow = -1, hop = -1, hops = -1;
  double x = NAN, y = NAN, to_x = NAN, to_y = NAN, label_x = NAN, label_y = NAN;
  int64_t sense_only = -1;
};

void AppendRow(std::string& out, const char* kind, const NetworkRow& r) {
  out += kind;
  for (const int64_t id : {r.node, r.src, r.dst, r.flow, r.hop, r.hops}) {
    out += ',';
    if (id >= 0) out += std::to_string(id);
  }
  for (const double v : {r.x, r.y, r.to_x, r.to_y, r.label_x, r.label_y}) {
    out += ',';
    if (!std::isnan(v)) out += FormatCsvNumber(v);
  }
  out += ',';
  if (r.sense_only >= 0) out += std::to_string(r.sense_only);
  out += '\n';
}

}  // namespace

// Every flow's destination is reachable (the settings are checked for it),
// so the walk along the next hops ends there, in fewer hops than nodes.
NetworkPicture PictureOf(const SweepSettings& settings) {
  const ScenarioPlan plan = MakePlan(settings);
  NetworkPicture picture;
  for (int32_t i = 0; i < plan.num_node; ++i) picture.nodes.push_back({plan.x[i], plan.y[i]});
  for (int32_t k = 0; k < plan.num_flow; ++k) {
    std::vector<int32_t> route = {plan.flow[k].src};
    while (route.back() != plan.flow[k].dst && route.size() <= picture.nodes.size()) {
      const int32_t next = plan.next_hop[route.back()][plan.flow[k].dst];
      if (next == kNoRoute) break;
      route.push_back(next);
    }
    picture.routes.push_back(route);
  }
  picture.range = settings.range;
  picture.interference_range = settings.interference_range;
  return picture;
}

std::string FlowLabel(const NetworkPicture& picture, size_t k) {
  const std::vector<int32_t>& route = picture.routes[k];
  const int32_t hops = picture.Hops(k);
  return std::to_string(route.front()) + " \u2192 " + std::to_string(route.back()) + " (" +
         std::to_string(hops) + (hops == 1 ? " hop)" : " hops)");
}

std::string FormatNetworkCsv(const NetworkPicture& p) {
  std::string out = kHeader;
  if (p.nodes.empty()) return out;
  const double extent = Extent(p);
  for (size_t i = 0; i < p.nodes.size(); ++i) {
    const PictureNode label = NodeLabelPlace(p, i, extent);
    NetworkRow row;
    row.node = static_cast<int64_t>(i);
    row.x = p.nodes[i].x;
    row.y = p.nodes[i].y;
    row.label_x = label.x;
    row.label_y = label.y;
    AppendRow(out, "node", row);
  }
  for (size_t i = 0; i < p.nodes.size(); ++i) {
    for (size_t j = i + 1; j < p.nodes.size(); ++j) {
      const double d = Distance(p.nodes[i], p.nodes[j]);
      if (d > p.interference_range) continue;
      NetworkRow row;
      row.src = static_cast<int64_t>(i);
      row.dst = static_cast<int64_t>(j);
      row.x = p.nodes[i].x;
      row.y = p.nodes[i].y;
      row.to_x = p.nodes[j].x;
      row.to_y = p.nodes[j].y;
      row.sense_only = d > p.range ? 1 : 0;
      AppendRow(out, "link", row);
    }
  }
  for (size_t k = 0; k < p.routes.size(); ++k) {
    NetworkRow row;
    row.flow = static_cast<int64_t>(k);
    row.src = p.routes[k].front();
    row.dst = p.routes[k].back();
    row.hops = p.Hops(k);
    AppendRow(out, "flow", row);
  }
  const std::vector<std::vector<Arrow>> arrows = FlowArrows(p, extent);
  for (size_t k = 0; k < p.routes.size(); ++k) {
    for (size_t h = 0; h < arrows[k].size(); ++h) {
      const Arrow& a = arrows[k][h];
      NetworkRow row;
      row.flow = static_cast<int64_t>(k);
      row.hop = static_cast<int64_t>(h);
      row.hops = p.Hops(k);
      row.src = p.routes[k][h];
      row.dst = p.routes[k][h + 1];
      row.x = a.from.x;
      row.y = a.from.y;
      row.to_x = a.to.x;
      row.to_y = a.to.y;
      if (a.labelled) {
        row.label_x = a.label.x;
        row.label_y = a.label.y;
      }
      AppendRow(out, "hop", row);
    }
  }
  return out;
}

}  // namespace quorlen
