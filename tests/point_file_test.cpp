// A point file reads back as exactly the point that was written.
#include "output/point_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace quorlen {
namespace {

// Writes a hand-made point with FormatPointFile and checks what ParsePointFile makes of the text,
// first unaltered and then cut or edited. SamplePoint and SampleSettings supply the fixed input,
// so two calls give equal starting values. The refusal tests expect false together with an error
// that names the problem. Edits aimed at a check behind the checksum go through Resealed first,
// since a stale checksum would be reported instead.
PointResult SamplePoint() {
  PointResult p;
  p.key = {500, 3, 17000};
  p.window_ticks = 123450;
  p.wall_seconds = 1.25;
  p.values.flow_off_thr[2][1] = 0.1;                                   // not exact in binary
  p.values.flow_delay[4] = -std::numeric_limits<double>::quiet_NaN();  // 0 / 0 prints -nan
  p.values.link_col[9][8][6] = std::numeric_limits<double>::infinity();
  // The largest unsigned 64-bit value: a reader that went through a double or a signed 64-bit
  // integer would not return it unchanged.
  p.nodes[7].gene_count = 18446744073709551615ull;
  p.nodes[7].retx_count = -5;
  p.nodes[7].ave_buffer = 1.0 / 3.0;
  p.nodes[0].rx_count_from.Towards(0, 1) = 42;
  // The three blocks end in a newline, hold nothing, and hold inner newlines but none at the end,
  // so the end of a block cannot be inferred from its line breaks.
  p.trans_con_block = "2-4\t2-8\n";
  p.node_stat_block = "";
  p.collision_block = "block\nwith lines\nand no end";
  return p;
}

PointFileSettings SampleSettings() {
  PointFileSettings s;
  s.program = "quorlen 1.0.0";
  s.seed = 77;
  s.rng = "philox";
  s.sweep.payloads = {64, 500, 2304};
  s.sweep.rts_threshold = 0;
  return s;
}

TEST(PointFileTest, RoundTripIsBitExact) {
  const PointResult p = SamplePoint();
  ParsedPointFile back;
  std::string error;
  ASSERT_TRUE(ParsePointFile(FormatPointFile(SampleSettings(), p), &back, &error)) << error;
  EXPECT_EQ(back.point.key, p.key);
  EXPECT_EQ(back.point.window_ticks, p.window_ticks);
  EXPECT_EQ(back.point.wall_seconds, p.wall_seconds);
  // Bytes are compared because a NaN is unequal even to itself: == would fail at flow_delay[4]
  // after a perfect round trip. It also tells -nan from nan.
  EXPECT_EQ(std::memcmp(&back.point.values, &p.values, sizeof p.values), 0);
  // This has to stop the test on a mismatch, because the memcmp below reads p.nodes.size() records
  // from both vectors.
  ASSERT_EQ(back.point.nodes.size(), p.nodes.size());
  EXPECT_EQ(
      std::memcmp(back.point.nodes.data(), p.nodes.data(), p.nodes.size() * sizeof(NodeCounters)),
      0);
  EXPECT_EQ(back.point.trans_con_block, p.trans_con_block);
  EXPECT_EQ(back.point.node_stat_block, p.node_stat_block);
  EXPECT_EQ(back.point.collision_block, p.collision_block);
  EXPECT_EQ(back.settings.sweep.payloads, SampleSettings().sweep.payloads);
  EXPECT_EQ(back.settings.sweep.rts_threshold, 0);
  EXPECT_EQ(back.settings.seed, 77);
}

// Two runs of one point differ only in their wall time: that is no conflict.
TEST(PointFileTest, ResultTextIgnoresTheWallTime) {
  PointResult a = SamplePoint();
  PointResult b = SamplePoint();
  b.wall_seconds = 99.0;
  ParsedPointFile pa;
  ParsedPointFile pb;
  std::string error;
  ASSERT_TRUE(ParsePointFile(FormatPointFile(SampleSettings(), a), &pa, &error));
  ASSERT_TRUE(ParsePointFile(FormatPointFile(SampleSettings(), b), &pb, &error));
  EXPECT_EQ(pa.result_text, pb.result_text);
  EXPECT_EQ(pa.settings_text, pb.settings_text);
  // One changed counter must show in result_text; without this the equality above would also hold
  // for a text that left the results out.
  b.nodes[3].tx_count = 1;
  ASSERT_TRUE(ParsePointFile(FormatPointFile(SampleSettings(), b), &pb, &error));
  EXPECT_NE(pa.result_text, pb.result_text);
}

TEST(PointFileTest, RefusesCutAndAlteredFiles) {
  const std::string good = FormatPointFile(SampleSettings(), SamplePoint());
  struct Case {
    std::string bytes;
    const char* problem;
  };
  // Losing just the last byte already counts as having no checksum. The last case overwrites one
  // byte in a copy of the file and leaves the checksum line alone, so that line is found but
  // disagrees.
  const Case cases[] = {
      {"", "no checksum"},
      {good.substr(0, good.size() / 2), "no checksum"},
      {good.substr(0, good.size() - 1), "no checksum"},
      {std::string(good).replace(100, 1, "#"), "checksum does not match"},
  };
  for (const Case& c : cases) {
    ParsedPointFile parsed;
    std::string error;
    EXPECT_FALSE(ParsePointFile(c.bytes, &parsed, &error));
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

// The checksum line of an edited file made right again, so that what the
// reader refuses is the edit itself.
std::string Resealed(const std::string& file) {
  // The last "crc32 " is taken, so the same text inside a block would stay in the body. The
  // checksum covers every byte before its line.
  const std::string body = file.substr(0, file.rfind("crc32 "));
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uInt>(body.size()));
  char line[32];
  // Zero padding keeps the number at eight digits: a checksum of 0x1a2b gives "crc32 00001a2b".
  std::snprintf(line, sizeof line, "crc32 %08lx\n", crc);
  return body + line;
}

// The line of `file` that starts with `start`, and where it begins.
size_t LineStart(const std::string& file, const std::string& start) {
  // The leading newline ties the match to the start of a line, so "ticks " does not match inside
  // "window_ticks ". The first line of the file is therefore never found. The result skips that
  // newline.
  const size_t at = file.find("\n" + start);
  EXPECT_NE(at, std::string::npos) << "no line '" << start << "'";
  return at == std::string::npos ? 0 : at + 1;
}

// Puts the sign right after the field name and its space: with "ticks", six characters past the
// line start, so "ticks 5" would become "ticks +5".
std::string WithPlusBefore(const std::string& file, const std::string& field) {
  std::string edited = file;
  const size_t at = LineStart(file, field + " ");
  return edited.insert(at + field.size() + 1, "+");
}

// Joins five pieces: the text before line a, line b, the text between them, line a, and the rest.
// Line a must come first in the file, or the unsigned length of the middle piece wraps around; for
// neighbouring lines that piece is empty.
std::string WithNodeLinesSwapped(const std::string& file, int a, int b) {
  const auto line = [&](int i) {
    // The space after the number keeps node 1 from matching node 10. The size returned below
    // includes the newline, so whole lines move.
    const size_t at = LineStart(file, "node " + std::to_string(i) + " ");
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
  const std::string good = FormatPointFile(SampleSettings(), SamplePoint());
  ParsedPointFile parsed;
  std::string error;
  // Resealing an unedited file must still parse; otherwise the refusals below could come from
  // Resealed and not from the edits.
  ASSERT_TRUE(ParsePointFile(Resealed(good), &parsed, &error)) << error;

  struct Case {
    std::string bytes;
    const char* problem;
  };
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
