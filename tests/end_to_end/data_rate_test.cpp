// Frame times and the `length` value that the RTS threshold is compared with,
// at DATA rates other than 54 Mbit/s, against values worked out by hand:
// with the body of a 1500-byte payload in B = 4 x rate bits per symbol,
//   symbols = (8 x (1500 + 4) + 5 + B) / B, PAY = 4 x symbols, DAT = PAY + 28,
//   Ts = DAT + 78, length = 4 x ((8 x (1500 + 38) + 5 + B) / B + 5),
// every division truncating.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv_test_support.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::MakeTempDir;
using testing_support::ParseCsv;
using testing_support::ReadFile;
using testing_support::RunResult;

struct RateCase {
  int rate;  // Mbit/s
  int pay, dat, ts, length;
};
const RateCase kRates[] = {
    {6, 2008, 2036, 2114, 2072}, {12, 1004, 1032, 1110, 1048}, {24, 504, 532, 610, 536},
    {36, 336, 364, 442, 364},    {54, 224, 252, 330, 248},
};

// One pair, one flow at 1 Mbit/s: no collision, every DATA frame answered.
const std::string kOnePair =
    "--seed 3 --ticks 250000 --warmup 50000 --max-load 1 --trials 1 --pairs 1";

struct RateRun {
  RunResult run;
  std::string dir;  // the payload directory
};

RateRun RunAtRate(int rate, const std::string& more) {
  const std::string root = MakeTempDir();
  RateRun r{testing_support::RunQuorlen(testing_support::Words(
                kOnePair + " --data-rate " + std::to_string(rate) + " " + more, {"--out", root})),
            root + "/2node_design/1500"};
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  return r;
}

// The receiver's busy ticks at load 1: each DATA frame received takes DAT,
// SIFS and the ACK; a frame cut by either end of the window adds less than one.
void ExpectReceiverBusyPerFrame(const RateRun& r, int dat) {
  const std::vector<CsvRow> rows = ParseCsv(ReadFile(r.dir + "/points.csv"));
  bool found = false;
  for (const CsvRow& row : rows) {
    if (row.at("load_mbps") != "1" || row.at("node") != "1") continue;
    found = true;
    const long frames = std::stol(row.at("rx_count"));
    const long busy = std::stol(row.at("y_ticks"));
    const long exchange = dat + 16 + 28;
    EXPECT_GT(frames, 10);
    EXPECT_GE(busy, frames * exchange);
    EXPECT_LT(busy, (frames + 2) * exchange);
  }
  EXPECT_TRUE(found);
}

TEST(DataRateTest, FrameTimesAndLengthFollowTheRate) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE("--data-rate " + std::to_string(c.rate));
    // RTS/CTS for a length above the threshold only: the last threshold that
    // turns it on and the first that leaves it off.
    const RateRun on = RunAtRate(c.rate, "--rts-threshold 0");
    const RateRun just_on = RunAtRate(c.rate, "--rts-threshold " + std::to_string(c.length - 1));
    const RateRun off = RunAtRate(c.rate, "--rts-threshold " + std::to_string(c.length));
    const RateRun plain = RunAtRate(c.rate, "");
    const std::string result = ReadFile(off.dir + "/result.txt");
    EXPECT_NE(
        result.find("// PAY:" + std::to_string(c.pay) + "\n// DAT:" + std::to_string(c.dat) + "\n"),
        std::string::npos);
    EXPECT_NE(result.find("// Ts:" + std::to_string(c.ts) + "\n"), std::string::npos);
    EXPECT_NE(off.run.out.find("Ts:" + std::to_string(c.ts) + "\n"), std::string::npos);
    EXPECT_NE(off.run.out.find("PACKET:" + std::to_string(c.dat) + "\n"), std::string::npos);
    EXPECT_EQ(ReadFile(just_on.dir + "/points.csv"), ReadFile(on.dir + "/points.csv"));
    EXPECT_EQ(ReadFile(off.dir + "/points.csv"), ReadFile(plain.dir + "/points.csv"));
    EXPECT_NE(ReadFile(on.dir + "/points.csv"), ReadFile(plain.dir + "/points.csv"));
    ExpectReceiverBusyPerFrame(plain, c.dat);
  }
}

}  // namespace
}  // namespace quorlen
