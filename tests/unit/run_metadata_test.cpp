// run.json as a JSON parser reads it, with text that needs escaping.
#include "output/exports/run_metadata.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorlen {
namespace {

// A run still in progress: complete, end_utc and source_revision keep their defaults, which are
// read back as false and null.
RunMetadata MakeMetadata() {
  RunMetadata m;
  m.version = "1.0.0";
  m.options = {{"seed", std::monostate{}}, {"ticks", int64_t{200000}}, {"plain-ticks", false}};
  m.seed = 1700000000;
  m.generator = "ran1";
  m.start_utc = "2026-05-01T12:00:00Z";
  m.host_name = "host";
  m.cores = 2;
  // The third number is the load in kbit/s: 3000 is read back as 3.0 in load_mbps.
  m.points = {{1500, 1, 3000, 0.25}};
  return m;
}

TEST(RunJson, HostileTextParsesBackAndBadBytesBecomeReplacementCharacters) {
  RunMetadata m = MakeMetadata();
  const std::string awkward = "a \"quoted\" back\\slash\nnew line\ttab\x01\x1f µ→ end";
  m.options.push_back({"out", awkward});
  // The space after \xfe ends the hex escape, which would otherwise take in the b of "bytes".
  m.payload_dirs = {awkward + "/1500", std::string("bad \xff\xfe bytes")};

  // The parser rejects raw control characters and invalid UTF-8 inside strings, so a byte left
  // unescaped would make parse throw.
  const nlohmann::json doc = nlohmann::json::parse(FormatRunJson(m));
  EXPECT_EQ(doc["options"]["out"], awkward);
  EXPECT_EQ(doc["payload_dirs"][0], awkward + "/1500");
  EXPECT_EQ(doc["payload_dirs"][1], "bad \xef\xbf\xbd\xef\xbf\xbd bytes");  // two U+FFFD
}

TEST(RunJson, ARunningRunHasNoEndAndOptionsKeepTheirTypes) {
  RunMetadata m = MakeMetadata();
  // On a mutable document operator[] would insert a missing key as null, and the null checks below
  // would pass for an absent key; const rules that out.
  const nlohmann::json doc = nlohmann::json::parse(FormatRunJson(m));
  EXPECT_EQ(doc["complete"], false);
  EXPECT_TRUE(doc["end_utc"].is_null());
  EXPECT_TRUE(doc["source_revision"].is_null());
  EXPECT_TRUE(doc["options"]["seed"].is_null());  // no --seed: the clock chose
  EXPECT_EQ(doc["options"]["ticks"], 200000);
  EXPECT_EQ(doc["options"]["plain-ticks"], false);
  EXPECT_EQ(doc["seed"], 1700000000);
  EXPECT_EQ(doc["points"][0]["load_mbps"], 3.0);
  EXPECT_EQ(doc["points"][0]["trial"], 1);

  m.complete = true;
  m.end_utc = "2026-05-01T12:01:00Z";
  const nlohmann::json done = nlohmann::json::parse(FormatRunJson(m));
  EXPECT_EQ(done["complete"], true);
  EXPECT_EQ(done["end_utc"], "2026-05-01T12:01:00Z");
}

// Every point with its fields in order and their types: the size and the
// trial are integers, the load and the time numbers with a fraction.
TEST(RunJson, EveryPointListsItsSizeTrialLoadAndWallTime) {
  RunMetadata m = MakeMetadata();
  m.points = {{64, 2, 17000, 0.5}, {2304, 100, 0, 12.25}};
  const std::string text = FormatRunJson(m);
  // The default json type sorts its keys, which would hide the order they were written in;
  // ordered_json keeps it.
  const nlohmann::ordered_json points = nlohmann::ordered_json::parse(text)["points"];
  ASSERT_EQ(points.size(), 2u);
  const struct {
    int payload;
    int trial;
    double load_mbps;
    double wall_seconds;
  } expected[] = {{64, 2, 17.0, 0.5}, {2304, 100, 0.0, 12.25}};
  for (size_t k = 0; k < points.size(); ++k) {
    SCOPED_TRACE(k);
    const nlohmann::ordered_json& p = points[k];
    std::vector<std::string> keys;
    for (const auto& [key, value] : p.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"payload_bytes", "trial", "load_mbps", "wall_seconds"}));
    // The library compares numbers by value, 17 == 17.0, so the equality checks alone would not
    // notice a changed type.
    EXPECT_TRUE(p["payload_bytes"].is_number_integer());
    EXPECT_EQ(p["payload_bytes"], expected[k].payload);
    EXPECT_TRUE(p["trial"].is_number_integer());
    EXPECT_EQ(p["trial"], expected[k].trial);
    EXPECT_TRUE(p["load_mbps"].is_number_float());
    EXPECT_EQ(p["load_mbps"], expected[k].load_mbps);
    EXPECT_TRUE(p["wall_seconds"].is_number_float());
    EXPECT_EQ(p["wall_seconds"], expected[k].wall_seconds);
  }
  // Parsing loses the spelling, so the .0 of a whole load is looked for in the text itself.
  EXPECT_NE(text.find("\"load_mbps\": 17.0,"), std::string::npos) << text;
}

TEST(RunJson, TimesAreUtcInIso8601) {
  EXPECT_EQ(FormatUtc(0), "1970-01-01T00:00:00Z");
  // 1700000000 s are 19675 days of 86400 s plus 80000 s, and 80000 s are 22 h 13 min 20 s.
  EXPECT_EQ(FormatUtc(1700000000), "2023-11-14T22:13:20Z");
}

}  // namespace
}  // namespace quorlen
