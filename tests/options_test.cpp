// The command line: parsing of good input, and the real binary on bad input,
// --help, --version and a short run.
#include "driver/options.h"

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

#include "driver/option_table.h"
#include "driver/study_cases.h"
#include "output/files/message_text.h"
#include "output_test_support.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

// Runs ParseOptions in-process on `args` as a shell would pass them. The list is taken by value
// because the program name is inserted at its front and the parser gets mutable pointers into
// these very strings, which live until the call has returned.
ParsedOptions Parse(std::vector<std::string> args) {
  // The insertion must come before the pointers are collected, since it can move the strings and
  // leave earlier pointers dangling.
  args.insert(args.begin(), "quorlen");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The list ends in a null pointer, as the argv of main does, but argc leaves it out: for one
  // option, args.size() is 2 while argv holds 3 entries.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data());
}

// Payload sizes 100, 200, ... in bytes, `count` of them.
std::vector<int32_t> Sizes(int32_t count) {
  // The sizes are strictly increasing and, at the counts used here, inside the accepted range of
  // 29 to 2304: 16 sizes end at 1600 and 17 at 1700. A list of 17 can therefore be refused for its
  // length alone.
  std::vector<int32_t> sizes;
  for (int32_t k = 1; k <= count; ++k) sizes.push_back(100 * k);
  return sizes;
}

// Sizes(count) as the text of a list option, so SizeList(3) is "100,200,300". The same text serves
// options other than --payload: 65 values end at 6500, which is still a valid RTS threshold.
std::string SizeList(int32_t count) {
  std::string list;
  // The comma goes before each element but the first, because a leading or trailing comma would
  // make an empty element, which the parser refuses.
  for (const int32_t size : Sizes(count)) list += (list.empty() ? "" : ",") + std::to_string(size);
  return list;
}

// Each row gives a command line and the whole configuration it must lead to. The expected value
// starts from the defaults, so a row also checks that the options it does not mention keep theirs.
// Many rows sit exactly on a limit whose other side is refused in kBadInputs.
TEST(OptionsTest, AcceptedInputSetsTheConfiguration) {
  struct Case {
    std::vector<std::string> args;
    RunConfig expected;
  };
  const RunConfig d;
  // Applies `change` to a copy of the defaults, so a row names just the fields that differ and `d`
  // stays the same for all rows.
  auto with = [&d](auto change) {
    RunConfig c = d;
    change(c);
    return c;
  };
  const std::vector<Case> cases = {
      {{"--seed", "1"}, with([](RunConfig& c) {
         // has_seed is set apart from the value because a run without --seed takes its seed from
         // the clock. The seeds 1 and 2147483646 are the ends of the range; 0 and 2147483647 are
         // refused.
         c.has_seed = true;
         c.seed = 1;
       })},
      {{"--seed=2147483646"}, with([](RunConfig& c) {
         c.has_seed = true;
         c.seed = 2147483646;
       })},
      {{"--seed", "5", "--seed", "6"}, with([](RunConfig& c) {
         // When an option is repeated, the last value wins. The tests of the binary rely on this
         // when they put their own --out in front of a row's arguments.
         c.has_seed = true;
         c.seed = 6;
       })},
      {{"--ticks", "10", "--warmup", "0"}, with([](RunConfig& c) {
         // 10 is the smallest tick count accepted, since 0 is out of range and the count must be a
         // multiple of 10. A warmup of 0 makes the window cover the whole run.
         c.ticks = 10;
         c.warmup = 0;
       })},
      // The warmup is compared with the ticks after all options are read.
      {{"--warmup", "9", "--ticks", "10"}, with([](RunConfig& c) {
         c.ticks = 10;
         c.warmup = 9;
       })},
      {{"--ticks=4000000000", "--warmup=3999999999"}, with([](RunConfig& c) {
         // The largest tick count with the largest warmup that is still below it. Neither value
         // fits a signed 32-bit integer, so this row also guards the width of the parsing and of
         // the fields.
         c.ticks = 4000000000ull;
         c.warmup = 3999999999ull;
       })},
      {{"--trials", "1"}, with([](RunConfig& c) { c.trials = 1; })},
      {{"--trials=100"}, with([](RunConfig& c) { c.trials = 100; })},
      {{"--max-load", "0"}, with([](RunConfig& c) { c.max_load = 0; })},
      {{"--max-load=1000"}, with([](RunConfig& c) { c.max_load = 1000; })},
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
         // 32 x 375 = 12000 Mbit/s is 12000 bits per microsecond, and 1500 bytes are 12000 bits.
         // One step more, 376, gives 12032 and is refused in kBadInputs.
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
         // --interference-range comes first here, so a later --range must not overwrite a value
         // that was given. The default can be filled in only after all options are read.
         c.range = 60;
         c.interference_range = 100;
       })},
      {{"--range", "1", "--partner-distance", "1", "--interference-range", "1"},
       with([](RunConfig& c) {
         // The partner distance is missing from the expected changes because the 1 given here is
         // also its default. It must be given a value no greater than the range, which is at its
         // minimum of 1.
         c.range = 1;
         c.interference_range = 1;
       })},
      {{"--flows", "both", "--max-load", "46"}, with([](RunConfig& c) {
         c.flows = FlowPattern::BOTH;
         c.max_load = 46;  // 10 flows x 46 <= 8 x 1500
       })},
      {{"--cw-min", "1", "--cw-max", "1"}, with([](RunConfig& c) {
         // Equal window limits are allowed; only a minimum above the maximum is refused. The next
         // row reaches the same edge at the top, where 1023 meets the default maximum.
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
    // The configuration is worth comparing only when the parse succeeded. A failure here ends the
    // whole test, so later rows are not tried, and p.error says why the row was refused.
    ASSERT_EQ(p.action, ParsedOptions::RUN) << p.error;
    EXPECT_EQ(p.config.ticks, c.expected.ticks);
    EXPECT_EQ(p.config.warmup, c.expected.warmup);
    EXPECT_EQ(p.config.trials, c.expected.trials);
    EXPECT_EQ(p.config.max_load, c.expected.max_load);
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

// Covers the fields that the table above does not compare. These options depend on each other:
// other job counts than 1 need philox, a shard needs philox and a seed, and --merge accepts only
// --out beside it.
TEST(OptionsTest, StreamsJobsShardsAndMerge) {
  const ParsedOptions pool = Parse({"--rng", "philox", "--jobs", "0"});
  ASSERT_EQ(pool.action, ParsedOptions::RUN) << pool.error;
  EXPECT_EQ(pool.config.rng, StreamKind::PHILOX);
  EXPECT_EQ(pool.config.jobs, 0);
  // The shard is written K/N and counted from 1, so K = N is the last shard and 0/4 is out of
  // range. 100000 is also the largest N, and the index is stored as typed, without a shift to
  // zero.
  const ParsedOptions shard = Parse({"--rng=philox", "--seed", "9", "--shard", "100000/100000"});
  ASSERT_EQ(shard.action, ParsedOptions::RUN) << shard.error;
  EXPECT_EQ(shard.config.shard_index, 100000);
  EXPECT_EQ(shard.config.shard_count, 100000);
  const ParsedOptions merge = Parse({"--merge", "--out", "r"});
  ASSERT_EQ(merge.action, ParsedOptions::RUN) << merge.error;
  EXPECT_TRUE(merge.config.merge);
  EXPECT_EQ(Parse({}).config.rng, StreamKind::RAN1);
}

TEST(OptionsTest, DefaultsAreTheBuiltInRun) {
  const RunConfig c = Parse({}).config;
  EXPECT_EQ(c.ticks, 40000000u);
  EXPECT_EQ(c.warmup, 10000000u);
  // The window is what remains after the warmup: 40000000 - 10000000 ticks.
  EXPECT_EQ(c.WindowLength(), 30000000u);
  EXPECT_EQ(c.trials, 2);
  EXPECT_EQ(c.max_load, 35);
  // Loads run from 0 to max_load inclusive, so a trial has 35 + 1 = 36 load points and two trials
  // have 72.
  EXPECT_EQ(c.LoadPoints(), 72);
  EXPECT_FALSE(c.has_seed);
  EXPECT_EQ(c.out_dir, "./result");
  EXPECT_EQ(c.rts_threshold, 100000);
  EXPECT_EQ(c.payloads, std::vector<int32_t>{1500});
  // Five pairs give ten nodes, and with the default pattern one flow per pair. With --flows both,
  // each pair would carry two.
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
  // The rows are keyed by name, so their order does not matter, while the comparison of whole maps
  // fails on a missing option, an extra one or a value of another type.
  std::map<std::string, OptionValue> described;
  for (const RunOption& o : DescribeOptions(p.config)) described[o.name] = o.value;
  // The type is part of the expectation. A single number is an integer and a list is its text, but
  // payload is text even for one size. Switches are booleans, and a shard that was not given has
  // no value. The interference range shows 50 although it was not given, because it follows
  // --range.
  const std::map<std::string, OptionValue> expected = {
      {"seed", int64_t{7}},
      {"ticks", int64_t{40000000}},
      {"warmup", int64_t{10000000}},
      {"trials", int64_t{2}},
      {"max-load", int64_t{35}},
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
  EXPECT_EQ(described, expected);
  // The first row is the seed, which has no value in a default configuration. std::get throws if
  // the variant holds another alternative, so a seed described as 0 would fail here.
  EXPECT_EQ(std::get<std::monostate>(DescribeOptions(RunConfig{})[0].value), std::monostate{});
}

// --help is made from the same rows as the parser: every option is in it,
// and no line is wider than a terminal.
TEST(OptionsTest, UsageNamesEveryOptionWithinEightyColumns) {
  const std::string usage = UsageText();
  for (const OptionRow& row : OptionRows()) {
    // The two leading spaces and the one behind tie the match to an option's own row, so a mention
    // of the flag inside another option's text, such as "the value of --range)", does not count.
    EXPECT_NE(usage.find("  " + Flag(row) + " "), std::string::npos) << row.name;
  }
  std::istringstream lines(usage);
  // Each line has at most 79 characters, which leaves the last column of an 80-column terminal
  // free.
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_NE(usage.find("a line of station pairs (default five)"), std::string::npos);
  EXPECT_NE(usage.find("  --pairs F      station pairs"), std::string::npos);
  EXPECT_NE(usage.find("the value of --range)"), std::string::npos);
  // An option's text starts on its line or, after a long name, on the next
  // one, and goes on in the same column.
  std::istringstream again(usage);
  for (std::string line; std::getline(again, line);) {
    // rfind with position 0 tests for a prefix. Rows that open an option, and headings or blank
    // lines that do not start with a space, are skipped; what remains is continuation text.
    if (line.rfind("  --", 0) == 0 || line.rfind(" ", 0) != 0) continue;
    // Column 17 is where the text of a short row starts: in "  --pairs F      station pairs", two
    // spaces, nine characters and six spaces come before it.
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
  // A suggestion never makes the option work: the action stays ERROR, even for --rts, which can
  // mean just one option.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const ParsedOptions p = Parse({c.typed});
    ASSERT_EQ(p.action, ParsedOptions::ERROR);
    const std::string typed(c.typed);
    // A value typed with '=' is left out of the message, so "--interference_range=50" is reported
    // without "=50". Without '=', find returns npos and substr keeps the whole text.
    const std::string unknown = typed.substr(0, typed.find('=')) + ": unknown option";
    EXPECT_EQ(p.error, *c.suggested ? unknown + "; did you mean " + c.suggested + "?" : unknown);
  }
}

TEST(OptionsTest, HelpAndVersionAnswerOnlyAGoodCommandLine) {
  EXPECT_EQ(Parse({"--help"}).action, ParsedOptions::HELP);
  EXPECT_EQ(Parse({"--version"}).action, ParsedOptions::VERSION);
  EXPECT_EQ(Parse({"--seed", "4", "--help"}).action, ParsedOptions::HELP);
  // Of two such requests the first one given is answered.
  EXPECT_EQ(Parse({"--version", "--help"}).action, ParsedOptions::VERSION);
  // What the run would refuse together (the window) is no matter for --help.
  EXPECT_EQ(Parse({"--help", "--ticks", "1000"}).action, ParsedOptions::HELP);
  // A fault in a single argument wins over --help and --version, wherever it stands, so the whole
  // line has to be read before either is answered. This differs from the case above, where 1000
  // ticks are below the default warmup and only a run would object.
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
  // The value with a NUL byte is built with an explicit length of 3, since a string made from the
  // bare literal would end at the NUL. The UTF-8 rows separate well-formed printable characters,
  // which pass unchanged, from malformed sequences and control characters, which are shown byte by
  // byte in hex.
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
  // An empty value would leave nothing to see in a message, so the quotes are what shows it.
  EXPECT_EQ(QuoteForMessage(""), "''");
}

TEST(OptionsTest, ErrorsShowTheValueEscapedOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Values and stray arguments stand in quotes, while option names are escaped but not quoted. The
  // whole message is compared, so the wording is fixed here, unlike in kBadInputs, where a part of
  // it is enough.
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

// ---------------------------------------------------------------------------
// The real binary.

using testing_support::Quote;
using testing_support::RunResult;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, the
// same as an empty file, so a comparison of two files says little unless they are known to exist.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh directory that is removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quorlen_test_XXXXXX").string();
    // mkdtemp replaces the six X characters inside `pattern` itself, which is why it needs a
    // writable string and why the path is taken from `pattern` only after the call. If it fails,
    // the path stays empty.
    path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~TempDir() {
    std::error_code ignored;
    // An empty path means that no directory was made, so there is nothing to remove. The overload
    // with an error code keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs quorlen with `args` in the working directory `cwd`; standard output and
// error are captured outside it, so that `cwd` shows only what quorlen made.
RunResult RunQuorlen(const std::vector<std::string>& args, const fs::path& cwd) {
  // This directory disappears when the function returns, so both captured files are read into
  // `run` before that.
  const TempDir capture;
  // The binary starts only if the cd succeeded, and its path is resolved after the cd, so a
  // relative one would be looked up from `cwd`. Every argument is quoted separately, which lets
  // newlines, spaces and empty arguments reach quorlen as single words.
  std::string command = "cd " + Quote(cwd.string()) + " && " + Quote(QUORLEN_BINARY);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >" + Quote((capture.path() / "out").string());
  command += " 2>" + Quote((capture.path() / "err").string());
  RunResult run;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, from which the exit code has to be extracted. If the shell
  // did not exit normally, the status becomes -1, which equals none of the codes the tests expect.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(capture.path() / "out");
  run.err = ReadFile(capture.path() / "err");
  return run;
}

// One refused command line. `option` must follow "quorlen: " directly, while `problem` may stand
// anywhere in that line, so a row can quote as much of the wording as matters.
struct BadInput {
  std::vector<std::string> args;
  std::string option;   // named at the start of the message
  std::string problem;  // what the message says is wrong
};

// Some rows sit just past a limit. At payload 29 a packet has 232 bits, so five flows at 47 Mbit/s
// ask for 235 per tick, while 46 would give 230. In the row with 128 cases, 8 thresholds times 8
// pair counts make exactly the 64 allowed, and the two ranges double that. The message names
// --range although --pairs is typed after it, so the lists are not counted in the order typed.
const std::vector<BadInput> kBadInputs = {
    {{"--bogus"}, "--bogus", "unknown option"},
    {{"--bogus=3"}, "--bogus", "unknown option"},
    {{"-x"}, "-x", "unknown option"},
    {{"--t", "5"}, "--t", "unknown option"},  // no abbreviations, ambiguous or not
    {{"--tick", "1000"}, "--tick", "unknown option"},
    {{"--help=1"}, "--help", "takes no value"},
    {{"--seed"}, "--seed", "missing value"},
    {{"--out"}, "--out", "missing value"},
    {{"--seed", "abc"}, "--seed", "not a whole number"},
    {{"--seed", "3.5"}, "--seed", "not a whole number"},
    {{"--ticks", "10x"}, "--ticks", "not a whole number"},
    {{"--ticks=10x"}, "--ticks", "not a whole number"},
    {{"--ticks="}, "--ticks", "not a whole number"},
    {{"--ticks", " 10"}, "--ticks", "not a whole number"},
    {{"--seed", "0"}, "--seed", "out of range"},
    {{"--seed", "2147483647"}, "--seed", "out of range"},
    {{"--seed", "-1"}, "--seed", "out of range"},
    {{"--seed", "99999999999999999999"}, "--seed", "out of range"},
    {{"--ticks", "0"}, "--ticks", "out of range"},
    {{"--ticks", "4000000010"}, "--ticks", "out of range"},
    {{"--ticks", "15"}, "--ticks", "not a multiple of 10"},
    {{"--warmup", "4000000001"}, "--warmup", "out of range"},
    {{"--ticks", "1000", "--warmup", "1000"}, "--warmup", "not below"},
    {{"--warmup", "10000001", "--ticks", "10000000"}, "--warmup", "not below"},
    {{"--ticks", "1000"}, "--warmup", "not below"},  // the default warmup is 10000000
    {{"--trials", "0"}, "--trials", "out of range"},
    {{"--trials", "101"}, "--trials", "out of range"},
    {{"--max-load", "1001"}, "--max-load", "out of range"},
    {{"--max-load", "-1"}, "--max-load", "out of range"},
    {{"--out", ""}, "--out", "empty"},
    {{"--rts-threshold", "-1"}, "--rts-threshold", "out of range"},
    {{"--rts-threshold", "100001"}, "--rts-threshold", "out of range"},
    {{"--rts-threshold", "x"}, "--rts-threshold", "not a whole number"},
    {{"--rts-threshold"}, "--rts-threshold", "missing value"},
    {{"--payload", "28"}, "--payload", "out of range"},
    {{"--payload", "2305"}, "--payload", "out of range"},
    {{"--payload", "500,2305"}, "--payload", "2305 is out of range"},
    {{"--payload", "1500,1000"}, "--payload", "strictly increasing"},
    {{"--payload", "1500,1500"}, "--payload", "strictly increasing"},
    {{"--payload", "1500,"}, "--payload", "empty size"},
    {{"--payload", ",1500"}, "--payload", "empty size"},
    {{"--payload", "500,,1500"}, "--payload", "empty size"},
    {{"--payload="}, "--payload", "empty size"},
    {{"--payload", "500;1500"}, "--payload", "not a whole number"},
    {{"--payload", " 500"}, "--payload", "not a whole number"},
    {{"--payload", SizeList(17)}, "--payload", "more than 16 sizes"},
    {{"extra"}, "'extra'", "unexpected argument"},
    {{"--seed", "3", "extra"}, "'extra'", "unexpected argument"},
    {{""}, "''", "unexpected argument"},  // quoted, so that it shows
    {{"--help", "stray"}, "'stray'", "unexpected argument"},
    {{"--version", "--seed", "x"}, "--seed", "not a whole number"},
    {{"--seed", "12\n"}, "--seed: '12\\n'", "not a whole number"},
    // Regression: the unknown short option used to be reported under the name
    // of the argument before it.
    {{"--plain-ticks", "-xy"}, "-x", "unknown option"},
    {{"--rng", "mt19937"}, "--rng", "not ran1 or philox"},
    {{"--jobs", "-1"}, "--jobs", "out of range"},
    {{"--jobs", "1025"}, "--jobs", "out of range"},
    {{"--jobs", "2"}, "--jobs", "needs --rng philox"},  // ran1 is one sequence
    {{"--jobs", "0"}, "--jobs", "needs --rng philox"},
    {{"--rng", "philox", "--seed", "1", "--shard", "0/4"}, "--shard", "out of range"},
    {{"--rng", "philox", "--seed", "1", "--shard", "5/4"}, "--shard", "K is above N"},
    {{"--rng", "philox", "--seed", "1", "--shard", "4"}, "--shard", "not of the form K/N"},
    {{"--rng", "philox", "--seed", "1", "--shard", "a/b"}, "--shard", "not a whole number"},
    {{"--rng", "philox", "--seed", "1", "--shard", "1/100001"}, "--shard", "out of range"},
    {{"--rng", "philox", "--shard", "1/4"}, "--shard", "needs --seed"},
    {{"--seed", "1", "--shard", "1/4"}, "--shard", "needs --rng philox"},
    {{"--merge", "--seed", "3"}, "--merge", "only --out"},
    {{"--merge", "--pairs", "3"}, "--merge", "only --out"},
    {{"--trails", "3"}, "--trails", "unknown option; did you mean --trials?"},
    {{"--pairs", "0"}, "--pairs", "out of range (1 to 32)"},
    {{"--pairs", "33"}, "--pairs", "out of range (1 to 32)"},
    {{"--pairs", "x"}, "--pairs", "not a whole number"},
    {{"--pair-distance", "0"}, "--pair-distance", "out of range (1 to 10000)"},
    {{"--pair-distance", "10001"}, "--pair-distance", "out of range"},
    {{"--partner-distance", "41"}, "--partner-distance", "above the range (40)"},
    {{"--range", "0"}, "--range", "out of range (1 to 10000)"},
    {{"--interference-range", "39"}, "--interference-range", "39 is below the range (40)"},
    {{"--interference-range", "50", "--range", "60"}, "--interference-range", "below the range"},
    {{"--flows", "one"}, "--flows", "'one' is not pairs or both"},
    {{"--cw-min", "0"}, "--cw-min", "out of range (1 to 1023)"},
    {{"--cw-min", "64", "--cw-max", "32"}, "--cw-min", "64 is above --cw-max (32)"},
    {{"--cw-max", "1024"}, "--cw-max", "out of range (1 to 1023)"},
    {{"--retry-limit", "32"}, "--retry-limit", "out of range (0 to 31)"},
    {{"--retry-limit", "-1"}, "--retry-limit", "out of range"},
    {{"--data-rate", "11"}, "--data-rate", "11 is not one of 6, 9, 12, 18, 24, 36, 48 or 54"},
    {{"--data-rate", "99999999999999999999"}, "--data-rate", "is not one of"},
    {{"--data-rate", "54M"}, "--data-rate", "not a whole number"},
    // More than one arrival per tick on the whole line.
    {{"--pairs", "32", "--max-load", "400"}, "--max-load", "more than one packet per tick"},
    {{"--pairs", "32", "--max-load", "376"}, "--max-load", "more than one packet per tick"},
    {{"--pairs", "32", "--flows", "both", "--max-load", "200"}, "--max-load", "on each of 64"},
    {{"--payload", "29", "--max-load", "1000"}, "--max-load", "at payload 29"},
    {{"--payload", "29,1500", "--max-load", "47"}, "--max-load", "at payload 29"},
    // Lists of a study: each value checked, then every case as a single run.
    {{"--pairs", "3,3"}, "--pairs", "3 is given twice"},
    {{"--flows", "both,pairs,both"}, "--flows", "both is given twice"},
    {{"--pairs", "3,"}, "--pairs", "'3,' has an empty value"},
    {{"--pairs", "1,33"}, "--pairs", "33 is out of range"},
    {{"--data-rate", "6,11"}, "--data-rate", "11 is not one of"},
    {{"--rts-threshold", SizeList(65)}, "--rts-threshold", "more than 64 values"},
    {{"--rts-threshold", "0,1,2,3,4,5,6,7", "--range", "40,41", "--pairs", "1,2,3,4,5,6,7,8"},
     "--range",
     "the lists up to this one give 128 cases, more than 64"},
    {{"--range", "40,60", "--interference-range", "50"},
     "--interference-range",
     "in case range-60, 50 is below the range (60)"},
    {{"--pairs", "32", "--flows", "pairs,both", "--max-load", "200"},
     "--max-load",
     "in case flows-both, 200 Mbit/s on each of 64 flows"},
    {{"--cw-max", "32", "--cw-min", "15,64"}, "--cw-min", "in case cw-min-64, 64 is above"},
};

TEST(CommandLineTest, BadInputExitsTwoWithOneLineAndThePointerToHelp) {
  for (const BadInput& bad : kBadInputs) {
    SCOPED_TRACE(testing::PrintToString(bad.args));
    // A new directory for each row, so that something created by one row cannot be blamed on
    // another.
    const TempDir dir;
    // The --out of the test goes first, so a row's own --out overrides it, and a row that ends in
    // a bare --out still lacks its value.
    std::vector<std::string> args = {"--out", (dir.path() / "res").string()};
    args.insert(args.end(), bad.args.begin(), bad.args.end());
    const RunResult run = RunQuorlen(args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const size_t line_end = run.err.find('\n');
    // The checks below need a real position: with npos, line_end + 1 would wrap to 0 and the rest
    // would be the whole text.
    ASSERT_NE(line_end, std::string::npos) << run.err;
    const std::string line = run.err.substr(0, line_end);
    EXPECT_EQ(line.rfind("quorlen: " + bad.option, 0), 0u) << line;
    EXPECT_NE(line.find(bad.problem), std::string::npos) << line;
    // What follows the first line must be exactly the pointer to --help, so a second error message
    // or any trailing output fails the row.
    EXPECT_EQ(run.err.substr(line_end + 1), kTryHelpLine + std::string("\n"));
    // Neither the chosen root nor the default one was created.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CommandLineTest, HelpAndVersionPrintToStandardOutput) {
  const TempDir dir;
  const RunResult help = RunQuorlen({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  // Standard output must equal the text that UsageText returns in this process, so the binary adds
  // nothing around it, whereas the version constant has no newline of its own.
  EXPECT_EQ(help.out, UsageText());
  EXPECT_EQ(help.err, "");
  const RunResult version = RunQuorlen({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(kVersionLine) + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The smallest useful sweep: loads 0 and 1 Mbit/s in one trial. The warmup has to be given because
// its default is far above 1000 ticks and would be refused. "res" is relative and so ends up in
// the working directory of the run.
const std::vector<std::string> kShortRun = {"--seed",   "3",   "--ticks",    "1000",
                                            "--warmup", "100", "--max-load", "1",
                                            "--trials", "1",   "--out",      "res"};

// Splits at newlines and drops them. A final newline adds no empty entry, a last line without one
// is kept, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CommandLineTest, ShortRunPrintsTheSeedAndNineMarksPerLoadPoint) {
  const TempDir dir;
  const RunResult run = RunQuorlen(kShortRun, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "seed = 3"), 1);
  std::vector<std::string> bars;
  for (const std::string& line : lines) {
    if (line.rfind("  |", 0) == 0) bars.push_back(line);
  }
  // Load points 0 and 1 Mbit/s of the one trial.
  EXPECT_EQ(bars, (std::vector<std::string>{"  |=========|", "  |=========|"}));
  EXPECT_TRUE(fs::is_directory(dir.path() / "res/10node_design/1500/fig"));
  // "result" is the default root, which must not appear when --out names another.
  EXPECT_FALSE(fs::exists(dir.path() / "result"));
}

// Everything but the wall-clock lines depends on the seed alone.
TEST(CommandLineTest, SameSeedGivesTheSameOutput) {
  auto without_times = [](const std::string& text) {
    std::vector<std::string> kept;
    for (const std::string& line : Lines(text)) {
      // These prefixes have to match the printed text letter for letter, with its leading space
      // and its spelling. A line that is no longer recognised would stay in and make the
      // comparison depend on the clock.
      if (line.rfind(" elapsed time", 0) == 0 || line.rfind("ramaining time", 0) == 0 ||
          line.rfind("simulation run time", 0) == 0) {
        continue;
      }
      kept.push_back(line);
    }
    return kept;
  };
  // Separate directories keep the second run from meeting the results of the first.
  const TempDir first_dir;
  const TempDir second_dir;
  const RunResult first = RunQuorlen(kShortRun, first_dir.path());
  const RunResult second = RunQuorlen(kShortRun, second_dir.path());
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  const std::vector<std::string> kept = without_times(first.out);
  EXPECT_EQ(kept, without_times(second.out));
  // Two outputs that are nearly empty would also be equal, so a minimum length shows that there
  // was something to compare.
  EXPECT_GT(kept.size(), 20u);
}

// The lines from the one that names `payload_dir` on, without the wall-clock
// lines: what one payload pass printed.
std::vector<std::string> PassOutput(const std::string& out, const std::string& payload_dir) {
  std::vector<std::string> kept;
  bool in_pass = false;
  for (const std::string& line : Lines(out)) {
    // Once set, the flag stays set to the end of the output. The result is therefore one pass only
    // when that pass is the last, as 1500 is in "500,1500".
    in_pass = in_pass || line == payload_dir;
    if (!in_pass || line.rfind(" elapsed time", 0) == 0 || line.rfind("ramaining time", 0) == 0 ||
        line.rfind("simulation run time", 0) == 0) {
      continue;
    }
    kept.push_back(line);
  }
  return kept;
}

// result.txt ends with the wall-clock run time, which may differ.
std::string FileWithoutRunTime(const fs::path& path) {
  const std::string text = ReadFile(path);
  // The last occurrence is where the cut is made. In a file without that line rfind returns npos
  // and the text is kept whole, so the function can be used on every file of the catalogue.
  return text.substr(0, text.rfind("simulation run time : "));
}

std::vector<std::string> WithArgs(std::vector<std::string> args,
                                  const std::vector<std::string>& more) {
  // The extra arguments go last, so they would override an option already in `args`.
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Four load points, 0 to 3 Mbit/s, in one trial. The seed is left out on purpose, because one of
// the tests below needs the clock to supply it.
const std::vector<std::string> kPayloadRun = {
    "--ticks", "20000", "--warmup", "5000", "--trials", "1", "--max-load", "3", "--out", "res"};

// Each payload gets a complete sweep of its own, seeded with the same value;
// the 1500 pass is the run that --payload 1500 alone does.
TEST(CommandLineTest, PayloadListRunsOneCompleteSweepPerSize) {
  const TempDir both_dir;
  const TempDir alone_dir;
  const RunResult both =
      RunQuorlen(WithArgs(kPayloadRun, {"--seed", "9", "--payload", "500,1500"}), both_dir.path());
  const RunResult alone =
      RunQuorlen(WithArgs(kPayloadRun, {"--seed", "9", "--payload", "1500"}), alone_dir.path());
  ASSERT_EQ(both.status, 0) << both.err;
  ASSERT_EQ(alone.status, 0) << alone.err;

  const std::vector<std::string> lines = Lines(both.out);
  // Each pass prints the seed once, so two sizes give two lines with the same value.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "seed = 9"), 2);
  EXPECT_EQ(PassOutput(both.out, "res/10node_design/1500"),
            PassOutput(alone.out, "res/10node_design/1500"));

  const fs::path small = both_dir.path() / "res/10node_design/500";
  const fs::path large = both_dir.path() / "res/10node_design/1500";
  const fs::path single = alone_dir.path() / "res/10node_design/1500";
  EXPECT_TRUE(fs::is_directory(small / "fig"));
  EXPECT_TRUE(fs::is_directory(large / "fig"));
  for (const std::string& name : testing_support::CatalogueNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(small / name));
    EXPECT_TRUE(fs::is_regular_file(large / name));
    // The pass that ran after the 500 sweep must leave the same files as the one that ran alone,
    // so nothing may carry over from one payload to the next.
    EXPECT_EQ(FileWithoutRunTime(large / name), FileWithoutRunTime(single / name));
    // The same rows and blocks in both passes: every load point was written.
    EXPECT_EQ(Lines(ReadFile(small / name)).size(), Lines(ReadFile(large / name)).size());
  }
  EXPECT_NE(ReadFile(small / "collision.txt").find("// packet_size = 500\n"), std::string::npos);
  // run.json in the directory of one size records the option as given, with both sizes.
  EXPECT_NE(ReadFile(small / "run.json").find("\"payload\": \"500,1500\""), std::string::npos);
  // The numbers follow from payload 500: the data length is 500 - 28 = 472, the body takes (504 x
  // 8 + 221) / 216 = 19 symbols, PAY = 4 x 19 = 76, DAT = 4 x (19 + 7) = 104 and Ts = 104 + 78 =
  // 182. Under the same label collision.txt shows the payload itself, 500.
  EXPECT_NE(ReadFile(small / "result.txt")
                .find("// packet_size = 472\n// MH:28\n// PAY:76\n"
                      "// DAT:104\n// ACK:28\n// Ts:182\n"),
            std::string::npos);
}

// Without --seed the clock is read once, and both passes use its value.
TEST(CommandLineTest, PayloadPassesShareTheClockSeed) {
  const TempDir dir;
  const RunResult run = RunQuorlen(WithArgs(kPayloadRun, {"--payload", "64,500"}), dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> seeds;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("seed = ", 0) == 0) seeds.push_back(line);
  }
  // Both entries are indexed below, so the test has to stop here if one is missing.
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_EQ(seeds[0], seeds[1]);
  const TempDir again;
  // substr(7) cuts off "seed = ". Running 500 alone with the printed seed must repeat its
  // throughput file, which shows that the printed value is the one used and that the 64 pass
  // before it had no influence.
  const RunResult repeat = RunQuorlen(
      WithArgs(kPayloadRun, {"--seed", seeds[1].substr(7), "--payload", "500"}), again.path());
  ASSERT_EQ(repeat.status, 0) << repeat.err;
  EXPECT_EQ(FileWithoutRunTime(dir.path() / "res/10node_design/500/throughput.txt"),
            FileWithoutRunTime(again.path() / "res/10node_design/500/throughput.txt"));
}

// With every DATA frame on RTS/CTS the header says so and the flows carry
// traffic: before idle receivers waited for the complete RTS, none did.
TEST(CommandLineTest, RtsThresholdZeroIsPrintedAndCarriesTraffic) {
  const TempDir dir;
  const RunResult run =
      RunQuorlen({"--seed", "3", "--ticks", "200000", "--warmup", "50000", "--trials", "1",
                  "--max-load", "2", "--rts-threshold", "0", "--out", "res"},
                 dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path payload_dir = dir.path() / "res/10node_design/1500";
  // The newline in front of the pattern makes the match start at the beginning of a line.
  EXPECT_NE(ReadFile(payload_dir / "result.txt").find("\n// RTS threshold = 0\n"),
            std::string::npos);
  EXPECT_NE(ReadFile(payload_dir / "run.json").find("\"rts-threshold\": 0,"), std::string::npos);
  const std::vector<std::string> rows = Lines(ReadFile(payload_dir / "throughput.txt"));
  ASSERT_EQ(rows.size(), 4u);  // the heading and loads 0, 1 and 2 Mbit/s
  // The last row is the highest load, 2 Mbit/s. Its first field is not a flow, so the five flows
  // of the default pairs are in fields 1 to 5.
  const std::vector<std::string> fields = testing_support::SplitFields(rows.back());
  for (int32_t flow = 0; flow < 5; ++flow) {
    SCOPED_TRACE(flow);
    // The bound is a quarter of the offered load, loose enough for a short run with random
    // arrivals, yet out of reach for a flow that carries nothing.
    EXPECT_GT(std::stod(fields[1 + flow]), 0.5);  // of 2 Mbit/s offered
  }
}

}  // namespace
}  // namespace quorlen
