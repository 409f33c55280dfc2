// run.json as a JSON parser reads it, with text that needs escaping.
#include "output/run_metadata.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace quorlen {
namespace {

// Formats a RunMetadata with FormatRunJson and reads it back with a JSON parser, so the checks
// rest on values and types and not on layout. MakeMetadata leaves complete, end_utc and
// source_revision at their defaults, which makes it a run still in progress.
RunMetadata MakeMetadata() {
  RunMetadata m;
  m.version = "1.0.0";
  m.options = {{"seed", std::monostate{}}, {"ticks", int64_t{200000}}, {"plain-ticks", false}};
  m.seed = 1700000000;
  m.generator = "ran1";
  m.start_utc = "2026-05-01T12:00:00Z";
  m.host_name = "host";
  m.cores = 2;
  m.points = {{1500, 1, 3000, 0.25}};
  return m;
}

TEST(RunJson, HostileTextParsesBackAndBadBytesBecomeReplacementCharacters) {
  RunMetadata m = MakeMetadata();
  // Quotes, backslashes and control characters must be escaped in JSON, while the two non-ASCII
  // characters have to come back unchanged.
  const std::string awkward = "a \"quoted\" back\\slash\nnew line\ttab\x01\x1f µ→ end";
  m.options.push_back({"out", awkward});
  // Neither 0xff nor 0xfe can occur in UTF-8, so each is replaced on its own.
  m.payload_dirs = {awkward + "/1500", std::string("bad \xff\xfe bytes")};

  const nlohmann::json doc = nlohmann::json::parse(FormatRunJson(m));
  EXPECT_EQ(doc["options"]["out"], awkward);
  EXPECT_EQ(doc["payload_dirs"][0], awkward + "/1500");
  EXPECT_EQ(doc["payload_dirs"][1], "bad \xef\xbf\xbd\xef\xbf\xbd bytes");  // two U+FFFD
}

TEST(RunJson, ARunningRunHasNoEndAndOptionsKeepTheirTypes) {
  RunMetadata m = MakeMetadata();
  const nlohmann::json doc = nlohmann::json::parse(FormatRunJson(m));
  EXPECT_EQ(doc["complete"], false);
  EXPECT_TRUE(doc["end_utc"].is_null());
  EXPECT_TRUE(doc["source_revision"].is_null());
  EXPECT_TRUE(doc["options"]["seed"].is_null());  // no --seed: the clock chose
  EXPECT_EQ(doc["options"]["ticks"], 200000);
  EXPECT_EQ(doc["options"]["plain-ticks"], false);
  EXPECT_EQ(doc["seed"], 1700000000);
  // The point holds its load as 3000, which is written divided by 1000.
  EXPECT_EQ(doc["points"][0]["load_mbps"], 3.0);
  EXPECT_EQ(doc["points"][0]["trial"], 1);

  m.complete = true;
  m.end_utc = "2026-05-01T12:01:00Z";
  const nlohmann::json done = nlohmann::json::parse(FormatRunJson(m));
  EXPECT_EQ(done["complete"], true);
  EXPECT_EQ(done["end_utc"], "2026-05-01T12:01:00Z");
}

TEST(RunJson, TimesAreUtcInIso8601) {
  EXPECT_EQ(FormatUtc(0), "1970-01-01T00:00:00Z");
  // 1700000000 seconds are 19675 whole days and 80000 seconds, which is 22:13:20.
  EXPECT_EQ(FormatUtc(1700000000), "2023-11-14T22:13:20Z");
}

}  // namespace
}  // namespace quorlen
