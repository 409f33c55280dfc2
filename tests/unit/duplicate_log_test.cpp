// The receive log answers membership exactly as a plain set of the current
// epoch would, whichever order the sequence numbers come in.
#include "model/duplicate_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>

namespace quorlen {
namespace {

using Entry = std::pair<int32_t, uint64_t>;

// Logs `inserts` pairs drawn by `next`, asking before each insert, as the
// receive path does, and checks every answer against a set.
template <typename Next>
void ExpectSameAnswersAsSet(DuplicateLog& log, int inserts, Next next) {
  std::set<Entry> reference;
  for (int k = 0; k < inserts; ++k) {
    const Entry e = next();
    const bool seen = reference.count(e) != 0;
    ASSERT_EQ(log.Contains(e.first, e.second), seen)
        << "query " << k << ": src " << e.first << " seq " << e.second;
    if (!seen) {
      log.Insert(e.first, e.second);
      reference.insert(e);
    }
  }
  for (const Entry& e : reference) EXPECT_TRUE(log.Contains(e.first, e.second));
}

TEST(DuplicateLog, AnswersLikeASetForEveryOrderOfSequenceNumbers) {
  struct Case {
    const char* name;
    int max_step_back;  // how far below the newest number of its source a query may go
  };
  const Case cases[] = {{"in order with repeats", 0}, {"a few older ones", 3}, {"any order", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DuplicateLog log;
    ASSERT_TRUE(log.Allocate());
    std::mt19937_64 random(7);
    uint64_t newest[4] = {};
    // Sources 0 to 2 are node ids; 12 is not, and takes the table alone.
    const int32_t sources[4] = {0, 1, 2, 12};
    // Enough entries that the table grows several times from its first size.
    ExpectSameAnswersAsSet(log, 20000, [&] {
      const int s = static_cast<int>(random() % 4);
      const uint64_t roll = random() % 10;
      if (roll < 4) newest[s] += 1;  // the next packet of the source
      uint64_t seq = newest[s];
      if (roll == 9 && c.max_step_back > 0) {
        seq -= std::min<uint64_t>(seq, random() % (c.max_step_back + 1));
      }
      return Entry{sources[s], seq};
    });
  }
}

TEST(DuplicateLog, NewEpochForgetsEveryEntryAndNewestNumber) {
  DuplicateLog log;
  ASSERT_TRUE(log.Allocate());
  for (uint64_t seq = 0; seq < 1000; ++seq) log.Insert(3, seq);
  log.StartEpoch();
  EXPECT_FALSE(log.Contains(3, 999));
  EXPECT_FALSE(log.Contains(3, 500));
  log.Insert(3, 10);
  EXPECT_TRUE(log.Contains(3, 10));
  EXPECT_FALSE(log.Contains(3, 9));
  EXPECT_FALSE(log.Contains(3, 999));
}

}  // namespace
}  // namespace quorlen
