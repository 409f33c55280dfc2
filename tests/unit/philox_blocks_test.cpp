// The batched Philox4x32-10 of every path against Random123's block
// function, word for word, over many keys and counters, carries included,
// and the stream's order of words across refills on every path.
#include "stream/philox_blocks.h"

#include <Random123/philox.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "stream/philox_stream.h"

namespace quorlen {
namespace {

using Generator = r123::Philox4x32;

std::array<uint32_t, 4> ReferenceBlock(uint32_t key0, uint32_t key1, uint64_t block) {
  const Generator::ctr_type counter = {
      {static_cast<uint32_t>(block), static_cast<uint32_t>(block >> 32), 0, 0}};
  const Generator::ctr_type out = Generator()(counter, {{key0, key1}});
  return {out.v[0], out.v[1], out.v[2], out.v[3]};
}

const char* PathName(PhiloxPath path) {
  switch (path) {
    case PhiloxPath::PORTABLE:
      return "Portable";
    case PhiloxPath::AVX2:
      return "Avx2";
    case PhiloxPath::AVX512VL:
      return "Avx512Vl";
  }
  return "Unknown";
}

class PhiloxPathTest : public testing::TestWithParam<PhiloxPath> {
 protected:
  void SetUp() override {
    if (!PhiloxPathIsAvailable(GetParam())) GTEST_SKIP() << "not on this processor";
  }
};

// First blocks at the ends of the low counter word, so that the carry into the
// high word falls inside a batch, at its first or last block, and the index
// wraps modulo 2^64; and random ones all over the index range.
TEST_P(PhiloxPathTest, BatchesAreTheReferenceBlocks) {
  const uint64_t low_end = 0xffffffffull;
  std::vector<uint64_t> firsts = {0,
                                  1,
                                  low_end - 7,  // the carry in the middle of the batch
                                  low_end,      // after the first block
                                  low_end - PHILOX_BATCH_BLOCKS + 1,  // after the last block
                                  low_end + 1,
                                  0x00000005fffffffaull,
                                  ~0ull - 3,  // the index wraps to 0
                                  ~0ull - PHILOX_BATCH_BLOCKS + 1};
  std::mt19937_64 random(20261218);
  for (int k = 0; k < 24; ++k) firsts.push_back(random());

  const uint32_t fixed_keys[][2] = {
      {0, 0}, {0xffffffff, 0xffffffff}, {1, MakePointKey(1500, 0, 0)}};
  std::vector<std::array<uint32_t, 2>> keys;
  for (const auto& k : fixed_keys) keys.push_back({k[0], k[1]});
  for (int k = 0; k < 40; ++k) {
    keys.push_back({static_cast<uint32_t>(random()), static_cast<uint32_t>(random())});
  }

  uint32_t words[PHILOX_BATCH_WORDS];
  for (const auto& key : keys) {
    for (const uint64_t first : firsts) {
      FillPhiloxBatch(GetParam(), key[0], key[1], first, words);
      for (int b = 0; b < PHILOX_BATCH_BLOCKS; ++b) {
        const uint64_t block = first + static_cast<uint64_t>(b);
        const std::array<uint32_t, 4> expected = ReferenceBlock(key[0], key[1], block);
        for (int w = 0; w < PHILOX_WORDS_PER_BLOCK; ++w) {
          ASSERT_EQ(words[b * PHILOX_WORDS_PER_BLOCK + w], expected[w])
              << std::hex << "key " << key[0] << " " << key[1] << " block " << block << " word "
              << w;
        }
      }
    }
  }
}

// Draw i is word i % 4 of block i / 4 across several refills, whatever the
// path, and a copy of a stream goes on from where the original stood.
TEST_P(PhiloxPathTest, StreamTakesTheReferenceWordsInOrder) {
  const uint32_t seed = 2147483646;
  const uint32_t point = MakePointKey(2304, 99, 1000);
  PhiloxStream stream(seed, point, GetParam());
  ASSERT_EQ(stream.path(), GetParam());
  const uint64_t blocks = 5 * PHILOX_BATCH_BLOCKS + 3;
  for (uint64_t block = 0; block < blocks; ++block) {
    const std::array<uint32_t, 4> expected = ReferenceBlock(seed, point, block);
    for (int w = 0; w < PHILOX_WORDS_PER_BLOCK; ++w) {
      ASSERT_EQ(stream.NextWord(), expected[w]) << "block " << block << " word " << w;
    }
  }
  PhiloxStream copy = stream;
  for (int k = 0; k < 2 * PHILOX_BATCH_WORDS; ++k) ASSERT_EQ(copy.NextWord(), stream.NextWord());
}

INSTANTIATE_TEST_SUITE_P(Paths, PhiloxPathTest,
                         testing::Values(PhiloxPath::PORTABLE, PhiloxPath::AVX2,
                                         PhiloxPath::AVX512VL),
                         [](const testing::TestParamInfo<PhiloxPath>& info) {
                           return PathName(info.param);
                         });

// A stream left to choose takes the fastest path, which this processor runs.
TEST(PhiloxPathChoiceTest, DefaultStreamRunsTheFastestAvailablePath) {
  EXPECT_TRUE(PhiloxPathIsAvailable(FastestPhiloxPath()));
  EXPECT_EQ(PhiloxStream(1, 2).path(), FastestPhiloxPath());
  EXPECT_TRUE(PhiloxPathIsAvailable(PhiloxPath::PORTABLE));
}

}  // namespace
}  // namespace quorlen
