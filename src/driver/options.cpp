#include "driver/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorlen {

namespace {

enum OptionId {
  OPT_SEED = 1,
  OPT_TICKS,
  OPT_WARMUP,
  OPT_TRIALS,
  OPT_MAX_LOAD,
  OPT_OUT,
  OPT_PLAIN_TICKS,
  OPT_HELP,
  OPT_VERSION,
};

const option kLongOptions[] = {
    {"seed", required_argument, nullptr, OPT_SEED},
    {"ticks", required_argument, nullptr, OPT_TICKS},
    {"warmup", required_argument, nullptr, OPT_WARMUP},
    {"trials", required_argument, nullptr, OPT_TRIALS},
    {"max-load", required_argument, nullptr, OPT_MAX_LOAD},
    {"out", required_argument, nullptr, OPT_OUT},
    {"plain-ticks", no_argument, nullptr, OPT_PLAIN_TICKS},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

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
  const auto [ptr, ec] = std::from_chars(text, end, signed_value);
  if (*text == '\0' || ec == std::errc::invalid_argument || ptr != end) {
    error = name + ": '" + text + "' is not a whole number";
    return false;
  }
  if (ec == std::errc::result_out_of_range || signed_value < 0 ||
      static_cast<uint64_t>(signed_value) < lo || static_cast<uint64_t>(signed_value) > hi) {
    error = name + ": " + text + " is out of range (" + std::to_string(lo) + " to " +
            std::to_string(hi) + ")";
    return false;
  }
  value = static_cast<uint64_t>(signed_value);
  return true;
}

bool ApplyOption(int id, const char* arg, RunConfig& c, std::string& error) {
  uint64_t v = 0;
  switch (id) {
    case OPT_SEED:
      if (!ParseNumber(id, arg, 1, 2147483646, v, error)) return false;
      c.has_seed = true;
      c.seed = static_cast<int64_t>(v);
      return true;
    case OPT_TICKS:
      if (!ParseNumber(id, arg, 10, 4000000000ull, v, error)) return false;
      if (v % 10 != 0) {
        error = std::string("--ticks: ") + arg + " is not a multiple of 10";
        return false;
      }
      c.ticks = v;
      return true;
    case OPT_WARMUP:
      if (!ParseNumber(id, arg, 0, 4000000000ull, v, error)) return false;
      c.warmup = v;
      return true;
    case OPT_TRIALS:
      if (!ParseNumber(id, arg, 1, 100, v, error)) return false;
      c.trials = static_cast<int32_t>(v);
      return true;
    case OPT_MAX_LOAD:
      if (!ParseNumber(id, arg, 0, 1000, v, error)) return false;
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
  }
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
    const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
    const option* o = FindLongOption(name);
    if (o == nullptr) return arg.substr(0, equals);
    if (o->has_arg == required_argument && equals == std::string::npos) ++k;
  }
  return "";
}

// Names the option that getopt_long refused and says why. glibc leaves optopt
// at 0 for an unknown or ambiguous long option and sets it to the option's id
// (all below ' ') for a long option with a missing or unwanted value; only a
// short option is reported through its character. The argument just read is
// not the right name for a short option: inside "-xy" optind has not moved on.
std::string DescribeGetoptError(int id, char* const* args) {
  if (optopt >= ' ') return std::string("-") + static_cast<char>(optopt) + ": unknown option";
  const std::string arg = args[optind - 1];
  const std::string name = arg.substr(0, arg.find('='));
  if (id == ':') return name + ": missing value";
  if (optopt != 0) return name + ": takes no value";
  return name + ": unknown option";
}

}  // namespace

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
         "  --plain-ticks  diagnostic: run every tick through the full passes\n"
         "                 (same files, slower)\n"
         "  --help         print this text and exit\n"
         "  --version      print the version and exit\n";
}

std::vector<RunOption> DescribeOptions(const RunConfig& c) {
  RunOption seed{OptionName(OPT_SEED), std::monostate{}};
  if (c.has_seed) seed.value = c.seed;
  return {
      seed,
      {OptionName(OPT_TICKS), static_cast<int64_t>(c.ticks)},
      {OptionName(OPT_WARMUP), static_cast<int64_t>(c.warmup)},
      {OptionName(OPT_TRIALS), static_cast<int64_t>(c.trials)},
      {OptionName(OPT_MAX_LOAD), static_cast<int64_t>(c.max_load)},
      {OptionName(OPT_OUT), c.out_dir},
      {OptionName(OPT_PLAIN_TICKS), c.plain_ticks},
  };
}

ParsedOptions ParseOptions(int argc, char** argv) {
  ParsedOptions out;
  optind = 0;  // restart the scan, also for a second call in one process
  opterr = 0;
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  const std::string abbreviated = FindAbbreviatedOption(argc, args.data());
  if (!abbreviated.empty()) {
    out.error = abbreviated + ": unknown option";
    out.action = ParsedOptions::ERROR;
    return out;
  }
  int id;
  while ((id = getopt_long(argc, args.data(), ":", kLongOptions, nullptr)) != -1) {
    if (id == OPT_HELP || id == OPT_VERSION) {
      out.action = id == OPT_HELP ? ParsedOptions::HELP : ParsedOptions::VERSION;
      return out;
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
  if (optind < argc) {
    out.error = std::string(args[optind]) + ": unexpected argument";
    out.action = ParsedOptions::ERROR;
    return out;
  }
  if (out.config.warmup >= out.config.ticks) {
    out.error = "--warmup: " + std::to_string(out.config.warmup) +
                " is not below the ticks of a load point (" + std::to_string(out.config.ticks) +
                ")";
    out.action = ParsedOptions::ERROR;
  }
  return out;
}

}  // namespace quorlen
