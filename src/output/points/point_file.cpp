/*
 * Writes one load point's result as text and reads it back, refusing anything it did not expect.
 * The settings go through visitor lists shared by writer and parser, and the counters of nodes,
 * flows and links likewise, so the order of a list is the order in the file. Writing joins the
 * head, the identity, the extent and the result, then appends a checksum of those bytes. Reading
 * checks the checksum and the format first and then takes the same sections in the same order,
 * because the settings decide which result lines must follow and how many.
 */
#include "output/points/point_file.h"

#include <zlib.h>

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "model/scenario_fields.h"
#include "output/files/text_block.h"
#include "output/points/link_counter_fields.h"
#include "output/points/node_counter_fields.h"

namespace quorlen {

namespace {

constexpr const char* kMagic = "quorlen point file";

// The space goes in front of the number, so a line never ends in one; Split would turn a trailing
// space into an empty token and the count checks would refuse the line.
void AppendDouble(std::string* out, double v) {
  out->push_back(' ');
  AppendHexFloat(out, v);
}

// The visitors pass each counter with its own type, and that type picks the overload here and the
// matching ParseField when reading. A counter of a new type needs both.
void AppendField(std::string* out, uint64_t v) {
  out->push_back(' ');
  AppendDecimal(out, v);
}
void AppendField(std::string* out, int32_t v) {
  out->push_back(' ');
  AppendDecimal(out, static_cast<int64_t>(v));
}
void AppendField(std::string* out, double v) { AppendDouble(out, v); }
void AppendField(std::string* out, int64_t v) {
  out->push_back(' ');
  AppendDecimal(out, v);
}

// One setting of the scenario in a sweep, written and read through its
// description.
template <class Sweep>
struct FieldSetting {
  const ScenarioField* field;
  // Sweep is const when writing and plain when reading. The pointer refers to the sweep being
  // visited, so a setting must not outlive that sweep.
  Sweep* sweep;
};

// The settings that decide a point's result, in file order: the window, then
// the scenario in the order of its field table (which the files of format 3
// have). Every one is written, read and compared through this list.
template <class Sweep, class F>
void VisitIdentity(Sweep& s, F&& f) {
  // The order of these calls is part of the format. Moving one changes writer and parser together,
  // but files already written then no longer parse.
  f("ticks", s.ticks);
  f("warmup", s.warmup);
  for (const ScenarioField& field : kScenarioFields) {
    // A named local rather than a temporary, because the parser takes its address; that address
    // holds only during the call to f.
    FieldSetting<Sweep> setting{&field, &s};
    f(field.key, setting);
  }
}

// The sweep's extent: which points it has.
template <class Sweep, class F>
void VisitExtent(Sweep& s, F&& f) {
  f("trials", s.trials);
  f("max_load", s.max_load);
  f("payloads", s.payloads);
}

std::string SettingText(uint64_t v) { return std::to_string(v); }
std::string SettingText(int32_t v) { return std::to_string(v); }
template <class Sweep>
std::string SettingText(const FieldSetting<Sweep>& v) {
  return FieldValueText(*v.field, v.field->get(*v.sweep));
}
std::string SettingText(const std::vector<int32_t>& payloads) { return PayloadListText(payloads); }

// A topology decides the point's result as the line's settings do: its
// name, every node's position (hex floats, bit for bit) and every flow.
void AppendTopology(std::string* out, const TopologyDescription& t) {
  // The name has a line to itself, so the reader can take the whole rest of the line as the value.
  Print(out, "topology %s\n", t.name.c_str());
  // The count comes first so that the reader can check the length of the line: two nodes give the
  // key, the 2 and four coordinates, six tokens, which is 2 + 2 * count in ParseCountedPairs.
  Print(out, "topology_nodes %zu", t.nodes.size());
  for (const TopologyNode& n : t.nodes) {
    AppendDouble(out, n.x);
    AppendDouble(out, n.y);
  }
  Print(out, "\ntopology_flows %zu", t.flows.size());
  for (const TopologyFlow& f : t.flows) Print(out, " %" PRId32 " %" PRId32, f.src, f.dst);
  *out += '\n';
}

// ParseIdentity reads these lines in exactly this order. The topology comes last and only when
// there is one, so the reader must look ahead for it.
std::string FormatIdentity(const PointFileSettings& s) {
  std::string out;
  Print(&out, "program %s\n", s.program.c_str());
  Print(&out, "rng %s\n", s.rng.c_str());
  Print(&out, "seed %" PRId64 "\n", s.seed);
  VisitIdentity(s.sweep, [&](const char* key, const auto& v) {
    out += key;
    out += ' ';
    out += SettingText(v);
    out += '\n';
  });
  if (s.sweep.IsTopology()) AppendTopology(&out, *s.sweep.topology);
  return out;
}

// A sweep of listed loads says so after its payloads; the files of the plain
// 0 to max_load sweep have no such line.
constexpr const char* kLoadsKey = "loads";

std::string FormatExtent(const SweepSettings& sweep) {
  std::string out;
  VisitExtent(sweep, [&](const char* key, const auto& v) {
    out += key;
    out += ' ';
    out += SettingText(v);
    out += '\n';
  });
  // The line is left out when the list is empty, because an empty list has no readable form:
  // ParseField refuses an empty entry.
  if (!sweep.loads.empty()) out += std::string(kLoadsKey) + ' ' + PayloadListText(sweep.loads) + '\n';
  return out;
}

void AppendStream(std::string* out, const char* name, const Random& g) {
  Print(out, "%s %" PRId64 " %" PRId64, name, g.idum, g.iy);
  for (int64_t v : g.iv) Print(out, " %" PRId64, v);
  *out += '\n';
}

// A topology's point keeps its flows' and links' counters; a line's are in
// its record values and per-load blocks.
void AppendFlowsAndLinks(std::string* out, const PointResult& p) {
  Print(out, "flows %zu\n", p.flows.size());
  for (size_t k = 0; k < p.flows.size(); ++k) {
    // The index adds nothing to the data; ParseFlowsAndLinks uses it to notice lines that are
    // missing or out of order.
    Print(out, "flow %zu", k);
    VisitFlowCounterValues(p.flows[k], [&](const char*, const auto& v) { AppendField(out, v); });
    *out += '\n';
  }
  Print(out, "links %zu\n", p.links.size());
  for (const LinkCounters& l : p.links) {
    Print(out, "link %" PRId32 " %" PRId32, l.src, l.dst);
    VisitLinkCounterValues(l, [&](const char*, const auto& v) { AppendField(out, v); });
    *out += '\n';
  }
}

// Serves both the file and the text for comparing two results, so the two cannot drift apart. The
// wall time is optional because two runs of one point give the same result in different times.
std::string FormatResult(const PointResult& p, const StreamChain* chain, bool with_wall_time,
                         bool topology) {
  std::string out;
  Print(&out, "point %" PRId32 " %" PRId32 " %" PRId32 "\n", p.key.payload, p.key.trial,
        p.key.load_kbps);
  // ParseResult expects these two lines exactly when the rng setting is ran1, so a caller writing
  // a file must pass a chain for ran1 and null for philox.
  if (chain != nullptr) {
    AppendStream(&out, "stream_before", chain->before);
    AppendStream(&out, "stream_after", chain->after);
  }
  Print(&out, "window_ticks %" PRIu64 "\n", p.window_ticks);
  if (with_wall_time) Print(&out, "wall_seconds %a\n", p.wall_seconds);
  double values[kResultValueCount];
  // Treats the record as a plain array of kResultValueCount doubles. A member of another type in
  // it would be written as a meaningless number, and a change of order would change the meaning of
  // files already written.
  std::memcpy(values, &p.values, sizeof values);
  Print(&out, "values %zu", kResultValueCount);
  for (double v : values) AppendDouble(&out, v);
  out += '\n';
  for (int32_t i = 0; i < static_cast<int32_t>(p.nodes.size()); ++i) {
    Print(&out, "node %" PRId32, i);
    VisitCounterValues(p.nodes[i], [&](const char*, const auto& v) { AppendField(&out, v); });
    out += '\n';
  }
  if (topology) AppendFlowsAndLinks(&out, p);
  const std::pair<const char*, const std::string*> blocks[] = {
      {"trans_con", &p.trans_con_block},
      {"node_stat", &p.node_stat_block},
      {"collision", &p.collision_block},
  };
  for (const auto& [name, text] : blocks) {
    // The size stands before the text, so a block may itself contain newlines or lines that look
    // like keys. The closing newline is not counted: the text "a\nb" is announced as 3 and takes 4
    // bytes.
    Print(&out, "block %s %zu\n", name, text->size());
    out += *text;
    out += '\n';
  }
  return out;
}

uint32_t Checksum(const char* data, size_t size) {
  // Called with a null buffer, zlib's crc32 returns the starting value for a running checksum.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    // zlib takes the length as a uInt, which may be narrower than size_t, so long data goes in
    // pieces of at most 1 GiB. Each call continues from the last value, so 2.5 GiB as 1, 1 and 0.5
    // gives the same checksum as a single pass.
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

// Reads a point file front to back; every read names what it expected.
class Reader {
 public:
  // Keeps a reference to the text, which must outlive the reader. `end` is the offset at which
  // reading stops, here the start of the checksum line.
  Reader(const std::string& text, size_t end) : text_(text), end_(end) {}

  bool Fail(const std::string& what) {
    // The first message wins: it names the actual cause, and a more general failure reported
    // further up must not replace it. Returning false lets callers write `return Fail(...)`.
    if (error_.empty()) error_ = what;
    return false;
  }
  const std::string& error() const { return error_; }
  size_t position() const { return pos_; }

  // The next line without its newline.
  bool Line(std::string* line) {
    const size_t nl = text_.find('\n', pos_);
    // The search runs over the whole text, so a newline found at or after end_ belongs to the
    // checksum line and counts as none. This also keeps pos_ from passing end_, which the
    // subtraction in Bytes relies on.
    if (nl == std::string::npos || nl >= end_) return Fail("the file ends early");
    line->assign(text_, pos_, nl - pos_);
    pos_ = nl + 1;
    return true;
  }
  // A line "KEY VALUE"; returns the value.
  bool Field(const char* key, std::string* value) {
    std::string line;
    if (!Line(&line)) return false;
    const size_t k = std::strlen(key);
    // The space after the key is required, so the key "max" does not accept a line "max_load 5".
    // An empty value passes here and is left to the caller's parser.
    if (line.compare(0, k, key) != 0 || line.size() <= k || line[k] != ' ') {
      return Fail(std::string("expected the line '") + key + "'");
    }
    value->assign(line, k + 1, std::string::npos);
    return true;
  }
  // Whether the next line starts with "KEY ".
  bool NextIs(const char* key) const {
    const std::string prefix = std::string(key) + ' ';
    // Only looks and consumes nothing, so an optional line that is absent stays in place for the
    // next read. The bound keeps the test from reaching into the checksum line.
    return pos_ + prefix.size() <= end_ && text_.compare(pos_, prefix.size(), prefix) == 0;
  }
  // `n` bytes and the newline after them. Compared as n >= what is left, so
  // that no size, however large, wraps the test.
  bool Bytes(uint64_t n, std::string* out) {
    const size_t left = end_ - pos_;
    // Equality fails too, since the newline needs one more byte: with 4 bytes left, a block of 3
    // fits and a block of 4 does not. The test comes first so that the index after it stays inside
    // the text.
    if (n >= left || text_[pos_ + n] != '\n') return Fail("a block is cut short");
    out->assign(text_, pos_, n);
    pos_ += n + 1;
    return true;
  }

 private:
  const std::string& text_;
  size_t end_;
  size_t pos_ = 0;
  std::string error_;
};

// Whole-token number parsing; the tokens come from split lines. Digits only:
// no sign, no blank, no byte after the number (a NUL included).
bool ParseUnsigned(const std::string& t, uint64_t* v) {
  if (t.empty() || t[0] < '0' || t[0] > '9') return false;
  const char* end = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(t.data(), end, *v);
  // Both tests are needed: a number above the 64-bit range sets ec, while "12x" converts without
  // an error but stops at the x.
  return ec == std::errc() && ptr == end;
}
bool ParseField(const std::string& t, uint64_t* v) { return ParseUnsigned(t, v); }
// Every whole number of a point file is a count or a setting: never negative.
bool ParseField(const std::string& t, int32_t* v) {
  uint64_t w = 0;
  // Going through 64 bits lets 2147483648 be seen and refused instead of wrapping to a negative
  // number.
  if (!ParseUnsigned(t, &w) || w > INT32_MAX) return false;
  *v = static_cast<int32_t>(w);
  return true;
}
bool ParseField(const std::string& t, int64_t* v) {
  uint64_t w = 0;
  if (!ParseUnsigned(t, &w) || w > INT64_MAX) return false;
  *v = static_cast<int64_t>(w);
  return true;
}
bool ParseField(const std::string& t, double* v) {
  // strtod skips leading white space by itself, so it must be refused beforehand.
  if (t.empty() || std::isspace(static_cast<unsigned char>(t[0]))) return false;
  char* end = nullptr;
  *v = std::strtod(t.c_str(), &end);  // reads hex floats, nan and inf exactly
  // Compared with the token's full length, because strtod stops at a NUL and would otherwise hide
  // the bytes behind it.
  return end == t.c_str() + t.size();
}
// Every setting of the scenario is a name or a whole number that fits 32 bits.
bool ParseField(const std::string& t, FieldSetting<SweepSettings>* v) {
  int64_t value = 0;
  if (!ParseFieldValue(*v->field, t, value) || value > INT32_MAX) return false;
  v->field->set(*v->sweep, value);
  return true;
}
// A comma-separated list: the payloads, the loads.
bool ParseField(const std::string& t, std::vector<int32_t>* payloads) {
  payloads->clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = t.find(',', start);
    int32_t v = 0;
    // An empty piece is not a number, so "64,,128", a trailing comma and an empty text all fail,
    // and a list that is accepted has at least one entry. For "64,1500" the pieces are substr(0,
    // 2) and then everything from 3.
    if (!ParseField(t.substr(start, comma == std::string::npos ? comma : comma - start), &v)) {
      return false;
    }
    payloads->push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> tokens;
  size_t start = 0;
  // The comparison includes the end, so a trailing space gives a last empty token and an empty
  // line gives one empty token. Nothing is merged or dropped: two spaces in a row give an empty
  // token between them, and the exact token counts then refuse the line.
  while (start <= line.size()) {
    const size_t space = line.find(' ', start);
    const size_t stop = space == std::string::npos ? line.size() : space;
    tokens.push_back(line.substr(start, stop - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return tokens;
}

template <class T>
bool ParseSetting(Reader& r, const char* key, T* v) {
  std::string t;
  if (!r.Field(key, &t)) return false;
  // When Field fails the reader already holds its message; this one is for a line that is there
  // but has an unusable value.
  if (!ParseField(t, v)) return r.Fail(std::string("'") + key + "' is not a valid value");
  return true;
}

// A line "KEY N A1 B1 ... AN BN" of at most `most` pairs (`what`), pair k
// read into (*records)[k] by parse(A, B, record). The count is checked before
// it sizes anything: the file may come from elsewhere.
template <typename Record, typename ParsePair>
bool ParseCountedPairs(Reader& r, const char* key, int32_t most, const char* what,
                       const char* bad_pair, std::vector<Record>* records, ParsePair parse) {
  std::string line;
  if (!r.Line(&line)) return false;
  const std::vector<std::string> tokens = Split(line);
  uint64_t count = 0;
  // The order matters: the size test guards tokens[1], and the limit on count keeps 2 + 2 * count
  // from wrapping before it is compared.
  if (tokens.size() < 2 || tokens[0] != key || !ParseUnsigned(tokens[1], &count) ||
      count > static_cast<uint64_t>(most) || tokens.size() != 2 + 2 * count) {
    return r.Fail(std::string("expected the line '") + key + "' with its " + what);
  }
  records->resize(count);
  for (size_t k = 0; k < count; ++k) {
    // The pairs start after the key and the count, so pair 1 is tokens 4 and 5.
    if (!parse(tokens[2 + 2 * k], tokens[3 + 2 * k], (*records)[k])) return r.Fail(bad_pair);
  }
  return true;
}

bool ParseTopology(Reader& r, SweepSettings* sweep) {
  // Filled as a local and moved into the sweep only after every check, so a refused topology is
  // never left there.
  TopologyDescription t;
  if (!r.Field("topology", &t.name)) return false;
  if (!IsTopologyName(t.name)) return r.Fail("'topology' is not a topology's name");
  const bool ok =
      ParseCountedPairs(r, "topology_nodes", MAX_TOPOLOGY_NODES, "positions",
                        "a position of 'topology_nodes' is not a number", &t.nodes,
                        [](const std::string& x, const std::string& y, TopologyNode& n) {
                          return ParseField(x, &n.x) && ParseField(y, &n.y);
                        }) &&
      ParseCountedPairs(r, "topology_flows", MAX_TOPOLOGY_FLOWS, "flows",
                        "a flow of 'topology_flows' is not two node ids", &t.flows,
                        [](const std::string& src, const std::string& dst, TopologyFlow& f) {
                          return ParseField(src, &f.src) && ParseField(dst, &f.dst);
                        });
  if (!ok) return false;
  if (!SweepSettings::IsPossibleTopology(t)) return r.Fail("the topology is not a possible one");
  sweep->topology = std::move(t);
  return true;
}

bool ParseIdentity(Reader& r, PointFileSettings* s) {
  if (!r.Field("program", &s->program) || !r.Field("rng", &s->rng)) return false;
  // The accepted name later decides whether ParseResult demands the two stream lines.
  if (s->rng != "ran1" && s->rng != "philox") return r.Fail("'rng' is not ran1 or philox");
  bool ok = ParseSetting(r, "seed", &s->seed);
  // The visitor cannot stop early, so `ok &&` comes first: after a failure the remaining settings
  // read no more lines.
  VisitIdentity(s->sweep, [&](const char* key, auto& v) { ok = ok && ParseSetting(r, key, &v); });
  // The caller may pass in a structure used before, and an old topology would survive when this
  // file has no topology line.
  s->sweep.topology.reset();
  if (ok && r.NextIs("topology")) ok = ParseTopology(r, &s->sweep);
  return ok;
}

bool ParseExtent(Reader& r, SweepSettings* sweep) {
  bool ok = true;
  VisitExtent(*sweep, [&](const char* key, auto& v) { ok = ok && ParseSetting(r, key, &v); });
  // Cleared for the same reason as the topology: a file without the line must not keep the loads
  // of an earlier one.
  sweep->loads.clear();
  if (ok && r.NextIs(kLoadsKey)) ok = ParseSetting(r, kLoadsKey, &sweep->loads);
  return ok;
}

// A line "NAME TOKEN TOKEN ..." with exactly `count` tokens after the name.
bool TokensOf(Reader& r, const char* name, size_t count, std::vector<std::string>* tokens) {
  std::string line;
  if (!r.Line(&line)) return false;
  *tokens = Split(line);
  // `count` leaves out the name, so the point line with its three numbers is asked for with 3.
  // Callers may then index the tokens from 1 to count without further checks.
  if (tokens->empty() || (*tokens)[0] != name || tokens->size() != count + 1) {
    return r.Fail(std::string("expected the line '") + name + "' with " + std::to_string(count) +
                  " values");
  }
  return true;
}

// A state the generator can be in between draws: every value in (0, M), so
// that the table index of the next draw lies inside the table.
bool IsValidStream(const Random& g) {
  const auto inside = [](int64_t v) { return v > 0 && v < RNG_M; };
  bool ok = inside(g.idum) && inside(g.iy);
  for (int64_t v : g.iv) ok = ok && inside(v);
  return ok;
}

bool ParseStream(Reader& r, const char* name, Random* g) {
  std::vector<std::string> tokens;
  // The two single values idum and iy come before the table, which is why the table starts at
  // token 3.
  if (!TokensOf(r, name, 2 + RNG_TABLE_SIZE, &tokens)) return false;
  bool ok = ParseField(tokens[1], &g->idum) && ParseField(tokens[2], &g->iy);
  for (int k = 0; k < RNG_TABLE_SIZE; ++k) ok = ok && ParseField(tokens[3 + k], &g->iv[k]);
  if (!ok || !IsValidStream(*g)) return r.Fail(std::string("'") + name + "' is not a ran1 state");
  return true;
}

// A link's collision counts are differences of counters, written as the
// line's ratios take them: signed.
bool ParseSignedField(const std::string& t, int64_t* v) {
  // A lone "-" falls through to ParseField, which refuses it.
  if (t.size() > 1 && t[0] == '-') {
    uint64_t w = 0;
    // The magnitude is limited to INT64_MAX, so the negation below cannot overflow; the lowest
    // int64_t value is therefore refused.
    if (!ParseUnsigned(t.substr(1), &w) || w > uint64_t{INT64_MAX}) return false;
    *v = -static_cast<int64_t>(w);
    return true;
  }
  return ParseField(t, v);
}
template <typename T>
bool ParseLinkField(const std::string& t, T* v) {
  // The counter's type alone decides: int64_t members of a link may be negative, the other
  // whole-number members may not.
  if constexpr (std::is_same_v<T, int64_t>) {
    return ParseSignedField(t, v);
  } else {
    return ParseField(t, v);
  }
}

bool ParseFlowsAndLinks(Reader& r, size_t flow_count, int32_t node_count, PointResult* p) {
  std::vector<std::string> tokens;
  if (!TokensOf(r, "flows", 1, &tokens)) return false;
  // The count is known from the settings, so it is compared as text and the vector is sized from
  // the topology, not from the file.
  if (tokens[1] != std::to_string(flow_count)) return r.Fail("'flows' is not the topology's");
  p->flows.assign(flow_count, FlowCounters{});
  for (size_t k = 0; k < flow_count; ++k) {
    if (!TokensOf(r, "flow", FlowCounterCount() + 1, &tokens)) return false;
    if (tokens[1] != std::to_string(k)) return r.Fail("the flow lines are out of order");
    size_t at = 2;
    bool ok = true;
    // Here the parse comes before `&& ok`, unlike in ParseIdentity: `at` has to advance for each
    // counter, and the tokens are already in memory, so going on after a failure costs nothing.
    VisitFlowCounterValues(p->flows[k],
                           [&](const char*, auto& v) { ok = ParseField(tokens[at++], &v) && ok; });
    if (!ok) return r.Fail("a flow counter is not a number of its range");
  }
  uint64_t links = 0;
  if (!TokensOf(r, "links", 1, &tokens)) return false;
  // One link for each ordered pair of different nodes at most, so three nodes allow 6. The limit
  // is tested before the count from the file sizes the vector.
  const uint64_t most = static_cast<uint64_t>(node_count) * static_cast<uint64_t>(node_count - 1);
  if (!ParseUnsigned(tokens[1], &links) || links > most) {
    return r.Fail("'links' is not a count of the topology's links");
  }
  p->links.assign(links, LinkCounters{});
  for (LinkCounters& l : p->links) {
    if (!TokensOf(r, "link", LinkCounterCount() + 2, &tokens)) return false;
    // ParseField refuses negative numbers, so only the upper bound needs a test. Both ends can
    // then be used as node indices.
    bool ok = ParseField(tokens[1], &l.src) && ParseField(tokens[2], &l.dst) &&
              l.src < node_count && l.dst < node_count && l.src != l.dst;
    size_t at = 3;
    VisitLinkCounterValues(
        l, [&](const char*, auto& v) { ok = ParseLinkField(tokens[at++], &v) && ok; });
    if (!ok) return r.Fail("a link line is not two nodes and counters of their range");
  }
  return true;
}

bool ParseResult(Reader& r, bool ran1, const SweepSettings& sweep, PointResult* p,
                 std::optional<StreamChain>* chain) {
  // The sweep must be completely parsed by now, and the caller must have sized p->nodes from it:
  // the lines expected below depend on both.
  const bool topology = sweep.IsTopology();
  const size_t flow_count = static_cast<size_t>(sweep.FlowCount());
  const int32_t node_count = sweep.NodeCount();
  std::vector<std::string> tokens;
  if (!TokensOf(r, "point", 3, &tokens)) return false;
  if (!ParseField(tokens[1], &p->key.payload) || !ParseField(tokens[2], &p->key.trial) ||
      !ParseField(tokens[3], &p->key.load_kbps)) {
    return r.Fail("'point' is not three numbers");
  }
  if (ran1) {
    chain->emplace();
    if (!ParseStream(r, "stream_before", &(*chain)->before) ||
        !ParseStream(r, "stream_after", &(*chain)->after)) {
      return false;
    }
  }
  if (!ParseSetting(r, "window_ticks", &p->window_ticks)) return false;
  // The line must be present although its value is informative only, so the output of
  // ComparableResultText cannot be read back through here.
  if (!ParseSetting(r, "wall_seconds", &p->wall_seconds)) return false;

  if (!TokensOf(r, "values", kResultValueCount + 1, &tokens)) return false;
  if (tokens[1] != std::to_string(kResultValueCount)) return r.Fail("the record has another size");
  double values[kResultValueCount];
  for (size_t k = 0; k < kResultValueCount; ++k) {
    if (!ParseField(tokens[k + 2], &values[k])) return r.Fail("a record value is not a number");
  }
  // Copied only after every value has parsed, the reverse of the copy in FormatResult.
  std::memcpy(&p->values, values, sizeof values);

  size_t fields = 0;
  // Counts the fields by running the visitor once over the first node, so p->nodes must not be
  // empty. A counter added to the list changes the expected length of the line by itself.
  VisitCounterValues(p->nodes[0], [&](const char*, auto&) { ++fields; });
  for (int32_t i = 0; i < static_cast<int32_t>(p->nodes.size()); ++i) {
    if (!TokensOf(r, "node", fields + 1, &tokens)) return false;
    if (tokens[1] != std::to_string(i)) return r.Fail("the node lines are out of order");
    size_t k = 2;
    const char* wrong = nullptr;
    VisitCounterValues(p->nodes[i], [&](const char* name, auto& v) {
      // k advances on a bad value too, so later counters still meet their own tokens; the first
      // bad name is the one reported.
      if (!ParseField(tokens[k++], &v) && wrong == nullptr) wrong = name;
    });
    if (wrong != nullptr) {
      return r.Fail(std::string("node counter '") + wrong + "' is not a number of its range");
    }
  }
  if (topology && !ParseFlowsAndLinks(r, flow_count, node_count, p)) return false;
  const std::pair<const char*, std::string*> blocks[] = {
      {"trans_con", &p->trans_con_block},
      {"node_stat", &p->node_stat_block},
      {"collision", &p->collision_block},
  };
  for (const auto& [name, text] : blocks) {
    if (!TokensOf(r, "block", 2, &tokens)) return false;
    uint64_t size = 0;
    if (tokens[1] != name || !ParseUnsigned(tokens[2], &size)) {
      return r.Fail(std::string("expected the block '") + name + "'");
    }
    // Only Bytes can read the text, because its length and not a newline ends it.
    if (!r.Bytes(size, text)) return false;
  }
  return true;
}

}  // namespace

// For the same settings this is exactly how the output of FormatPointFile begins. It stops before
// the extent, so sweeps that differ only in trials or loads share it.
std::string PointFileHead(const PointFileSettings& settings) {
  std::string out;
  Print(&out, "%s %d\n", kMagic, POINT_FILE_VERSION);
  return out + FormatIdentity(settings);
}

std::string FormatPointIdentity(const PointFileSettings& settings) {
  return FormatIdentity(settings);
}

// The same text that ParsePointFile returns as settings_text for a file written with these
// settings, so the two can be compared directly.
std::string FormatPointSettings(const PointFileSettings& settings) {
  return FormatIdentity(settings) + FormatExtent(settings.sweep);
}

std::optional<std::pair<std::string, std::string>> FirstDifferentLines(const std::string& a,
                                                                       const std::string& b) {
  size_t start = 0;
  for (;;) {
    const size_t ea = a.find('\n', start);
    const size_t eb = b.find('\n', start);
    // One offset serves both texts, since the lines before it were equal and so equally long. For
    // "x 1\ny 2\n" and "x 1\ny 3\n" the second round starts at 4 in both and returns "y 2" and "y
    // 3". A text that has ended gives an empty line.
    std::string la = a.substr(start, ea == std::string::npos ? ea : ea - start);
    std::string lb = b.substr(start, eb == std::string::npos ? eb : eb - start);
    if (la != lb) return std::make_pair(std::move(la), std::move(lb));
    // The lines are equal here, so the ends differ only if one text lacks its last newline. That
    // gives no pair of lines to show, and the result is empty as it is for equal texts.
    if (ea == std::string::npos || eb == std::string::npos || ea != eb) return std::nullopt;
    start = ea + 1;
  }
}

std::string FirstDifferentLine(const std::string& a, const std::string& b) {
  const auto lines = FirstDifferentLines(a, b);
  // Reached when no differing line can be shown; the caller is expected to know already that the
  // texts differ.
  if (!lines) return "other settings";
  return "'" + lines->first + "' against '" + lines->second + "'";
}

// Leaves out the wall time, so two runs of one point can be compared as text. The stream lines are
// included when a chain is given.
std::string ComparableResultText(const PointResult& point, const StreamChain* chain) {
  // Only a topology's points keep flows and links; a line's read back have none.
  return FormatResult(point, chain, false, !point.flows.empty() || !point.links.empty());
}

std::string FormatPointFile(const PointFileSettings& settings, const PointResult& point,
                            const StreamChain* chain) {
  std::string out;
  Print(&out, "%s %d\n", kMagic, POINT_FILE_VERSION);
  out += FormatIdentity(settings);
  out += FormatExtent(settings.sweep);
  out += FormatResult(point, chain, true, settings.sweep.IsTopology());
  // The checksum is computed before Print appends anything, so it covers exactly the bytes in
  // front of its own line.
  Print(&out, "crc32 %08" PRIx32 "\n", Checksum(out.data(), out.size()));
  return out;
}

// On failure *parsed may be partly filled and must not be used; *error then says why.
bool ParsePointFile(const std::string& bytes, ParsedPointFile* parsed, std::string* error) {
  // The checksum line closes the file; everything before it is checked first,
  // so a cut or altered file is refused before any of it is believed.
  const size_t last = bytes.rfind("crc32 ");
  // The last match counts, because a block may contain the same word. It must also start a line,
  // and the file must end in a newline.
  if (bytes.empty() || bytes.back() != '\n' || last == std::string::npos ||
      (last > 0 && bytes[last - 1] != '\n')) {
    *error = "damaged point file: no checksum at its end (cut short?)";
    return false;
  }
  // 6 is the length of "crc32 " and 7 adds the final newline, so "crc32 0123abcd\n" gives the
  // eight digits. Anything after the checksum line would end up in this text and fail the
  // comparison.
  const std::string stated = bytes.substr(last + 6, bytes.size() - last - 7);
  char computed[9];
  std::snprintf(computed, sizeof computed, "%08" PRIx32, Checksum(bytes.data(), last));
  if (stated != computed) {
    *error = "damaged point file: the checksum does not match its contents";
    return false;
  }
  Reader r(bytes, last);
  std::string magic;
  // Only the beginning is compared here, so that a point file of another format gets the more
  // precise messages below.
  if (!r.Line(&magic) || magic.rfind(kMagic, 0) != 0) {
    *error = "not a point file";
    return false;
  }
  if (magic == std::string(kMagic) + " " + std::to_string(POINT_FILE_VERSION_BEFORE_DELAY_MENDS)) {
    *error = "point file of format " + std::to_string(POINT_FILE_VERSION_BEFORE_DELAY_MENDS) +
             ", made before the per-link delays were mended (this program reads format " +
             std::to_string(POINT_FILE_VERSION) + "): its delays are not this program's";
    return false;
  }
  if (magic != std::string(kMagic) + " " + std::to_string(POINT_FILE_VERSION)) {
    *error = "point file of another format ('" + magic + "'; this program reads format " +
             std::to_string(POINT_FILE_VERSION) +
             "): merge it with the program that wrote it, or run its points again";
    return false;
  }
  // The reader's positions mark the sections, so the texts returned for comparing are the file's
  // own bytes and not a new formatting of the parsed values.
  const size_t identity_start = r.position();
  if (!ParseIdentity(r, &parsed->settings)) {
    *error = "damaged point file: " + r.error();
    return false;
  }
  const size_t extent_start = r.position();
  if (!ParseExtent(r, &parsed->settings.sweep)) {
    *error = "damaged point file: " + r.error();
    return false;
  }
  const size_t result_start = r.position();
  parsed->identity_text = bytes.substr(identity_start, extent_start - identity_start);
  parsed->settings_text = bytes.substr(identity_start, result_start - identity_start);
  // ParseResult sets the chain only for ran1, so one left from an earlier file has to go.
  parsed->chain.reset();
  // One node line per node of the line; the count is checked before it sizes
  // anything, since the file may come from elsewhere.
  const int32_t pairs = parsed->settings.sweep.pairs;
  if (pairs < MIN_PAIRS || pairs > MAX_PAIRS) {
    *error = "damaged point file: 'pairs' is out of range";
    return false;
  }
  // For a line ParseResult does not touch these two, and ComparableResultText takes any content in
  // them as the sign of a topology.
  parsed->point.flows.clear();
  parsed->point.links.clear();
  parsed->point.nodes.assign(static_cast<size_t>(parsed->settings.sweep.NodeCount()),
                             NodeCounters{});
  if (!ParseResult(r, parsed->settings.rng == "ran1", parsed->settings.sweep, &parsed->point,
                   &parsed->chain)) {
    *error = "damaged point file: " + r.error();
    return false;
  }
  // Each section reads only the lines it expects, so extra lines with a matching checksum would
  // otherwise go unnoticed.
  if (r.position() != last) {
    *error = "damaged point file: unexpected lines before the checksum";
    return false;
  }
  return true;
}

std::string PointFileName(const PointKey& key) {
  char name[64];
  // The trial counts from 1 in the name and the load is in thousands: payload 512, trial 0 and
  // load 6000 give "512/t001_l0006.point". The zeros make names sort by number up to trial 999 and
  // load 9999.
  std::snprintf(name, sizeof name, "%d/t%03d_l%04d.point", key.payload, key.trial + 1,
                key.load_kbps / 1000);
  return name;
}

}  // namespace quorlen
