// A point file reads back as exactly the point that was written, and a file
// that was cut, altered or crafted is refused with the reason.
#include "output/points/point_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace quorlen {
namespace {

// A point of the line of SampleSettings: 7 pairs, 14 nodes.
PointResult SamplePoint() {
  // The tests that edit a file search for these values as they are printed, for example
  // "window_ticks 123450", "wall_seconds 0x1.4p+0" for 1.25, and the node 7 line that starts with
  // the largest counter and has 5 in fifth place. Changing a value here means changing those
  // patterns too.
  PointResult p;
  p.nodes.resize(14);
  p.key = {500, 3, 17000};
  p.window_ticks = 123450;
  p.wall_seconds = 1.25;
  p.values.flow_off_thr[2][1] = 0.1;                                   // not exact in binary
  p.values.flow_delay[4] = -std::numeric_limits<double>::quiet_NaN();  // 0 / 0 prints -nan
  p.values.link_col[9][8][kHiddenAck] = std::numeric_limits<double>::infinity();
  // This is 2^64 - 1, the largest value of the counter's type; a reader that went through a signed
  // or floating type would not give it back.
  p.nodes[7].gene_count = 18446744073709551615ull;
  p.nodes[7].retx_count = 5;
  p.nodes[7].ave_buffer = 1.0 / 3.0;
  p.nodes[0].rx_count_from.Towards(0, 1) = 42;
  // The three blocks cover text that ends in a newline, empty text, and text with newlines inside
  // but none at the end, so the reader has to go by the stated size and not by line ends.
  p.trans_con_block = "2-4\t2-8\n";
  p.node_stat_block = "";
  p.collision_block = "block\nwith lines\nand no end";
  return p;
}

// The generator is philox, whose files are written without a stream chain; tests that need one
// switch rng to ran1 and pass SampleChain. The refusal cases look for lines such as "pairs 7" and
// "flows both", which come from these values.
PointFileSettings SampleSettings() {
  PointFileSettings s;
  s.program = "quorlen 1.0.0";
  s.seed = 77;
  s.rng = "philox";
  s.sweep.payloads = {64, 500, 2304};
  s.sweep.rts_threshold = 0;
  s.sweep.pairs = 7;
  s.sweep.flows = FlowPattern::BOTH;
  s.sweep.interference_range = 55;
  s.sweep.data_rate = 12;
  return s;
}

// Two states of one generator, 100 draws apart, so that a reader that swapped or repeated them
// would be noticed.
StreamChain SampleChain() {
  StreamChain c;
  RandInitUniform(c.before, 5);
  c.after = c.before;
  for (int k = 0; k < 100; ++k) RandUniform(c.after, 0.0, 1.0);
  return c;
}

// The file with its checksum line made again, as a careful forger would.
std::string Resealed(std::string text) {
  // The last occurrence is taken because a block's free text could hold the same word. The text
  // must have a checksum line: without one, erase gets npos and throws std::out_of_range.
  text.erase(text.rfind("crc32 "));
  // The checksum covers every byte before its own line, NUL bytes included, since the size is
  // passed explicitly.
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), text.size());
  char line[32];
  // The value has eight hex digits with leading zeros, so 0x1a2b is written as 00001a2b.
  std::snprintf(line, sizeof line, "crc32 %08" PRIx32 "\n", static_cast<uint32_t>(crc));
  return text + line;
}

// Changes the first occurrence only, so the pattern must be long enough to hit the intended line.
// If it is absent the test fails here, which keeps a case from running on an unedited file after
// the format has changed.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(PointFileTest, RoundTripIsBitExact) {
  const PointResult p = SamplePoint();
  ParsedPointFile back;
  std::string error;
  ASSERT_TRUE(ParsePointFile(FormatPointFile(SampleSettings(), p, nullptr), &back, &error))
      << error;
  EXPECT_EQ(back.point.key, p.key);
  EXPECT_EQ(back.point.window_ticks, p.window_ticks);
  EXPECT_EQ(back.point.wall_seconds, p.wall_seconds);
  // Compared as bytes because the values hold a NaN, which is unequal to itself under ==. This
  // also checks the sign of the NaN and the last bit of 0.1.
  EXPECT_EQ(std::memcmp(&back.point.values, &p.values, sizeof p.values), 0);
  ASSERT_EQ(back.point.nodes.size(), p.nodes.size());
  EXPECT_EQ(
      std::memcmp(back.point.nodes.data(), p.nodes.data(), p.nodes.size() * sizeof(NodeCounters)),
      0);
  EXPECT_EQ(back.point.trans_con_block, p.trans_con_block);
  EXPECT_EQ(back.point.node_stat_block, p.node_stat_block);
  EXPECT_EQ(back.point.collision_block, p.collision_block);
  const PointFileSettings s = SampleSettings();
  EXPECT_EQ(back.settings.sweep.payloads, s.sweep.payloads);
  EXPECT_EQ(back.settings.sweep.rts_threshold, 0);
  EXPECT_EQ(back.settings.sweep.pairs, 7);
  EXPECT_EQ(back.settings.sweep.flows, FlowPattern::BOTH);
  EXPECT_EQ(back.settings.sweep.interference_range, 55);
  EXPECT_EQ(back.settings.sweep.data_rate, 12);
  EXPECT_EQ(back.settings.seed, 77);
  // A philox file has no stream lines, which must read back as no chain and not as an empty one.
  EXPECT_FALSE(back.chain.has_value());
  EXPECT_EQ(back.identity_text, FormatPointIdentity(s));
  EXPECT_EQ(back.settings_text, FormatPointSettings(s));
}

TEST(PointFileTest, Ran1FileKeepsTheStreamAroundThePoint) {
  PointFileSettings s = SampleSettings();
  s.rng = "ran1";
  const StreamChain chain = SampleChain();
  ParsedPointFile back;
  std::string error;
  ASSERT_TRUE(ParsePointFile(FormatPointFile(s, SamplePoint(), &chain), &back, &error)) << error;
  ASSERT_TRUE(back.chain.has_value());
  EXPECT_TRUE(back.chain->before == chain.before);
  EXPECT_TRUE(back.chain->after == chain.after);
  // Guards the two checks above: if both states were equal, a mix-up of before and after would
  // pass unseen.
  EXPECT_FALSE(back.chain->before == back.chain->after);
}

// The extent says which points a sweep has; every other setting is part of
// what a point is, and changes its identity.
TEST(PointFileTest, IdentityLeavesOutTheSweepsExtent) {
  const PointFileSettings base = SampleSettings();
  PointFileSettings longer = base;
  longer.sweep.trials = 20;
  longer.sweep.max_load = 50;
  longer.sweep.payloads = {500};
  EXPECT_EQ(FormatPointIdentity(base), FormatPointIdentity(longer));
  // The settings text does include the extent, so sweeps of different length are still told apart
  // there.
  EXPECT_NE(FormatPointSettings(base), FormatPointSettings(longer));
  // A load list is part of the extent, read back as written; the plain sweep
  // has no line for it.
  PointFileSettings listed = base;
  listed.sweep.loads = {5, 15, base.sweep.max_load};
  EXPECT_EQ(FormatPointIdentity(base), FormatPointIdentity(listed));
  // The leading newline ties the search to the start of a line.
  EXPECT_EQ(FormatPointSettings(base).find("\nloads "), std::string::npos);
  ParsedPointFile back;
  std::string error;
  ASSERT_TRUE(ParsePointFile(FormatPointFile(listed, SamplePoint(), nullptr), &back, &error))
      << error;
  EXPECT_EQ(back.settings.sweep.loads, listed.sweep.loads);
  EXPECT_EQ(back.settings_text, FormatPointSettings(listed));
  // Each entry changes one setting to a value different from the base, so a setting left out of
  // the identity shows up by its index. A new setting that affects a point's result needs an entry
  // here.
  const std::function<void(PointFileSettings&)> changes[] = {
      [](PointFileSettings& s) { s.seed = 78; },
      [](PointFileSettings& s) { s.rng = "ran1"; },
      [](PointFileSettings& s) { s.program = "quorlen 1.0.1"; },
      [](PointFileSettings& s) { s.sweep.ticks += 10; },
      [](PointFileSettings& s) { s.sweep.warmup += 10; },
      [](PointFileSettings& s) { s.sweep.rts_threshold = 1; },
      [](PointFileSettings& s) { s.sweep.pairs = 8; },
      [](PointFileSettings& s) { s.sweep.pair_distance = 31; },
      [](PointFileSettings& s) { s.sweep.partner_distance = 2; },
      [](PointFileSettings& s) { s.sweep.range = 41; },
      [](PointFileSettings& s) { s.sweep.interference_range = 56; },
      [](PointFileSettings& s) { s.sweep.flows = FlowPattern::PAIRS; },
      [](PointFileSettings& s) { s.sweep.cw_min = 31; },
      [](PointFileSettings& s) { s.sweep.cw_max = 511; },
      [](PointFileSettings& s) { s.sweep.retry_limit = 6; },
      [](PointFileSettings& s) { s.sweep.data_rate = 54; },
  };
  for (size_t k = 0; k < std::size(changes); ++k) {
    // A fresh copy for each change, as changes that piled up would hide one that has no effect.
    PointFileSettings other = base;
    changes[k](other);
    EXPECT_NE(FormatPointIdentity(base), FormatPointIdentity(other)) << "change " << k;
  }
}

// Two runs of one point differ only in their wall time: that is no conflict.
TEST(PointFileTest, ComparableTextIgnoresTheWallTime) {
  PointResult a = SamplePoint();
  PointResult b = SamplePoint();
  b.wall_seconds = 99.0;
  EXPECT_EQ(ComparableResultText(a, nullptr), ComparableResultText(b, nullptr));
  b.nodes[3].tx_count = 1;
  // A single counter makes the difference, so the texts above are not equal merely because they
  // leave out the results.
  EXPECT_NE(ComparableResultText(a, nullptr), ComparableResultText(b, nullptr));
  const StreamChain chain = SampleChain();
  // The stream states are part of the comparison: equal results with and without a chain do not
  // count as the same.
  EXPECT_NE(ComparableResultText(a, nullptr), ComparableResultText(a, &chain));
}

TEST(PointFileTest, RefusesCutAlteredAndCraftedFiles) {
  const std::string good = FormatPointFile(SampleSettings(), SamplePoint(), nullptr);
  PointFileSettings ran1 = SampleSettings();
  ran1.rng = "ran1";
  const StreamChain chain = SampleChain();
  const std::string good_ran1 = FormatPointFile(ran1, SamplePoint(), &chain);
  // The spaces on both sides make the pattern match a whole table entry and not some digits inside
  // a longer number.
  const std::string iv0 = " " + std::to_string(chain.before.iv[0]) + " ";
  // The header line gives the block's size in bytes, here "block collision 27": 5 + 10 + 10
  // characters and two newlines.
  const std::string collision =
      "block collision " + std::to_string(SamplePoint().collision_block.size()) + "\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  // The first four cases are not resealed and must fail at the checksum itself. The later ones get
  // a matching checksum, so that the reader goes on to the altered line and has to refuse it for
  // its content. A case that lacks Resealed by mistake would report the checksum and not its own
  // problem.
  const Case cases[] = {
      {"empty", "", "no checksum"},
      {"cut in half", good.substr(0, good.size() / 2), "no checksum"},
      {"last newline cut", good.substr(0, good.size() - 1), "no checksum"},
      {"one byte changed", std::string(good).replace(100, 1, "#"), "checksum does not match"},
      // n + 1 wraps to 0 for the largest size: the rest of the file, checksum
      // line included, must not be taken for the block.
      {"block size 2^64 - 1",
       Resealed(Replaced(good, collision, "block collision 18446744073709551615\n")), "cut short"},
      {"block size 2^64",
       Resealed(Replaced(good, collision, "block collision 18446744073709551616\n")),
       "expected the block"},
      {"NUL inside a number",
       Resealed(
           Replaced(good, "window_ticks 123450", std::string("window_ticks 12") + '\0' + "450")),
       "'window_ticks'"},
      {"NUL inside a double",
       Resealed(Replaced(good, "wall_seconds 0x1.4p+0",
                         std::string("wall_seconds 0x1") + '\0' + ".4p+0")),
       "'wall_seconds'"},
      {"negative counter",
       Resealed(Replaced(good, "node 7 18446744073709551615 0 0 0 5",
                         "node 7 18446744073709551615 0 0 0 -5")),
       "node counter"},
      {"counter with a sign",
       Resealed(Replaced(good, "node 7 18446744073709551615 0 0 0 5",
                         "node 7 18446744073709551615 0 0 0 +5")),
       "node counter"},
      {"counter above its type",
       Resealed(Replaced(good, "node 7 18446744073709551615", "node 7 18446744073709551616")),
       "node counter"},
      {"negative setting", Resealed(Replaced(good, "pairs 7\n", "pairs -7\n")), "'pairs'"},
      {"unknown flow pattern", Resealed(Replaced(good, "flows both\n", "flows one\n")), "'flows'"},
      {"unknown generator", Resealed(Replaced(good, "rng philox\n", "rng mt\n")), "'rng'"},
      {"ran1 without its stream", Resealed(Replaced(good, "rng philox\n", "rng ran1\n")),
       "stream_before"},
      {"table entry outside the generator's states",
       Resealed(Replaced(good_ran1, iv0, " 2147483647 ")), "not a ran1 state"},
      {"format 1", Resealed(Replaced(good, "quorlen point file 4\n", "quorlen point file 1\n")),
       "another format"},
      {"format 2, made before the delay mends",
       Resealed(Replaced(good, "quorlen point file 4\n", "quorlen point file 2\n")),
       "made before the per-link delays were mended (this program reads format 4): its delays "
       "are not this program's"},
      {"format 3, without the collisions per frame",
       Resealed(Replaced(good, "quorlen point file 4\n", "quorlen point file 3\n")),
       "another format"},
      {"not a point file", Resealed(Replaced(good, "quorlen point file 4\n", "hello\n")),
       "not a point file"},
      {"a line after the last block",
       Resealed(Replaced(good, "\ncrc32 ", "\nwindow_ticks 1\ncrc32 ")), "unexpected lines"},
      {"an empty line after the last block", Resealed(Replaced(good, "\ncrc32 ", "\n\ncrc32 ")),
       "unexpected lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedPointFile parsed;
    std::string error;
    EXPECT_FALSE(ParsePointFile(c.bytes, &parsed, &error));
    // Only a part of the message is compared, enough to show that the file was refused for the
    // intended reason and not for some other one.
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

// The checksum line of an edited file made right again, so that what the
// reader refuses is the edit itself.
// The line of `file` that starts with `start`, and where it begins.
size_t LineStart(const std::string& file, const std::string& start) {
  // With the newline in front, "ticks " finds its own line and not the end of "window_ticks ". The
  // first line of the file has no newline before it and can't be found this way.
  const size_t at = file.find("\n" + start);
  EXPECT_NE(at, std::string::npos) << "no line '" << start << "'";
  // Adding 1 steps over the newline to the line's first character. A missing line has already
  // failed the test, and 0 merely keeps the callers' indexes in range.
  return at == std::string::npos ? 0 : at + 1;
}

// Turns "window_ticks 123450" into "window_ticks +123450". The field may be two words: "block
// trans_con" puts the sign before the block's size, giving "block trans_con +8".
std::string WithPlusBefore(const std::string& file, const std::string& field) {
  std::string edited = file;
  const size_t at = LineStart(file, field + " ");
  return edited.insert(at + field.size() + 1, "+");
}

// Rebuilds the file from five pieces: the text before line a, line b, what lies between, line a,
// and the rest. Line a must come before line b, or the unsigned length of the middle piece would
// wrap; for nodes 0 and 1 that piece is empty.
std::string WithNodeLinesSwapped(const std::string& file, int a, int b) {
  const auto line = [&](int i) {
    const size_t at = LineStart(file, "node " + std::to_string(i) + " ");
    // The length includes the line's own newline, so swapped lines stay complete even when their
    // sizes differ.
    return std::make_pair(at, file.find('\n', at) + 1 - at);
  };
  const auto [first, first_size] = line(a);
  const auto [second, second_size] = line(b);
  EXPECT_LT(first, second);
  return file.substr(0, first) + file.substr(second, second_size) +
         file.substr(first + first_size, second - first - first_size) +
         file.substr(first, first_size) + file.substr(second + second_size);
}

// A writer never puts a sign before a number nor the node lines out of
// order; a file that has either was altered, and is refused even with a
// checksum that matches.
TEST(PointFileTest, RefusesSignedNumbersAndNodeLinesOutOfOrder) {
  const std::string good = FormatPointFile(SampleSettings(), SamplePoint(), nullptr);
  ParsedPointFile parsed;
  std::string error;
  // The untouched file must still be accepted after resealing; otherwise the refusals below could
  // come from the checksum helper and not from the edits.
  ASSERT_TRUE(ParsePointFile(Resealed(good), &parsed, &error)) << error;

  struct Case {
    std::string bytes;
    const char* problem;
  };
  // The helpers leave the old checksum in place, and the loop reseals each file just before
  // parsing.
  const Case cases[] = {
      {WithPlusBefore(good, "window_ticks"), "window_ticks"},
      {WithPlusBefore(good, "ticks"), "ticks"},
      {WithPlusBefore(good, "block trans_con"), "trans_con"},
      {WithNodeLinesSwapped(good, 0, 1), "order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::string why;
    EXPECT_FALSE(ParsePointFile(Resealed(c.bytes), &parsed, &why));
    EXPECT_NE(why.find(c.problem), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

// A chain of three with a flow each way: its nodes and flows belong to the
// identity, and its point keeps the flows' and links' counters.
PointFileSettings TopologySettings() {
  // Everything but the topology is taken from SampleSettings. The coordinates include a negative
  // one and fractions that are not exact in binary, which come back equal only if they are written
  // with full precision.
  PointFileSettings s = SampleSettings();
  s.sweep.topology = TopologyDescription{"chain3", {{0, 0}, {30.1, 0}, {-60, 1e-3}}, {{0, 2}, {2, 0}}};
  return s;
}

PointResult TopologyPoint() {
  PointResult p;
  // One entry for each of the three nodes, and further down one for each of the two flows of
  // TopologySettings.
  p.nodes.resize(3);
  p.key = {500, 0, 3000};
  p.window_ticks = 90;
  p.nodes[1].rx_count = 12;
  p.flows = {{10, 8, 4321, 1, 1}, {7, 7, 99, 0, 0}};
  LinkCounters l;
  l.src = 1;
  l.dst = 2;
  l.tx_count = 20;
  l.retx_count = 3;
  l.rx_count = 17;
  l.q_time = 18446744073709551615ull;
  l.collisions[0] = 4;
  // Collision counts in a link are signed, so -1 has to survive the round trip, unlike a node
  // counter, where a minus sign is refused.
  l.collisions[6] = -1;
  // The link 1->2 is stored before 0->1 on purpose of the comparison: links must come back in the
  // order given, not sorted by their ends. The second one reuses all the counters and changes only
  // the ends.
  p.links = {l};
  l.src = 0;
  l.dst = 1;
  p.links.push_back(l);
  return p;
}

TEST(PointFileTest, TopologyRoundTripAndItsRefusals) {
  const std::string good = FormatPointFile(TopologySettings(), TopologyPoint(), nullptr);
  ParsedPointFile back;
  std::string error;
  ASSERT_TRUE(ParsePointFile(good, &back, &error)) << error;
  ASSERT_TRUE(back.settings.sweep.IsTopology());
  // Compares the name, the coordinates and the flows in one go, without any tolerance.
  EXPECT_EQ(*back.settings.sweep.topology, *TopologySettings().sweep.topology);
  EXPECT_EQ(back.point.nodes.size(), 3u);
  EXPECT_EQ(back.point.nodes[1].rx_count, 12u);
  EXPECT_EQ(back.point.flows, TopologyPoint().flows);
  EXPECT_EQ(back.point.links, TopologyPoint().links);
  EXPECT_EQ(back.identity_text, FormatPointIdentity(TopologySettings()));
  // Another placement is another identity, as another setting is.
  PointFileSettings moved = TopologySettings();
  // A shift of about 1e-12 is a few hundred steps between neighbouring doubles near 30, and would
  // vanish in a text with six decimals. The identity must still tell the two placements apart.
  moved.sweep.topology->nodes[1].x = 30.100000000000001 + 1e-12;
  EXPECT_NE(FormatPointIdentity(moved), back.identity_text);
  // A line's file has no topology lines, and no flow or link lines.
  EXPECT_EQ(FormatPointFile(SampleSettings(), SamplePoint(), nullptr).find("topology"),
            std::string::npos);

  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  // Every edit is resealed, so the refusal comes from the topology checks. The nodes are 0 to 2,
  // which makes 3 an invalid end for a flow or a link. In the count cases the stated number is one
  // more than the entries that follow, and renaming flow 1 to flow 0 leaves two lines with the
  // same index.
  const Case cases[] = {
      {"flow to a node that is not there",
       Resealed(Replaced(good, "topology_flows 2 0 2 2 0", "topology_flows 2 0 3 2 0")),
       "not a possible one"},
      {"more nodes said than given",
       Resealed(Replaced(good, "topology_nodes 3 ", "topology_nodes 4 ")), "'topology_nodes'"},
      {"a name the result directories cannot take",
       Resealed(Replaced(good, "topology chain3\n", "topology design\n")), "'topology'"},
      {"flow lines out of order", Resealed(Replaced(good, "flow 1 ", "flow 0 ")), "out of order"},
      {"a link beyond the nodes", Resealed(Replaced(good, "link 0 1 ", "link 0 3 ")), "link line"},
      {"links said and missing", Resealed(Replaced(good, "links 2\n", "links 3\n")), "'link'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedPointFile parsed;
    std::string why;
    EXPECT_FALSE(ParsePointFile(c.bytes, &parsed, &why));
    EXPECT_NE(why.find(c.problem), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace quorlen
