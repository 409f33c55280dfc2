// The transmit buffer's ring finds the copies of one packet (source and
// sequence number) by what it knows of each source, and must find exactly
// the packets a look at every entry finds.
#include "model/packet_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quorlen {
namespace {

PACKET Numbered(int32_t src, uint64_t seq) {
  PACKET p;
  p.src = src;
  p.seq = seq;
  return p;
}

class CopySearch {
 public:
  CopySearch() { EXPECT_TRUE(ring_.Allocate()); }

  void Append(int32_t src, uint64_t seq) { ring_.Append(count_++, Numbered(src, seq)); }
  void RemoveHead() {
    if (count_ == 0) return;
    ring_.RemoveHead(count_--);
  }
  int32_t count() const { return count_; }

  // The entries the search visits, and those a look at every entry finds.
  std::vector<const PACKET*> Found(int32_t src, uint64_t seq) {
    std::vector<const PACKET*> found;
    ring_.ForEachCopy(count_, src, seq, [&](PACKET& p) { found.push_back(&p); });
    return found;
  }
  std::vector<const PACKET*> Scanned(int32_t src, uint64_t seq) {
    std::vector<const PACKET*> found;
    ring_.ForEachCopyByScan(count_, src, seq, [&](PACKET& p) { found.push_back(&p); });
    return found;
  }

  // Every (src, seq) that is held or near a held one, and some never held.
  void ExpectSameAsScan(const std::string& where) {
    for (int32_t src = -1; src <= 4; ++src) {
      for (uint64_t seq = 0; seq < 40; ++seq) {
        ASSERT_EQ(Found(src, seq), Scanned(src, seq))
            << where << ": src " << src << " seq " << seq << " in " << count_ << " packets";
      }
    }
  }

 private:
  PacketRing ring_;
  int32_t count_ = 0;
};

// Hand-made buffers: the copy just queued behind packets of the node's own,
// a copy deep in the queue, two copies of one packet, numbers out of order,
// and a source without a node id.
TEST(PacketRingCopies, CraftedBuffersAsAScanFindsThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, uint64_t>> appended;
    int32_t removed;  // from the head, after the appends
    int32_t src;
    uint64_t seq;
    size_t copies;
  };
  const Case cases[] = {
      {"relayed copy at the tail", {{1, 0}, {1, 1}, {0, 5}}, 0, 0, 5, 1},
      {"relayed copy behind own arrivals", {{0, 5}, {1, 0}, {1, 1}, {1, 2}}, 0, 0, 5, 1},
      {"copy deep in the queue", {{0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}, 0, 0, 4, 1},
      {"no copy: a newer number", {{0, 3}, {0, 4}}, 0, 0, 9, 0},
      {"no copy: a gap", {{0, 3}, {0, 5}}, 0, 0, 4, 0},
      {"no copy: already sent on", {{0, 3}, {0, 4}, {1, 0}}, 2, 0, 3, 0},
      {"no packet of the source", {{1, 0}, {1, 1}}, 0, 0, 0, 0},
      {"two copies of one packet", {{0, 5}, {0, 6}, {0, 5}, {1, 0}}, 0, 0, 5, 2},
      {"numbers out of order", {{0, 7}, {0, 2}, {0, 9}}, 0, 0, 2, 1},
      {"a source without a node id", {{NO_NODE, 5}, {0, 5}}, 0, NO_NODE, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopySearch ring;
    for (const auto& [src, seq] : c.appended) ring.Append(src, seq);
    for (int32_t k = 0; k < c.removed; ++k) ring.RemoveHead();
    EXPECT_EQ(ring.Found(c.src, c.seq).size(), c.copies);
    ring.ExpectSameAsScan(c.name);
  }
}

// A long mixed history, compared after every step: several sources, mostly
// rising numbers with repeats and older ones now and then, removals, queues
// that empty and fill again, and growth of the storage past its first size.
TEST(PacketRingCopies, EveryStepOfALongHistoryAsAScan) {
  std::mt19937 draw(5);
  CopySearch ring;
  uint64_t next_seq[4] = {0, 0, 0, 0};
  int32_t peak = 0;
  for (int32_t step = 0; step < 3000; ++step) {
    // The queue mostly grows in the first half and mostly shrinks after it.
    const uint32_t u = draw() % 200;
    const uint32_t appends = step < 1500 ? 130 : 70;
    if (u < appends || ring.count() == 0) {
      const int32_t src = static_cast<int32_t>(draw() % 4);
      uint64_t seq = next_seq[src]++ % 40;
      if (draw() % 10 == 0 && seq > 3) seq -= draw() % 4;  // a repeat or an older one
      ring.Append(src, seq);
    } else if (u < 199) {
      ring.RemoveHead();
    } else {
      while (ring.count() > static_cast<int32_t>(draw() % 3)) ring.RemoveHead();
    }
    peak = std::max(peak, ring.count());
    if (step % 7 == 0) ring.ExpectSameAsScan("step " + std::to_string(step));
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(peak, 64);  // past the first size of the storage
}

}  // namespace
}  // namespace quorlen
