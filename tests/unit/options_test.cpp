// The command line: parsing of good and bad input, the usage and the messages.
#include "cli/options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/study_cases.h"
#include "output/files/message_text.h"
#include "output_test_support.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

// Lays the arguments out as main() receives them: the program name in front, then one writable
// char pointer per string. The vector is taken by value because the pointers lead into this
// function's own copies, which live until ParseOptions has returned.
ParsedOptions Parse(std::vector<std::string> args) {
  // The name goes in before any pointer is taken: the insertion moves the strings, and pointers
  // taken earlier would dangle.
  args.insert(args.begin(), "quorlen");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null stands at argv[argc], as in main(), and is not counted: {"--seed", "4"} gives
  // an argc of 3 and an argv of four entries.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data());
}

// Payload sizes 100, 200, ... in bytes, `count` of them.
std::vector<int32_t> Sizes(int32_t count) {
  std::vector<int32_t> sizes;
  for (int32_t k = 1; k <= count; ++k) sizes.push_back(100 * k);
  return sizes;
}

// Joins Sizes(count) into the text of a --payload value, with a comma before every size but the
// first: 3 gives "100,200,300", 0 an empty string. Being built from Sizes, it cannot drift from
// the list the test expects.
std::string SizeList(int32_t count) {
  std::string list;
  for (const int32_t size : Sizes(count)) list += (list.empty() ? "" : ",") + std::to_string(size);
  return list;
}

// Each case pairs a command line with the defaults plus the changes it must make. All the fields
// listed at the end are compared, not just the one an option names, so an option that disturbs
// another of them fails too. The generator, jobs, shards and merging are left to the next test.
TEST(OptionsTest, AcceptedInputSetsTheConfiguration) {
  struct Case {
    std::vector<std::string> args;
    RunConfig expected;
  };
  const RunConfig d;
  // Applies a change to a fresh copy of the defaults and returns the copy. Since d itself stays as
  // it is, no case sees the changes of another.
  auto with = [&d](auto change) {
    RunConfig c = d;
    change(c);
    return c;
  };
  const std::vector<Case> cases = {
      {{"--seed", "1"}, with([](RunConfig& c) {
         // A seed takes two fields: has_seed is false by default and tells a given seed from none,
         // so an expected seed has to set both.
         c.has_seed = true;
         c.seed = 1;
       })},
      {{"--seed=2147483646"}, with([](RunConfig& c) {
         c.has_seed = true;
         c.seed = 2147483646;
       })},
      {{"--seed", "5", "--seed", "6"}, with([](RunConfig& c) {
         // Repeating an option is no error: the later value replaces the earlier one, so nothing
         // of the 5 remains.
         c.has_seed = true;
         c.seed = 6;
       })},
      {{"--ticks", "10", "--warmup", "0"}, with([](RunConfig& c) {
         // Both values have to come down together: the default warmup of 10000000 would lie far
         // beyond a run of 10 ticks.
         c.ticks = 10;
         c.warmup = 0;
       })},
      // The warmup is compared with the ticks after all options are read.
      {{"--warmup", "9", "--ticks", "10"}, with([](RunConfig& c) {
         // The statistics window is ticks less warmup, here 10 - 9 = 1 tick. Read in order, the 9
         // first meets the default ticks and the 10 comes only afterwards.
         c.ticks = 10;
         c.warmup = 9;
       })},
      {{"--ticks=4000000000", "--warmup=3999999999"}, with([](RunConfig& c) {
         // Both numbers lie above 2147483647, the largest signed 32-bit value, so a parser or
         // field of that width would show here.
         c.ticks = 4000000000ull;
         c.warmup = 3999999999ull;
       })},
      {{"--trials", "1"}, with([](RunConfig& c) { c.trials = 1; })},
      {{"--trials=100"}, with([](RunConfig& c) { c.trials = 100; })},
      {{"--max-load", "0"}, with([](RunConfig& c) { c.max_load = 0; })},
      {{"--max-load=1000"}, with([](RunConfig& c) { c.max_load = 1000; })},
      // A load list sets the highest load; the plain 0, 1, ..., N is the
      // default sweep of --max-load N and kept as no list at all.
      {{"--loads", "0,10,20,30"}, with([](RunConfig& c) {
         c.loads = {0, 10, 20, 30};
         c.max_load = 30;
       })},
      {{"--loads=5:35:10"}, with([](RunConfig& c) {
         // The form is first:last:step with the last value included when a step lands on it: 5,
         // 15, 25, 35.
         c.loads = {5, 15, 25, 35};
         c.max_load = 35;
       })},
      {{"--loads", "7:9:5"}, with([](RunConfig& c) {
         // The step from 7 leads to 12, past the end at 9, so 7 is the only load. The highest load
         // is then 7, the largest one in the list, and not the 9 that was typed.
         c.loads = {7};
         c.max_load = 7;
       })},
      {{"--loads", "1000"}, with([](RunConfig& c) {
         c.loads = {1000};
         c.max_load = 1000;
       })},
      {{"--loads", "0:35:1"}, with([](RunConfig& c) { c.max_load = 35; })},
      {{"--loads", "0,1,2"}, with([](RunConfig& c) { c.max_load = 2; })},
      {{"--out", "/tmp/q r"}, with([](RunConfig& c) { c.out_dir = "/tmp/q r"; })},
      {{"--out=a=b"}, with([](RunConfig& c) { c.out_dir = "a=b"; })},
      {{"--out", "--x"}, with([](RunConfig& c) { c.out_dir = "--x"; })},  // a value, not an option
      {{"--rts-threshold", "0"}, with([](RunConfig& c) { c.rts_threshold = 0; })},
      {{"--rts-threshold=100000"}, with([](RunConfig& c) { c.rts_threshold = 100000; })},
      {{"--payload", "29"}, with([](RunConfig& c) { c.payloads = {29}; })},
      {{"--payload=500,1500"}, with([](RunConfig& c) {
         c.payloads = {500, 1500};
       })},
      {{"--payload", "29,64,500,2304"}, with([](RunConfig& c) {
         c.payloads = {29, 64, 500, 2304};
       })},
      {{"--payload", SizeList(16)}, with([](RunConfig& c) { c.payloads = Sizes(16); })},
      {{"--payload", "64", "--payload", "500"}, with([](RunConfig& c) { c.payloads = {500}; })},
      {{"--pairs", "1", "--pair-distance", "10000"}, with([](RunConfig& c) {
         c.pairs = 1;
         c.pair_distance = 10000;
       })},
      // 32 flows x 375 Mbit/s is exactly one packet of 1500 bytes per tick.
      {{"--pairs=32", "--max-load", "375"}, with([](RunConfig& c) {
         c.pairs = 32;
         c.max_load = 375;
       })},
      // A partner exactly the range away is in range.
      {{"--partner-distance", "40"}, with([](RunConfig& c) { c.partner_distance = 40; })},
      // The interference range follows the range unless it is given.
      {{"--range", "60"}, with([](RunConfig& c) {
         c.range = 60;
         c.interference_range = 60;
       })},
      {{"--interference-range", "100", "--range", "60"}, with([](RunConfig& c) {
         // The order is the point here: --range comes second and must not overwrite the 100 given
         // before it.
         c.range = 60;
         c.interference_range = 100;
       })},
      {{"--range", "1", "--partner-distance", "1", "--interference-range", "1"},
       with([](RunConfig& c) {
         // The partner distance is missing from the changes because 1 is its default already. It
         // equals the range, the edge at which a partner still counts as reachable.
         c.range = 1;
         c.interference_range = 1;
       })},
      {{"--flows", "both", "--max-load", "46"}, with([](RunConfig& c) {
         c.flows = FlowPattern::BOTH;
         c.max_load = 46;  // 10 flows x 46 <= 8 x 1500
       })},
      {{"--cw-min", "1", "--cw-max", "1"}, with([](RunConfig& c) {
         // The two bounds may be equal. The next case reaches the same edge from the other side,
         // with a minimum of 1023 against the default maximum of 1023.
         c.cw_min = 1;
         c.cw_max = 1;
       })},
      {{"--cw-min=1023"}, with([](RunConfig& c) { c.cw_min = 1023; })},
      {{"--retry-limit", "0"}, with([](RunConfig& c) { c.retry_limit = 0; })},
      {{"--retry-limit", "31"}, with([](RunConfig& c) { c.retry_limit = 31; })},
      {{"--data-rate", "6"}, with([](RunConfig& c) { c.data_rate = 6; })},
      {{"--data-rate=48"}, with([](RunConfig& c) { c.data_rate = 48; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedOptions p = Parse(c.args);
    // A refused command line ends the test here with its message, as there would be no
    // configuration worth comparing. The checks below go on after a failure, so one run shows
    // every field that differs.
    ASSERT_EQ(p.action, ParsedOptions::RUN) << p.error;
    EXPECT_EQ(p.config.ticks, c.expected.ticks);
    EXPECT_EQ(p.config.warmup, c.expected.warmup);
    EXPECT_EQ(p.config.trials, c.expected.trials);
    EXPECT_EQ(p.config.max_load, c.expected.max_load);
    EXPECT_EQ(p.config.loads, c.expected.loads);
    EXPECT_EQ(p.config.has_seed, c.expected.has_seed);
    EXPECT_EQ(p.config.seed, c.expected.seed);
    EXPECT_EQ(p.config.out_dir, c.expected.out_dir);
    EXPECT_EQ(p.config.rts_threshold, c.expected.rts_threshold);
    EXPECT_EQ(p.config.payloads, c.expected.payloads);
    EXPECT_EQ(p.config.pairs, c.expected.pairs);
    EXPECT_EQ(p.config.pair_distance, c.expected.pair_distance);
    EXPECT_EQ(p.config.partner_distance, c.expected.partner_distance);
    EXPECT_EQ(p.config.range, c.expected.range);
    EXPECT_EQ(p.config.interference_range, c.expected.interference_range);
    EXPECT_EQ(p.config.flows, c.expected.flows);
    EXPECT_EQ(p.config.cw_min, c.expected.cw_min);
    EXPECT_EQ(p.config.cw_max, c.expected.cw_max);
    EXPECT_EQ(p.config.retry_limit, c.expected.retry_limit);
    EXPECT_EQ(p.config.data_rate, c.expected.data_rate);
  }
}

TEST(OptionsTest, StreamsJobsShardsAndMerge) {
  const ParsedOptions pool = Parse({"--rng", "philox", "--jobs", "0"});
  ASSERT_EQ(pool.action, ParsedOptions::RUN) << pool.error;
  EXPECT_EQ(pool.config.rng, StreamKind::PHILOX);
  EXPECT_EQ(pool.config.jobs, 0);
  // The shard is written index/count, and the index may be as large as the count.
  const ParsedOptions shard = Parse({"--rng=philox", "--seed", "9", "--shard", "100000/100000"});
  ASSERT_EQ(shard.action, ParsedOptions::RUN) << shard.error;
  EXPECT_EQ(shard.config.shard_index, 100000);
  EXPECT_EQ(shard.config.shard_count, 100000);
  const ParsedOptions merge = Parse({"--merge", "--out", "r"});
  ASSERT_EQ(merge.action, ParsedOptions::RUN) << merge.error;
  EXPECT_TRUE(merge.config.merge);
  EXPECT_EQ(Parse({}).config.rng, StreamKind::RAN1);
}

// Some of these values follow from others: 72 load points are 2 trials of the 36 loads 0 to 35, 10
// nodes are 5 pairs of two, and 5 flows are one per pair, as only --flows both doubles them. The
// interference range of 40 is taken from the range.
TEST(OptionsTest, DefaultsAreTheBuiltInRun) {
  const RunConfig c = Parse({}).config;
  EXPECT_EQ(c.ticks, 40000000u);
  EXPECT_EQ(c.warmup, 10000000u);
  EXPECT_EQ(c.WindowLength(), 30000000u);
  EXPECT_EQ(c.trials, 2);
  EXPECT_EQ(c.max_load, 35);
  EXPECT_EQ(c.LoadPoints(), 72);
  EXPECT_FALSE(c.has_seed);
  EXPECT_EQ(c.out_dir, "./result");
  EXPECT_EQ(c.rts_threshold, 100000);
  EXPECT_EQ(c.payloads, std::vector<int32_t>{1500});
  EXPECT_EQ(c.NodeCount(), 10);
  EXPECT_EQ(c.FlowCount(), 5);
  EXPECT_EQ(c.pair_distance, 30);
  EXPECT_EQ(c.partner_distance, 1);
  EXPECT_EQ(c.range, 40);
  EXPECT_EQ(c.interference_range, 40);
  EXPECT_EQ(c.cw_min, 15);
  EXPECT_EQ(c.cw_max, 1023);
  EXPECT_EQ(c.retry_limit, 7);
  EXPECT_EQ(c.data_rate, 54);
  EXPECT_FALSE(IsStudy(c));
}

// run.json names every option with the value the run used.
TEST(OptionsTest, DescribeOptionsGivesEveryOptionItsValue) {
  const ParsedOptions p =
      Parse({"--seed", "7", "--pairs", "3", "--flows", "both", "--range", "50", "--cw-max", "255",
             "--data-rate", "12", "--rts-threshold", "0,100000", "--pair-distance", "30,45"});
  ASSERT_EQ(p.action, ParsedOptions::RUN) << p.error;
  std::map<std::string, OptionValue> described;
  // Keyed by name, the map drops the order of the rows, and a name that came twice would keep its
  // later value only.
  for (const RunOption& o : DescribeOptions(p.config)) described[o.name] = o.value;
  // The alternatives are spelled out because variants are equal only if they hold the same type.
  // Options that take a list are described as text, even with one entry, and an option without a
  // value holds monostate. The interference range is 50 because it follows --range.
  const std::map<std::string, OptionValue> expected = {
      {"seed", int64_t{7}},
      {"ticks", int64_t{40000000}},
      {"warmup", int64_t{10000000}},
      {"trials", int64_t{2}},
      {"max-load", int64_t{35}},
      {"loads", std::monostate{}},
      {"out", std::string("./result")},
      {"rts-threshold", std::string("0,100000")},
      {"payload", std::string("1500")},
      {"pairs", int64_t{3}},
      {"pair-distance", std::string("30,45")},
      {"partner-distance", int64_t{1}},
      {"range", int64_t{50}},
      {"interference-range", int64_t{50}},
      {"flows", std::string("both")},
      {"cw-min", int64_t{15}},
      {"cw-max", int64_t{255}},
      {"retry-limit", int64_t{7}},
      {"data-rate", int64_t{12}},
      {"plain-ticks", false},
      {"rng", std::string("ran1")},
      {"jobs", int64_t{1}},
      {"shard", std::monostate{}},
      {"merge", false},
      {"resume", false},
  };
  // Comparing whole maps catches a missing or an additional option as well as a wrong value, so a
  // new option needs a row above.
  EXPECT_EQ(described, expected);
  // std::get throws if the variant holds anything but monostate, so a first option that has a
  // value in a default run fails the test here.
  EXPECT_EQ(std::get<std::monostate>(DescribeOptions(RunConfig{})[0].value), std::monostate{});
}

// --help is made from the same rows as the parser: every option is in it,
// and no line is wider than a terminal.
TEST(OptionsTest, UsageNamesEveryOptionWithinEightyColumns) {
  const std::string usage = UsageText();
  for (const OptionRow& row : OptionRows()) {
    // The spaces belong to the search: the two in front tie the flag to the start of an option's
    // row, not to a mention in another text, and the one behind keeps --pair from passing as found
    // in --pairs.
    EXPECT_NE(usage.find("  " + Flag(row) + " "), std::string::npos) << row.name;
  }
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_NE(usage.find("a line of station pairs (default five)"), std::string::npos);
  EXPECT_NE(usage.find("  --pairs F      station pairs"), std::string::npos);
  EXPECT_NE(usage.find("the value of --range)"), std::string::npos);
  // An option's text starts on its line or, after a long name, on the next
  // one, and goes on in the same column.
  std::istringstream again(usage);
  for (std::string line; std::getline(again, line);) {
    // rfind with position 0 looks at the start of the line only. Rows that begin an option are
    // skipped, as are headings and empty lines, which leaves the continuation lines.
    if (line.rfind("  --", 0) == 0 || line.rfind(" ", 0) != 0) continue;
    // Columns count from 0: "  --pairs F" takes 11 characters and six spaces follow, so its text
    // starts at 17.
    EXPECT_EQ(line.find_first_not_of(' '), 17u) << line;
  }
}

// A mistyped option is answered with the nearest known one, if any is near.
TEST(OptionsTest, UnknownOptionNamesTheNearestKnownOne) {
  const struct {
    const char* typed;
    const char* suggested;  // empty: none is near enough
  } cases[] = {
      {"--trails", "--trials"},  // two letters swapped
      {"--tick", "--ticks"},
      {"--seeed", "--seed"},
      {"--max_load", "--max-load"},
      {"--interference_range=50", "--interference-range"},
      {"--datarate", "--data-rate"},
      {"--rts", "--rts-threshold"},  // the one option that starts so
      {"--t", ""},                   // ticks or trials
      {"--bogus", ""},
      {"--x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const ParsedOptions p = Parse({c.typed});
    ASSERT_EQ(p.action, ParsedOptions::ERROR);
    const std::string typed(c.typed);
    // The message names the option without its value: "--interference_range=50" is reported as
    // "--interference_range". Without an equals sign, find returns npos and substr keeps the whole
    // text.
    const std::string unknown = typed.substr(0, typed.find('=')) + ": unknown option";
    EXPECT_EQ(p.error, *c.suggested ? unknown + "; did you mean " + c.suggested + "?" : unknown);
  }
}

// The answer waits until the whole line is read, so a bad argument before or after --help still
// gives an error. Of --help and --version, the one given first wins.
TEST(OptionsTest, HelpAndVersionAnswerOnlyAGoodCommandLine) {
  EXPECT_EQ(Parse({"--help"}).action, ParsedOptions::HELP);
  EXPECT_EQ(Parse({"--version"}).action, ParsedOptions::VERSION);
  EXPECT_EQ(Parse({"--seed", "4", "--help"}).action, ParsedOptions::HELP);
  EXPECT_EQ(Parse({"--version", "--help"}).action, ParsedOptions::VERSION);
  // What the run would refuse together (the window) is no matter for --help.
  EXPECT_EQ(Parse({"--help", "--ticks", "1000"}).action, ParsedOptions::HELP);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--seed", "4", "--help", "junk"}, {"--version", "stray"}, {"--help", "--seed", "x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Parse(args).action, ParsedOptions::ERROR);
  }
}

// Every value in a message is shown on the message's one line, as it was given.
TEST(MessageTextTest, EscapesWhatWouldBreakOrHideTheLine) {
  struct Case {
    std::string value;
    std::string shown;
  };
  // Newline, tab and carriage return have short escapes; other unprintable bytes become \x and two
  // hex digits each. Being valid UTF-8 is not enough: c2 85 decodes properly to U+0085 but is a
  // control character, while c2 a0, U+00A0, passes unchanged.
  const Case cases[] = {
      {"", ""},
      {"./result-2 a=b", "./result-2 a=b"},
      {"12\n", "12\\n"},
      {"a\tb\rc", "a\\tb\\rc"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31m", "\\x1b[31m"},  // a terminal sequence is shown, not obeyed
      {"\x7f", "\\x7f"},
      {"C:\\n", "C:\\\\n"},  // a backslash of the value is told apart from an escape
      {"\xff", "\\xff"},
      {"結果/1500", "結果/1500"},                    // printable UTF-8 stays readable
      {"\xe7\xb5", "\\xe7\\xb5"},                    // a character cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xc2\x85", "\\xc2\\x85"},                    // the C1 control NEL
      {"\xc2\xa0", "\xc2\xa0"},                      // no-break space, printable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    EXPECT_EQ(EscapeForMessage(c.value), c.shown);
  }
  // The quotes make an empty value visible, where escaping alone would leave a gap in the message.
  EXPECT_EQ(QuoteForMessage(""), "''");
}

TEST(OptionsTest, ErrorsShowTheValueEscapedOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Values and stray arguments stand in quotes, unknown options without them. A leading dash is
  // enough to be taken for an option, as with "-\xff", while an empty string counts as a stray
  // argument.
  const Case cases[] = {
      {{"--seed", "12\n"}, "--seed: '12\\n' is not a whole number"},
      {{"--trials=\xff"}, "--trials: '\\xff' is not a whole number"},
      {{"--bo\ngus"}, "--bo\\ngus: unknown option"},
      {{"-\xff"}, "-\\xff: unknown option"},
      {{""}, "'': unexpected argument"},
      {{"--seed", "3", "a\nb"}, "'a\\nb': unexpected argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedOptions p = Parse(c.args);
    EXPECT_EQ(p.action, ParsedOptions::ERROR);
    EXPECT_EQ(p.error, c.error);
  }
}

}  // namespace
}  // namespace quorlen
