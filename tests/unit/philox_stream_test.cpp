// The per-point stream: the raw Philox4x32-10 block function against its
// published answers, and the stream's use of the blocks, words and keys.
#include "stream/philox_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quorlen {
namespace {

using Generator = PhiloxStream::Generator;

struct KnownAnswer {
  std::array<uint32_t, 4> counter;
  std::array<uint32_t, 2> key;
  std::array<uint32_t, 4> output;
};

TEST(PhiloxStreamTest, BlockFunctionGivesThePublishedAnswers) {
  const KnownAnswer cases[] = {
      {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
      {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
       {0xffffffff, 0xffffffff},
       {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
      {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
       {0xa4093822, 0x299f31d0},
       {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
  };
  for (const KnownAnswer& c : cases) {
    const Generator::ctr_type counter = {{c.counter[0], c.counter[1], c.counter[2], c.counter[3]}};
    const Generator::key_type key = {{c.key[0], c.key[1]}};
    const Generator::ctr_type out = Generator()(counter, key);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(out.v[w], c.output[w]) << "word " << w;
  }
}

// Draw i is word i % 4 of block i / 4, with the block index in counter words
// 0 and 1 and the seed and point in the key; three blocks cross two boundaries.
TEST(PhiloxStreamTest, WordsFollowTheBlocksInOrder) {
  const uint32_t seed = 20261218;
  const uint32_t point = MakePointKey(1500, 1, 35);
  PhiloxStream stream(seed, point);
  for (uint32_t block = 0; block < 3; ++block) {
    const Generator::ctr_type out = Generator()({{block, 0, 0, 0}}, {{seed, point}});
    for (int w = 0; w < 4; ++w) EXPECT_EQ(stream.NextWord(), out.v[w]) << block << "/" << w;
  }
}

TEST(PhiloxStreamTest, WordsMapInsideTheOpenUnitInterval) {
  EXPECT_EQ(WordToUniform01(0), 0x1p-33);
  EXPECT_EQ(WordToUniform01(0xffffffff), 1.0 - 0x1p-33);
  EXPECT_EQ(WordToUniform01(0x80000000), 0.5 + 0x1p-33);
  EXPECT_GT(WordToUniform01(0), 0.0);
  EXPECT_LT(WordToUniform01(0xffffffff), 1.0);
}

// The conversion of a whole buffer gives each word's double exactly, at the
// ends of the range, around the sign bit and on words of every magnitude.
TEST(PhiloxStreamTest, BufferConversionGivesEachWordsDouble) {
  std::vector<uint32_t> words = {0, 1, 2, 0x7fffffff, 0x80000000, 0x80000001, 0xfffffffe,
                                 0xffffffff};
  for (uint32_t w = 3; w < 0x40000000; w = w * 5 + 1) words.push_back(w);
  std::vector<double> u(words.size());
  WordsToUniform01(words.data(), u.data(), static_cast<int32_t>(words.size()));
  for (size_t k = 0; k < words.size(); ++k) {
    EXPECT_EQ(u[k], WordToUniform01(words[k])) << std::hex << words[k];
  }
}

// Uniform01 and Uniform(a, b) consume the same words as NextWord, and
// Uniform is u * (b - a) + a on that word.
TEST(PhiloxStreamTest, UniformDrawsTakeTheNextWord) {
  PhiloxStream words(7, MakePointKey(1500, 0, 0));
  PhiloxStream draws(7, MakePointKey(1500, 0, 0));
  for (int k = 0; k < 9; ++k) {
    const double u = WordToUniform01(words.NextWord());
    if (k % 3 == 0) {
      EXPECT_EQ(draws.Uniform01(), u);
    } else if (k % 3 == 1) {
      EXPECT_EQ(draws.Uniform(0.5, 5.5), u * (5.5 - 0.5) + 0.5);
    } else {
      EXPECT_EQ(draws.Uniform(0.0, 16.0), u * 16.0);
    }
  }
}

// Points that differ in one field only, and seeds, give different streams;
// the same key gives the same stream.
TEST(PhiloxStreamTest, KeysSeparateStreams) {
  struct Point {
    uint32_t seed, payload, trial, load;
  };
  const Point points[] = {{1, 1500, 0, 0},     {2, 1500, 0, 0},         {1, 1501, 0, 0},
                          {1, 1500, 1, 0},     {1, 1500, 0, 1},         {1, 29, 99, 1000},
                          {1, 2304, 99, 1000}, {2147483646, 1500, 0, 0}};
  std::array<std::array<uint32_t, 8>, std::size(points)> firsts{};
  for (size_t p = 0; p < std::size(points); ++p) {
    const Point& q = points[p];
    PhiloxStream a(q.seed, MakePointKey(q.payload, q.trial, q.load));
    PhiloxStream b(q.seed, MakePointKey(q.payload, q.trial, q.load));
    for (uint32_t& w : firsts[p]) {
      w = a.NextWord();
      EXPECT_EQ(b.NextWord(), w);
    }
    for (size_t r = 0; r < p; ++r) EXPECT_NE(firsts[p], firsts[r]) << p << " vs " << r;
  }
}

// The packing is part of the documented mapping; pin it at the range ends.
TEST(PhiloxStreamTest, PointKeyIsTheDocumentedPacking) {
  EXPECT_EQ(MakePointKey(1500, 0, 0), 0x5dc00000u);
  EXPECT_EQ(MakePointKey(2304, 99, 1000), 0x90018fe8u);
  EXPECT_EQ(MakePointKey(29, 1, 0), 0x01d00400u);
}

}  // namespace
}  // namespace quorlen
