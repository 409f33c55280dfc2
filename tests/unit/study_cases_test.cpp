// The cases of a study from the lists of the command line, and the settings
// a point file may carry.
#include "cli/study_cases.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"

namespace quorlen {
namespace {

// Runs the real option parser on a list of words, as main would, and returns the configuration it
// gives. The list is taken by value because argv needs writable characters and the program name
// has to go in front. A failed parse is recorded against the running test, and the caller still
// gets p.config.
RunConfig Parsed(std::vector<std::string> args) {
  args.insert(args.begin(), "quorlen");
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so the insert above has to come first: inserting
  // later could move the strings and leave argv dangling.
  for (std::string& a : args) argv.push_back(a.data());
  // argv ends in a null pointer as it does for main; the count passed on is args.size(), which
  // leaves it out.
  argv.push_back(nullptr);
  const ParsedOptions p = ParseOptions(static_cast<int>(args.size()), argv.data());
  // An ASSERT macro returns without a value and would not compile in a function that returns one,
  // hence EXPECT.
  EXPECT_EQ(p.action, ParsedOptions::RUN) << p.error;
  return p.config;
}

std::vector<std::string> Names(const std::vector<StudyCase>& cases) {
  std::vector<std::string> names;
  for (const StudyCase& c : cases) names.push_back(c.name);
  return names;
}

TEST(StudyCases, RunWithoutListsIsOneUnnamedCaseWithItsSettings) {
  const RunConfig config = Parsed({"--pairs", "3", "--range", "60", "--ticks", "1000", "--warmup",
                                   "100", "--payload", "64,500"});
  // The comma in --payload does not make a study: both payloads stay in the settings of the one
  // case.
  EXPECT_FALSE(IsStudy(config));
  const std::vector<StudyCase> cases = ExpandStudy(config);
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases[0].name, "");
  EXPECT_EQ(cases[0].settings.pairs, 3);
  EXPECT_EQ(cases[0].settings.range, 60);
  // --interference-range was not given, so it takes the 60 of --range instead of its default of
  // 40.
  EXPECT_EQ(cases[0].settings.interference_range, 60);
  EXPECT_EQ(cases[0].settings.ticks, 1000u);
  EXPECT_EQ(cases[0].settings.payloads, (std::vector<int32_t>{64, 500}));
}

// A list given again replaces the first, as a single value given again does.
TEST(StudyCases, AListGivenAgainReplacesTheFirst) {
  const RunConfig single = Parsed({"--pairs", "2,3", "--pairs", "4"});
  // Were the values 2,3 still held after the second --pairs, this would be a study.
  EXPECT_FALSE(IsStudy(single));
  EXPECT_EQ(single.pairs, 4);
  const std::vector<StudyCase> cases = ExpandStudy(Parsed({"--pairs", "4", "--pairs", "2,3"}));
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0].settings.pairs, 2);
  EXPECT_EQ(cases[1].settings.pairs, 3);
  // Values keep the order they were typed in: 5,4 starts with 5 and is not sorted.
  EXPECT_EQ(ExpandStudy(Parsed({"--pairs", "2,3", "--pairs", "5,4"}))[0].settings.pairs, 5);
}

// The options vary in the order of the usage, whatever the order on the
// command line, the first one slowest.
TEST(StudyCases, EveryCombinationFirstOptionSlowestNamedByTheListedOptions) {
  // Here --pair-distance is typed before --rts-threshold, yet the names below start with
  // rts-threshold. Three options have two values, giving 2 x 2 x 2 = 8 cases; --pairs and
  // --max-load have one value and stay out of the names.
  const RunConfig config = Parsed({"--pair-distance", "30,45", "--pairs", "4", "--rts-threshold",
                                   "0,100000", "--flows", "both,pairs", "--max-load", "10"});
  EXPECT_TRUE(IsStudy(config));
  const std::vector<StudyCase> cases = ExpandStudy(config);
  EXPECT_EQ(Names(cases), (std::vector<std::string>{
                              "rts-threshold-0_pair-distance-30_flows-both",
                              "rts-threshold-0_pair-distance-30_flows-pairs",
                              "rts-threshold-0_pair-distance-45_flows-both",
                              "rts-threshold-0_pair-distance-45_flows-pairs",
                              "rts-threshold-100000_pair-distance-30_flows-both",
                              "rts-threshold-100000_pair-distance-30_flows-pairs",
                              "rts-threshold-100000_pair-distance-45_flows-both",
                              "rts-threshold-100000_pair-distance-45_flows-pairs",
                          }));
  // Case k takes rts value k / 4, distance value (k / 2) % 2 and flow value k % 2. For k = 5 that
  // is 100000, 30 and pairs, the sixth name above.
  const int32_t rts[] = {0, 0, 0, 0, 100000, 100000, 100000, 100000};
  const int32_t distance[] = {30, 30, 45, 45, 30, 30, 45, 45};
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    EXPECT_EQ(cases[k].settings.rts_threshold, rts[k]);
    EXPECT_EQ(cases[k].settings.pair_distance, distance[k]);
    EXPECT_EQ(cases[k].settings.flows, k % 2 == 0 ? FlowPattern::BOTH : FlowPattern::PAIRS);
    EXPECT_EQ(cases[k].settings.pairs, 4);  // one value: the same in every case
    EXPECT_EQ(cases[k].settings.max_load, 10);
  }
}

TEST(StudyCases, InterferenceRangeFollowsEachCasesRangeUnlessGiven) {
  // The interference range has to be derived after a case has its own range; derived once for the
  // study, it would be the same in both cases.
  const std::vector<StudyCase> following = ExpandStudy(Parsed({"--range", "40,60"}));
  ASSERT_EQ(following.size(), 2u);
  EXPECT_EQ(following[1].name, "range-60");
  EXPECT_EQ(following[0].settings.interference_range, 40);
  EXPECT_EQ(following[1].settings.interference_range, 60);
  // A single given value holds for both cases, including the one with range 40, and is not derived
  // again.
  const std::vector<StudyCase> given =
      ExpandStudy(Parsed({"--range", "40,60", "--interference-range", "80"}));
  EXPECT_EQ(given[0].settings.interference_range, 80);
  EXPECT_EQ(given[1].settings.interference_range, 80);
  // Both values are at least 60, the larger range, since an interference range below the range is
  // not a possible setting.
  const std::vector<StudyCase> both =
      ExpandStudy(Parsed({"--range", "40,60", "--interference-range", "60,90"}));
  EXPECT_EQ(Names(both), (std::vector<std::string>{
                             "range-40_interference-range-60", "range-40_interference-range-90",
                             "range-60_interference-range-60", "range-60_interference-range-90"}));
}

// A case runs as the single run of its settings into its own directory, and
// run.json lists its values, not the study's lists.
TEST(StudyCases, CaseConfigIsTheSingleRunOfTheCase) {
  const RunConfig study =
      Parsed({"--out", "root", "--seed", "4", "--pairs", "2,3", "--range", "50"});
  const std::vector<StudyCase> cases = ExpandStudy(study);
  ASSERT_EQ(cases.size(), 2u);
  const RunConfig second = CaseConfig(study, cases[1]);
  // The lists must be gone from a case's configuration, or it would count as a study again.
  EXPECT_FALSE(IsStudy(second));
  EXPECT_EQ(second.out_dir, "root/pairs-3");
  EXPECT_EQ(second.pairs, 3);
  EXPECT_EQ(second.interference_range, 50);
  EXPECT_EQ(second.seed, 4);
  // The same case typed by hand, with the directory that CaseConfig makes from the study's
  // directory and the case name. Comparing the described options covers those not checked one by
  // one above.
  const RunConfig single =
      Parsed({"--out", "root/pairs-3", "--seed", "4", "--pairs", "3", "--range", "50"});
  const std::vector<RunOption> described = DescribeOptions(second);
  const std::vector<RunOption> expected = DescribeOptions(single);
  // Stops here on a different length, as the loop indexes both lists by the same k.
  ASSERT_EQ(described.size(), expected.size());
  for (size_t k = 0; k < described.size(); ++k) {
    EXPECT_EQ(described[k].name, expected[k].name);
    EXPECT_EQ(described[k].value, expected[k].value) << described[k].name;
  }
  // The unnamed case of a plain run adds nothing to the path, so its output goes straight into
  // root.
  const RunConfig alone = Parsed({"--out", "root"});
  EXPECT_EQ(CaseConfig(alone, ExpandStudy(alone)[0]).out_dir, "root");
}

TEST(StudyCases, SixtyFourCasesAreTheMost) {
  // Eight values times eight make 64. The largest cw-min, 255, stays below the default cw-max of
  // 1023, so no combination breaks the rule between the two.
  const RunConfig config =
      Parsed({"--cw-min", "1,3,7,15,31,63,127,255", "--data-rate", "6,9,12,18,24,36,48,54"});
  const std::vector<StudyCase> cases = ExpandStudy(config);
  ASSERT_EQ(cases.size(), 64u);
  EXPECT_EQ(cases.back().name, "cw-min-255_data-rate-54");
  EXPECT_EQ(cases.back().settings.data_rate, 54);
  // An empty string means the count is accepted.
  EXPECT_EQ(CheckCaseCount(config), "");
}

// The arguments of a case give a single run the case's scenario.
TEST(StudyCases, CaseArgumentsRepeatTheCaseAsASingleRun) {
  // Three options have two values, so the loop sees 2 x 2 x 2 = 8 cases.
  const RunConfig config =
      Parsed({"--rts-threshold",    "0,500", "--pairs",  "2",   "--pair-distance", "20",
              "--partner-distance", "5,10",  "--range",  "50",  "--flows",         "both",
              "--cw-min",           "7",     "--cw-max", "255", "--retry-limit",   "3",
              "--data-rate",        "24,6"});
  for (const StudyCase& c : ExpandStudy(config)) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    // Splitting at blanks is enough because no option name or value here contains one.
    std::istringstream words(CaseArguments(c.settings));
    for (std::string word; words >> word;) args.push_back(word);
    // The study names ten options; the eleventh is the interference range, written out with the
    // value derived from the range.
    EXPECT_EQ(args.size(), 22u);  // eleven options, each with its value
    const RunConfig single = Parsed(args);
    EXPECT_FALSE(IsStudy(single));
    EXPECT_EQ(single.rts_threshold, c.settings.rts_threshold);
    EXPECT_EQ(single.pairs, 2);
    EXPECT_EQ(single.pair_distance, 20);
    EXPECT_EQ(single.partner_distance, c.settings.partner_distance);
    EXPECT_EQ(single.range, 50);
    EXPECT_EQ(single.interference_range, 50);
    EXPECT_EQ(single.flows, FlowPattern::BOTH);
    EXPECT_EQ(single.cw_min, 7);
    EXPECT_EQ(single.cw_max, 255);
    EXPECT_EQ(single.retry_limit, 3);
    EXPECT_EQ(single.data_rate, c.settings.data_rate);
  }
  // Pins the exact text for default settings, including the order of the options.
  EXPECT_EQ(CaseArguments(SweepSettings{}),
            "--rts-threshold 100000 --pairs 5 --pair-distance 30 --partner-distance 1 --range 40 "
            "--interference-range 40 --flows pairs --cw-min 15 --cw-max 1023 --retry-limit 7 "
            "--data-rate 54");
}

// What a merge accepts from a point file: every value in its range and the
// rules between them, as the command line checks them.
TEST(SweepSettingsTest, IsPossibleHoldsTheRangesAndTheRulesBetweenSettings) {
  // The defaults must pass first: each row below changes them, so a refusal then comes from the
  // change. Several rows step just past a default, such as partner distance 41 or interference
  // range 39 against range 40, and cw-max 14 against cw-min 15.
  EXPECT_TRUE(SweepSettings{}.IsPossible());
  const struct {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*change)(SweepSettings& s);
    bool possible;
  } cases[] = {
      {"32 pairs at 375",
       [](SweepSettings& s) {
         // One flow per pair by default: 32 x 375 = 12000 is still accepted, while 32 x 376 =
         // 12032 in the next row is not.
         s.pairs = 32;
         s.max_load = 375;
       },
       true},
      {"32 pairs at 376",
       [](SweepSettings& s) {
         s.pairs = 32;
         s.max_load = 376;
       },
       false},
      {"both ways at 10 x 23 <= 232",
       [](SweepSettings& s) {
         // The five default pairs make ten flows both ways, and 232 is 8 x 29 for the payload set
         // here: 10 x 23 = 230 fits, 10 x 24 = 240 does not.
         s.flows = FlowPattern::BOTH;
         s.payloads = {29};
         s.max_load = 23;
       },
       true},
      {"both ways at 10 x 24 > 232",
       [](SweepSettings& s) {
         s.flows = FlowPattern::BOTH;
         s.payloads = {29};
         s.max_load = 24;
       },
       false},
      {"no pairs", [](SweepSettings& s) { s.pairs = 0; }, false},
      {"33 pairs", [](SweepSettings& s) { s.pairs = 33; }, false},
      {"pair distance 0", [](SweepSettings& s) { s.pair_distance = 0; }, false},
      {"partner at the range", [](SweepSettings& s) { s.partner_distance = 40; }, true},
      {"partner beyond the range", [](SweepSettings& s) { s.partner_distance = 41; }, false},
      {"range 10001",
       [](SweepSettings& s) {
         s.range = 10001;
         // Raised along with the range, so that the row is not refused merely for an interference
         // range below the range.
         s.interference_range = 10001;
       },
       false},
      {"interference below range", [](SweepSettings& s) { s.interference_range = 39; }, false},
      {"flow pattern 2", [](SweepSettings& s) { s.flows = static_cast<FlowPattern>(2); }, false},
      {"cw-min 0", [](SweepSettings& s) { s.cw_min = 0; }, false},
      {"cw-min above cw-max", [](SweepSettings& s) { s.cw_max = 14; }, false},
      {"cw-max 1024", [](SweepSettings& s) { s.cw_max = 1024; }, false},
      {"retry limit 32", [](SweepSettings& s) { s.retry_limit = 32; }, false},
      {"retry limit -1", [](SweepSettings& s) { s.retry_limit = -1; }, false},
      {"rate 11", [](SweepSettings& s) { s.data_rate = 11; }, false},
      {"rate 6", [](SweepSettings& s) { s.data_rate = 6; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh defaults for each row, so no change carries over to the next.
    SweepSettings s;
    c.change(s);
    EXPECT_EQ(s.IsPossible(), c.possible);
  }
}

}  // namespace
}  // namespace quorlen
