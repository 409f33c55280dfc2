/*
 * Turns the command line into a RunConfig, and a RunConfig back into named option values.
 * ParseOptions first refuses shortened names with a scan of its own, then lets getopt_long walk
 * the arguments and hands the settings to ApplyOption, which checks a value alone and stores it.
 * Rules that involve two options wait for CheckCombination after the scan, since options may come
 * in any order. The first problem ends the parse with one line of text in `error`. The option
 * table and its ids are shared by the scan, the messages and DescribeOptions.
 */
#include "driver/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "output/message_text.h"

namespace quorlen {

namespace {

// Ids start at 1 and stay below ' ' (32), because DescribeGetoptError tells them from 0 and from
// short option characters in optopt. OPT_HELP and OPT_VERSION must stay last: ParseOptions takes
// each id below OPT_HELP, except OPT_OUT and OPT_MERGE, as one that --merge refuses.
enum OptionId {
  OPT_SEED = 1,
  OPT_TICKS,
  OPT_WARMUP,
  OPT_TRIALS,
  OPT_MAX_LOAD,
  OPT_OUT,
  OPT_PLAIN_TICKS,
  OPT_RNG,
  OPT_JOBS,
  OPT_SHARD,
  OPT_MERGE,
  OPT_RTS_THRESHOLD,
  OPT_PAYLOAD,
  OPT_RESUME,
  OPT_HELP,
  OPT_VERSION,
};

// The null flag pointer makes getopt_long return the id itself instead of storing it. The row of
// nulls ends the table for getopt_long, which is given no length.
const option kLongOptions[] = {
    {"seed", required_argument, nullptr, OPT_SEED},
    {"ticks", required_argument, nullptr, OPT_TICKS},
    {"warmup", required_argument, nullptr, OPT_WARMUP},
    {"trials", required_argument, nullptr, OPT_TRIALS},
    {"max-load", required_argument, nullptr, OPT_MAX_LOAD},
    {"out", required_argument, nullptr, OPT_OUT},
    {"plain-ticks", no_argument, nullptr, OPT_PLAIN_TICKS},
    {"rng", required_argument, nullptr, OPT_RNG},
    {"jobs", required_argument, nullptr, OPT_JOBS},
    {"shard", required_argument, nullptr, OPT_SHARD},
    {"merge", no_argument, nullptr, OPT_MERGE},
    {"rts-threshold", required_argument, nullptr, OPT_RTS_THRESHOLD},
    {"payload", required_argument, nullptr, OPT_PAYLOAD},
    {"resume", no_argument, nullptr, OPT_RESUME},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// `id` must not be 0, which would match the closing row and return its null name.
const char* OptionName(int id) {
  for (const option& o : kLongOptions) {
    if (o.val == id) return o.name;
  }
  return "?";
}

// Parses a whole decimal number within [lo, hi]; fills `error` otherwise. The
// text is read as signed, so that "-1" is reported as out of range rather than
// as not a number.
bool ParseNumber(int id, const char* text, uint64_t lo, uint64_t hi, uint64_t& value,
                 std::string& error) {
  const std::string name = std::string("--") + OptionName(id);
  const char* end = text + std::strlen(text);
  int64_t signed_value = 0;
  // from_chars takes no leading space or plus sign, so " 5" and "+5" are refused. On overflow it
  // still moves `ptr` past all the digits, so a row of twenty nines has ptr == end and is reported
  // as out of range, while "12x" stops at the x and is not a whole number.
  const auto [ptr, ec] = std::from_chars(text, end, signed_value);
  if (*text == '\0' || ec == std::errc::invalid_argument || ptr != end) {
    error = name + ": " + QuoteForMessage(text) + " is not a whole number";
    return false;
  }
  // After an overflow signed_value still holds 0, so `ec` has to be tested; the sign is tested
  // before the casts, which would turn -1 into a huge value.
  if (ec == std::errc::result_out_of_range || signed_value < 0 ||
      static_cast<uint64_t>(signed_value) < lo || static_cast<uint64_t>(signed_value) > hi) {
    error = name + ": " + EscapeForMessage(text) + " is out of range (" + std::to_string(lo) +
            " to " + std::to_string(hi) + ")";
    return false;
  }
  value = static_cast<uint64_t>(signed_value);
  return true;
}

// A comma-separated list of payload sizes, strictly increasing.
bool ParsePayloadList(const char* text, std::vector<int32_t>& payloads, std::string& error) {
  const std::string list = text;
  std::vector<int32_t> parsed;
  std::string::size_type start = 0;
  // For "500,1500" the first turn finds the comma at 3, takes "500" and sets start to 4; the
  // second finds no comma, takes the rest and ends the loop.
  for (;;) {
    const std::string::size_type comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
    // Catches "500,,1500" and also a trailing comma: start then equals the length, where substr
    // gives an empty string instead of throwing.
    if (item.empty()) {
      error = "--payload: " + QuoteForMessage(list) + " has an empty size";
      return false;
    }
    if (parsed.size() == MAX_PAYLOADS) {
      error = "--payload: more than " + std::to_string(MAX_PAYLOADS) + " sizes";
      return false;
    }
    uint64_t v = 0;
    if (!ParseNumber(OPT_PAYLOAD, item.c_str(), MIN_PAYLOAD, MAX_PAYLOAD, v, error)) return false;
    // Strict order also rules out duplicates, so "500,500" is refused.
    if (!parsed.empty() && static_cast<int32_t>(v) <= parsed.back()) {
      error = "--payload: " + EscapeForMessage(item) + " is not above " +
              std::to_string(parsed.back()) + " (the sizes must be strictly increasing)";
      return false;
    }
    parsed.push_back(static_cast<int32_t>(v));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Stored only when the whole list is good; a failed parse leaves the caller's list unchanged.
  payloads = parsed;
  return true;
}

// "K/N" with 1 <= K <= N <= 100000.
bool ParseShard(const char* arg, RunConfig& c, std::string& error) {
  // Splits at the first slash: "3/8" gives index 3 and count 8, while "1/2/3" leaves "2/3" as the
  // count, which ParseNumber refuses.
  const char* slash = std::strchr(arg, '/');
  if (slash == nullptr) {
    error = "--shard: " + QuoteForMessage(arg) + " is not of the form K/N";
    return false;
  }
  const std::string k(arg, slash);
  uint64_t index = 0;
  uint64_t count = 0;
  if (!ParseNumber(OPT_SHARD, k.c_str(), 1, 100000, index, error) ||
      !ParseNumber(OPT_SHARD, slash + 1, 1, 100000, count, error)) {
    return false;
  }
  if (index > count) {
    error = "--shard: " + EscapeForMessage(arg) + ": K is above N";
    return false;
  }
  c.shard_index = static_cast<int32_t>(index);
  c.shard_count = static_cast<int32_t>(count);
  return true;
}

// Checks one option's value and stores it in `c`; a refused value fills `error` and returns false.
// A repeated option overwrites the earlier value, so the last one counts. `arg` is null for
// options without a value, so their cases must not read it.
bool ApplyOption(int id, const char* arg, RunConfig& c, std::string& error) {
  uint64_t v = 0;
  switch (id) {
    case OPT_SEED:
      if (!ParseNumber(id, arg, MIN_SEED, MAX_SEED, v, error)) return false;
      c.has_seed = true;
      c.seed = static_cast<int64_t>(v);
      return true;
    case OPT_TICKS:
      if (!ParseNumber(id, arg, MIN_TICKS, MAX_TICKS, v, error)) return false;
      if (v % TICKS_STEP != 0) {
        error = "--ticks: " + EscapeForMessage(arg) + " is not a multiple of 10";
        return false;
      }
      c.ticks = v;
      return true;
    case OPT_WARMUP:
      // Only the upper limit of --ticks is applied here; the comparison with the actual ticks
      // waits for CheckCombination, as --ticks may still follow.
      if (!ParseNumber(id, arg, 0, MAX_TICKS, v, error)) return false;
      c.warmup = v;
      return true;
    case OPT_TRIALS:
      if (!ParseNumber(id, arg, 1, MAX_TRIALS, v, error)) return false;
      c.trials = static_cast<int32_t>(v);
      return true;
    case OPT_MAX_LOAD:
      if (!ParseNumber(id, arg, 0, MAX_LOAD_LIMIT, v, error)) return false;
      c.max_load = static_cast<int32_t>(v);
      return true;
    case OPT_OUT:
      if (*arg == '\0') {
        error = "--out: the directory path is empty";
        return false;
      }
      c.out_dir = arg;
      return true;
    case OPT_PLAIN_TICKS:
      c.plain_ticks = true;
      return true;
    case OPT_RNG:
      if (std::strcmp(arg, "ran1") == 0) {
        c.rng = StreamKind::RAN1;
      } else if (std::strcmp(arg, "philox") == 0) {
        c.rng = StreamKind::PHILOX;
      } else {
        error = "--rng: " + QuoteForMessage(arg) + " is not ran1 or philox";
        return false;
      }
      return true;
    case OPT_JOBS:
      if (!ParseNumber(id, arg, 0, 1024, v, error)) return false;
      c.jobs = static_cast<int32_t>(v);
      return true;
    case OPT_SHARD:
      return ParseShard(arg, c, error);
    case OPT_MERGE:
      c.merge = true;
      return true;
    case OPT_RTS_THRESHOLD:
      if (!ParseNumber(id, arg, 0, DEFAULT_RTS_THRESHOLD, v, error)) return false;
      c.rts_threshold = static_cast<int32_t>(v);
      return true;
    case OPT_PAYLOAD:
      return ParsePayloadList(arg, c.payloads, error);
    case OPT_RESUME:
      c.resume = true;
      return true;
  }
  // Not reached from ParseOptions, which deals with help, version and getopt's error codes itself.
  // A new option needs a case above, or it ends here with `error` empty.
  return false;
}

const option* FindLongOption(const std::string& name) {
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && name == o.name) return &o;
  }
  return nullptr;
}

// getopt_long would take any unambiguous prefix of a name (`--tick`); the
// options are only known by their full names. Returns the first long option
// that is not spelled out, or an empty string. Skips the values of options
// that take one, since a value may itself start with "--".
std::string FindAbbreviatedOption(int argc, char* const* argv) {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--") break;
    if (arg.rfind("--", 0) != 0) continue;  // short options and arguments
    const std::string::size_type equals = arg.find('=');
    // For "--ticks=100" the equals sign is at 7, so the name is the 5 characters from 2, "ticks";
    // without one, npos takes the rest.
    const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
    const option* o = FindLongOption(name);
    if (o == nullptr) return arg.substr(0, equals);
    // Steps over a value in the next argument. If there is none, the loop just ends and
    // getopt_long reports the missing value.
    if (o->has_arg == required_argument && equals == std::string::npos) ++k;
  }
  return "";
}

// Names the option that getopt_long refused and says why. glibc leaves optopt
// at 0 for an unknown or ambiguous long option and sets it to the option's id
// (all below ' ') for a long option with a missing or unwanted value; only a
// short option is reported through its character (negative for a byte above
// 0x7f, since char is signed). The argument just read is
// not the right name for a short option: inside "-xy" optind has not moved on.
std::string DescribeGetoptError(int id, char* const* args) {
  if (optopt >= ' ' || optopt < 0) {
    return "-" + EscapeForMessage(std::string(1, static_cast<char>(optopt))) + ": unknown option";
  }
  const std::string arg = args[optind - 1];
  const std::string name = EscapeForMessage(arg.substr(0, arg.find('=')));
  // getopt_long returns ':' for a missing value only because ParseOptions passes an option string
  // that begins with a colon.
  if (id == ':') return name + ": missing value";
  if (optopt != 0) return name + ": takes no value";
  return name + ": unknown option";
}

// The rules between options; returns the problem, or an empty string.
std::string CheckCombination(const RunConfig& c, const std::string& other_than_out) {
  if (c.merge) {
    if (!other_than_out.empty()) {
      return "--merge: takes its settings from the point files; " + other_than_out +
             " cannot be given with it (only --out)";
    }
    return "";
  }
  if (c.warmup >= c.ticks) {
    return "--warmup: " + std::to_string(c.warmup) + " is not below the ticks of a load point (" +
           std::to_string(c.ticks) + ")";
  }
  // Also refuses 0, one worker per core, even on a machine with one core.
  if (c.rng == StreamKind::RAN1 && c.jobs != 1) {
    return "--jobs: " + std::to_string(c.jobs) +
           " needs --rng philox: the ran1 stream is one sequence through the whole sweep, so "
           "its load points cannot run at once";
  }
  if (c.IsShard() && c.rng != StreamKind::PHILOX) {
    return "--shard: needs --rng philox, so that every load point has a stream of its own";
  }
  if (c.IsShard() && !c.has_seed) {
    return "--shard: needs --seed, so that every shard runs the same sweep";
  }
  return "";
}

}  // namespace

// The limits and defaults in this text are written out by hand; a change to the constants used in
// ApplyOption or to a default has to be made here too.
std::string UsageText() {
  return "usage: quorlen [options]\n"
         "Simulates the 802.11a DCF on the ten-node line and writes the result files.\n"
         "\n"
         "  --seed N       seed of the random generator, 1 to 2147483646\n"
         "                 (default: the calendar clock in seconds)\n"
         "  --ticks N      ticks of one load point, 10 to 4000000000, a multiple of 10\n"
         "                 (default 40000000)\n"
         "  --warmup N     first tick of the statistics window, below --ticks\n"
         "                 (default 10000000)\n"
         "  --trials N     trials of the sweep, 1 to 100 (default 2)\n"
         "  --max-load N   highest offered load per flow in Mbit/s, 0 to 1000 (default 35)\n"
         "  --out DIR      result root (default ./result)\n"
         "  --rts-threshold N\n"
         "                 DATA goes with RTS/CTS when its length value (248 at payload\n"
         "                 1500) is above N; 0 to 100000 (default 100000: never;\n"
         "                 0: always)\n"
         "  --payload LIST payload sizes in bytes, 29 to 2304, comma-separated, strictly\n"
         "                 increasing, at most 16: one sweep per size, each into\n"
         "                 DIR/10node_design/SIZE and with the same seed (default 1500)\n"
         "  --plain-ticks  diagnostic: run every tick through the full passes\n"
         "                 (same files, slower)\n"
         "  --rng NAME     ran1 (default): one generator for the whole run;\n"
         "                 philox: every load point its own stream\n"
         "  --jobs N       load points at once, 0 = one per core (default 1; philox only)\n"
         "  --shard K/N    run the K-th of N shares of the load points and write their\n"
         "                 point files under DIR (philox and --seed only)\n"
         "  --merge        write the result files from the point files under DIR\n"
         "                 (takes no other option than --out)\n"
         "  --resume       take the load points kept under DIR/points by an earlier run\n"
         "                 of the same settings, and run only the others\n"
         "  --help         print this text and exit\n"
         "  --version      print the version and exit\n";
}

namespace {

// The payload list as --payload takes it.
std::string JoinPayloads(const std::vector<int32_t>& payloads) {
  std::string list;
  // The comma goes before each size but the first, so {500, 1500} gives "500,1500", which
  // ParsePayloadList reads back to the same list.
  for (const int32_t p : payloads) list += (list.empty() ? "" : ",") + std::to_string(p);
  return list;
}

}  // namespace

// Lists the options as a run used them, under their command-line names and in table order, without
// --help and --version. A seed or shard that was not given stays std::monostate, so it can be told
// from a real value.
std::vector<RunOption> DescribeOptions(const RunConfig& c) {
  RunOption seed{OptionName(OPT_SEED), std::monostate{}};
  if (c.has_seed) seed.value = c.seed;
  RunOption shard{OptionName(OPT_SHARD), std::monostate{}};
  if (c.IsShard())
    shard.value = std::to_string(c.shard_index) + "/" + std::to_string(c.shard_count);
  return {
      seed,
      {OptionName(OPT_TICKS), static_cast<int64_t>(c.ticks)},
      {OptionName(OPT_WARMUP), static_cast<int64_t>(c.warmup)},
      {OptionName(OPT_TRIALS), static_cast<int64_t>(c.trials)},
      {OptionName(OPT_MAX_LOAD), static_cast<int64_t>(c.max_load)},
      {OptionName(OPT_OUT), c.out_dir},
      {OptionName(OPT_PLAIN_TICKS), c.plain_ticks},
      {OptionName(OPT_RNG), std::string(c.rng == StreamKind::PHILOX ? "philox" : "ran1")},
      {OptionName(OPT_JOBS), static_cast<int64_t>(c.jobs)},
      shard,
      {OptionName(OPT_MERGE), c.merge},
      {OptionName(OPT_RTS_THRESHOLD), static_cast<int64_t>(c.rts_threshold)},
      {OptionName(OPT_PAYLOAD), JoinPayloads(c.payloads)},
      {OptionName(OPT_RESUME), c.resume},
  };
}

ParsedOptions ParseOptions(int argc, char** argv) {
  ParsedOptions out;
  optind = 0;  // restart the scan, also for a second call in one process
  opterr = 0;
  // getopt_long may reorder the pointers it is given, so it works on a copy and the caller's argv
  // keeps its order. The added null matches the one that ends a real argv.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  const std::string abbreviated = FindAbbreviatedOption(argc, args.data());
  if (!abbreviated.empty()) {
    out.error = EscapeForMessage(abbreviated) + ": unknown option";
    out.action = ParsedOptions::ERROR;
    return out;
  }
  // --help and --version answer only a command line that is good otherwise,
  // so that a stray word next to them is refused as it is everywhere else.
  ParsedOptions::Action answer = ParsedOptions::RUN;
  int id;
  std::string other_than_out;  // the first option that --merge cannot take
  while ((id = getopt_long(argc, args.data(), ":", kLongOptions, nullptr)) != -1) {
    // The range test leaves out '?' and ':', whose codes are above the ids. Only the first such
    // option is kept, for the message of CheckCombination.
    if (id != OPT_OUT && id != OPT_MERGE && id > 0 && id < OPT_HELP && other_than_out.empty()) {
      other_than_out = std::string("--") + OptionName(id);
    }
    if (id == OPT_HELP || id == OPT_VERSION) {
      if (answer == ParsedOptions::RUN) {
        answer = id == OPT_HELP ? ParsedOptions::HELP : ParsedOptions::VERSION;
      }
      continue;
    }
    if (id == '?' || id == ':') {
      out.error = DescribeGetoptError(id, args.data());
      out.action = ParsedOptions::ERROR;
      return out;
    }
    if (!ApplyOption(id, optarg, out.config, out.error)) {
      out.action = ParsedOptions::ERROR;
      return out;
    }
  }
  // GNU getopt_long by default moves plain words behind the options, so after the scan a stray
  // word from the middle of the line stands at optind.
  if (optind < argc) {
    out.error = QuoteForMessage(args[optind]) + ": unexpected argument";
    out.action = ParsedOptions::ERROR;
    return out;
  }
  // Answered before CheckCombination, so "--help --warmup 50000000" still gives HELP although that
  // warmup is above the default ticks.
  if (answer != ParsedOptions::RUN) {
    out.action = answer;
    return out;
  }
  out.error = CheckCombination(out.config, other_than_out);
  if (!out.error.empty()) out.action = ParsedOptions::ERROR;
  return out;
}

}  // namespace quorlen
