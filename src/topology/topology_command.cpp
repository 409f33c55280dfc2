/*
 * Turns the words after `quorlen topology` into a topology file on standard output or at a path.
 * One table of kinds and their options serves the parser, the usage text and the command echoed at
 * the top of the file, and an option points at the parameter it fills. RunTopologyCommand goes
 * from parsing to GenerateTopology to formatting to writing, and a problem in the options is
 * carried along as one line of text, where empty means none. The whole file is composed in memory
 * before a byte goes out, so refused options leave no output behind.
 */
#include "topology/topology_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/option_table.h"
#include "cli/options.h"
#include "output/files/file_creation.h"
#include "output/files/message_text.h"

namespace quorlen {

namespace {

struct GeneratorOption {
  OptionRow row;  // name, value, range and help, parsed as the run's options are
  // Says which parameter the option fills, so that parsing, defaults and the echoed command need
  // no code per option. Two kinds may use one name for different parameters: "flows" is a pattern
  // for a chain and a count for a random placement.
  int64_t GeneratorParameters::*field;
  // Stored without passing through ParseValue, so it may lie outside the row's range, as the 0 of
  // the interference range may.
  int64_t default_value;
};

// One row of the table. The order of `options` is the order in the usage text, in the list of an
// error and in the echoed command, so changing it changes the first line of the files made.
struct GeneratorKind {
  const char* name;
  TopologyKind kind;
  const char* summary;
  std::vector<GeneratorOption> options;
};

// A choice is held as a number that the generators cast to the enum, so these names must stand in
// the order of the enumerators. The assertions below pin the last enumerator to index 2, the last
// of three names.
constexpr const char* kChainFlowNames[] = {"end-to-end", "both-ways", "neighbours"};
constexpr const char* kGridFlowNames[] = {"corners", "row-ends", "column-ends"};
static_assert(static_cast<int>(ChainFlows::NEIGHBOURS) == 2);
static_assert(static_cast<int>(GridFlows::COLUMN_ENDS) == 2);

// Defaults of the kinds' own options.
constexpr int64_t DEFAULT_SPACING = 30;  // m: the line's pair distance
constexpr int64_t DEFAULT_CHAIN_NODES = 4;
constexpr int64_t DEFAULT_GRID_SIDE = 3;
// Bounds one side alone; the product of both sides is checked in MakeGrid.
constexpr int64_t MAX_GRID_SIDE = MAX_TOPOLOGY_NODES / 2;  // the other side is at least 2
constexpr int64_t DEFAULT_RANDOM_NODES = 20;
constexpr int64_t DEFAULT_RANDOM_SIDE = 100;  // m
constexpr int64_t DEFAULT_RANDOM_SEED = 1;
constexpr int64_t DEFAULT_RANDOM_FLOWS = 4;

// An option of the run, with the run's name, range, help and default.
GeneratorOption RunOption(const char* name, int64_t GeneratorParameters::*field) {
  // `name` must be one of the run's options, as the result is dereferenced at once. The default is
  // read out of a fresh RunConfig, so it follows the run's when that changes.
  const OptionRow& row = *FindOption(name);
  return {row, field, row.get(RunConfig{})};
}

GeneratorOption Number(const char* name, const char* value_name, int64_t lo, int64_t hi,
                       const char* help, int64_t GeneratorParameters::*field,
                       int64_t default_value) {
  return {{.name = name,
           .kind = ValueKind::NUMBER,
           .value_name = value_name,
           .lo = lo,
           .hi = hi,
           .help = help},
          field,
          default_value};
}

// The default is 0, the first of `choices`, so the name listed first is also what a command
// without --flows gets.
GeneratorOption Choice(std::span<const char* const> choices, const char* help,
                       int64_t GeneratorParameters::*field) {
  return {{.name = "flows",
           .kind = ValueKind::CHOICE,
           .value_name = "P",
           .choices = choices,
           .help = help,
           .range_text = ""},
          field,
          0};
}

GeneratorOption Range() {
  // The default comes from SweepSettings rather than a constant here, so that a file made without
  // --range suits a run without it.
  return Number("range", "R", MIN_DISTANCE, MAX_DISTANCE,
                "transmission range in metres that every flow must have a route within (as the "
                "run's --range)",
                &GeneratorParameters::range, SweepSettings{}.range);
}

GeneratorOption Spacing(const char* help) {
  return Number("spacing", "D", MIN_DISTANCE, MAX_DISTANCE, help, &GeneratorParameters::spacing,
                DEFAULT_SPACING);
}

// The run's option; without it the file is made for an interference range
// equal to the range, as the run's default is.
GeneratorOption InterferenceRange() {
  GeneratorOption option =
      RunOption("interference-range", &GeneratorParameters::interference_range);
  // 0 stands for "not given". The generators read it as the range, and CommandText prints the
  // range in its place, so giving --range alone moves both.
  option.default_value = 0;
  return option;
}

const std::vector<GeneratorKind>& Kinds() {
  // Built on first use and kept until the program ends. FindKind, KindOf and FindGeneratorOption
  // hand out pointers and references into it, which stay valid because the table is const and
  // never grows.
  static const std::vector<GeneratorKind> kinds = {
      {"line",
       TopologyKind::LINE,
       "the line of pairs of a run without --topology: node 2k at (10 + D k, 10), node 2k + 1 "
       "at (10 + D k, 10 + Q)",
       {RunOption("pairs", &GeneratorParameters::pairs),
        RunOption("pair-distance", &GeneratorParameters::pair_distance),
        RunOption("partner-distance", &GeneratorParameters::partner_distance),
        RunOption("flows", &GeneratorParameters::line_flows), Range()}},
      {"chain",
       TopologyKind::CHAIN,
       "N nodes in a row along x, node i at (10 + D i, 10)",
       {Number("nodes", "N", MIN_TOPOLOGY_NODES, MAX_TOPOLOGY_NODES, "nodes in the row",
               &GeneratorParameters::nodes, DEFAULT_CHAIN_NODES),
        Spacing("metres between neighbours"),
        Choice(kChainFlowNames,
               "end-to-end: one flow from node 0 to node N - 1; both-ways: and one back; "
               "neighbours: one from every node to the next",
               &GeneratorParameters::chain_flows),
        Range()}},
      {"grid",
       TopologyKind::GRID,
       "R x C nodes, node r C + c at (10 + D c, 10 + D r)",
       {Number("rows", "R", 2, MAX_GRID_SIDE, "rows, R x C at most 64", &GeneratorParameters::rows,
               DEFAULT_GRID_SIDE),
        Number("cols", "C", 2, MAX_GRID_SIDE, "columns", &GeneratorParameters::cols,
               DEFAULT_GRID_SIDE),
        Spacing("metres between neighbours in a row and in a column"),
        Choice(kGridFlowNames,
               "corners: one flow along each diagonal, from the top left and from the top right "
               "corner; row-ends: one along each row, from its first node to its last; "
               "column-ends: one down each column",
               &GeneratorParameters::grid_flows),
        Range()}},
      {"hidden",
       TopologyKind::HIDDEN,
       "two senders, 0 and 2, out of each other's sensing range, both sending to node 1 "
       "between them",
       {Spacing("metres from each sender to the receiver (above half the interference range)"),
        Range(), InterferenceRange()}},
      {"exposed",
       TopologyKind::EXPOSED,
       "two senders, 0 and 2, that sense each other, sending away from each other to nodes 1 "
       "and 3, each of which senses only its own sender; along x: 1, 0, 2, 3",
       {Spacing("metres between neighbours along x (above half the interference range)"), Range(),
        InterferenceRange()}},
      {"random",
       TopologyKind::RANDOM,
       "N nodes uniform in a W x H m rectangle from the seed, drawn again until every node "
       "reaches every other within the range; K flows between distinct random pairs",
       {Number("nodes", "N", MIN_TOPOLOGY_NODES, MAX_TOPOLOGY_NODES, "nodes",
               &GeneratorParameters::nodes, DEFAULT_RANDOM_NODES),
        Number("width", "W", 1, MAX_TOPOLOGY_COORDINATE, "metres along x",
               &GeneratorParameters::width, DEFAULT_RANDOM_SIDE),
        Number("height", "H", 1, MAX_TOPOLOGY_COORDINATE, "metres along y",
               &GeneratorParameters::height, DEFAULT_RANDOM_SIDE),
        Number("seed", "S", MIN_SEED, MAX_SEED, "seed of the placement and the flows",
               &GeneratorParameters::seed, DEFAULT_RANDOM_SEED),
        Number("flows", "K", MIN_TOPOLOGY_FLOWS, MAX_TOPOLOGY_FLOWS, "flows",
               &GeneratorParameters::flow_count, DEFAULT_RANDOM_FLOWS),
        Range()}},
  };
  return kinds;
}

std::string KindNames() {
  std::string names;
  const std::vector<GeneratorKind>& kinds = Kinds();
  for (size_t k = 0; k < kinds.size(); ++k) {
    // The separator goes before the name: none before the first, " or " before the last, ", "
    // between, giving "line, chain, grid, hidden, exposed or random".
    names += (k == 0 ? "" : k + 1 == kinds.size() ? " or " : ", ") + std::string(kinds[k].name);
  }
  return names;
}

const GeneratorKind* FindKind(std::string_view name) {
  for (const GeneratorKind& kind : Kinds()) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

const GeneratorKind& KindOf(TopologyKind kind) {
  for (const GeneratorKind& k : Kinds()) {
    if (k.kind == kind) return k;
  }
  // Reached only by a kind without a row in the table; a new TopologyKind needs its row there, or
  // its files would be headed by the command of a line.
  return Kinds().front();
}

// Looks in the one kind only, since the same name can belong to several kinds with other ranges
// and other parameters.
const GeneratorOption* FindGeneratorOption(const GeneratorKind& kind, std::string_view name) {
  for (const GeneratorOption& option : kind.options) {
    if (name == option.row.name) return &option;
  }
  return nullptr;
}

// "--bogus: not an option of chain (its options: --nodes, --spacing, ...)"
std::string NotAnOption(const GeneratorKind& kind, std::string_view name) {
  std::string list;
  // Each flag brings its own ", " because --out, which is in no kind's table, closes the list.
  for (const GeneratorOption& option : kind.options) list += Flag(option.row) + ", ";
  return "--" + EscapeForMessage(name) + ": not an option of " + kind.name +
         " (its options: " + list + "--out)";
}

// One argument at argv[k] that starts with "--", and its value (after "=" or
// the next argument). Returns the problem, or an empty string.
std::string ReadOption(int argc, char** argv, int& k, const GeneratorKind* kind, bool& help,
                       TopologyCommand& c) {
  // The caller passes only arguments longer than "--", so cutting off two characters is in range.
  // The split is at the first "=": "--out=a=b" has the name "out" and the value "a=b". Without
  // "=", npos as the length takes the rest of the argument.
  const std::string_view arg = argv[k];
  const std::string_view::size_type equals = arg.find('=');
  const std::string_view name =
      arg.substr(2, equals == std::string_view::npos ? equals : equals - 2);
  if (name == "help") {
    if (equals != std::string_view::npos) return "--help: takes no value";
    // Parsing goes on after --help, so a mistake later on the line is still reported instead of
    // the usage text.
    help = true;
    return "";
  }
  const GeneratorOption* option = nullptr;
  // --out belongs to every kind and is accepted before a kind is known; `option` staying null
  // marks it further down.
  if (name != "out") {
    if (kind == nullptr) {
      return "--" + EscapeForMessage(name) +
             ": the kind comes first: quorlen topology KIND [options] (the kinds are " +
             KindNames() + ")";
    }
    option = FindGeneratorOption(*kind, name);
    if (option == nullptr) return NotAnOption(*kind, name);
  }
  std::string_view value;
  if (equals != std::string_view::npos) {
    value = arg.substr(equals + 1);
  } else if (k + 1 == argc) {
    return "--" + std::string(name) + ": missing value";
  } else {
    // Moves the caller's index onto the value, and the caller's loop then steps past it. The next
    // argument is taken whatever it looks like, so "--out --help" names a file "--help".
    value = argv[++k];
  }
  if (option == nullptr) {
    if (value.empty()) return "--out: the file path is empty";
    c.out_path = value;
    return "";
  }
  int64_t parsed = 0;
  std::string error;
  // The parameter is written only when the value parses; otherwise the default stays and `error`
  // is returned. An option given twice keeps its last value.
  if (ParseValue(option->row, value, parsed, error)) c.parameters.*(option->field) = parsed;
  return error;
}

// The usage line of one option: its help, its range and its default.
std::string OptionHelp(const GeneratorOption& option) {
  std::string help = option.row.help;
  const std::string range = RangeText(option.row);
  // A help text may place its range itself with the mark "{range}", 7 characters long; otherwise
  // the range follows after a comma, if there is one.
  const std::string::size_type mark = help.find("{range}");
  if (mark != std::string::npos) {
    help.replace(mark, 7, range);
  } else if (!range.empty()) {
    help += ", " + range;
  }
  // A row's own wording of its default wins over the number.
  const std::string default_text = option.row.default_text != nullptr
                                       ? option.row.default_text
                                       : ValueText(option.row, option.default_value);
  return help + " (default " + default_text + ")";
}

constexpr size_t kHelpColumn = 25;

void AppendOptionLine(std::string& out, std::string head, const std::string& help) {
  // At least one blank must part the option from its help. "  --out FILE" has 12 characters and is
  // padded by 13; a head of 25 or more gets a line to itself, and the help starts on the next one
  // under 25 blanks.
  if (head.size() + 1 > kHelpColumn) {
    out += head + '\n';
    head.clear();
  }
  head.resize(kHelpColumn, ' ');
  AppendWrapped(out, head, help, kHelpColumn);
}

std::string CommandText(const TopologyCommand& c) {
  const GeneratorKind& kind = KindOf(c.kind);
  std::string text = std::string("quorlen topology ") + kind.name;
  // Prints options left at their default too, so the line gives the same file even if a default
  // changes later.
  for (const GeneratorOption& option : kind.options) {
    int64_t value = c.parameters.*(option.field);
    // An unset interference range is printed as the range it stands for: with --range 50 alone, a
    // hidden topology is headed by "--interference-range 50", not 0.
    if (option.field == &GeneratorParameters::interference_range && value == 0) {
      value = c.parameters.range;
    }
    text += " " + Flag(option.row) + " " + ValueText(option.row, value);
  }
  return text;
}

// Writes `text` at `path`; returns 0 or the errno of the first step that
// failed. A regular file (or none) is replaced whole, so that a failed write
// leaves the earlier file, never half of one. Anything else at the name is
// refused, as the result files refuse it, and never renamed over: a
// symbolic link, a directory, a device or a pipe stays what it is.
int WriteTopologyFile(const std::string& path, const std::string& text) {
  struct stat info {};
  // lstat looks at the name itself, where stat would follow a symbolic link and see its target.
  // When lstat fails, as for a file that does not exist yet, ReplaceFile goes on and reports its
  // own error.
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISLNK(info.st_mode)) return ELOOP;
    return S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
  }
  return ReplaceFile(path, text);
}

}  // namespace

TopologyCommand ParseTopologyCommand(int argc, char** argv) {
  TopologyCommand c;
  const GeneratorKind* kind = nullptr;
  bool help = false;
  int k = 1;
  // Only the first word can be the kind. An empty word is taken for one as well, and then refused
  // as unknown.
  if (k < argc && argv[k][0] != '-') {
    kind = FindKind(argv[k]);
    if (kind == nullptr) {
      c.error =
          QuoteForMessage(argv[k]) + ": no kind of topology (the kinds are " + KindNames() + ")";
    } else {
      c.kind = kind->kind;
      for (const GeneratorOption& option : kind->options) {
        // Must come before the options are read, which overwrite these. Parameters the kind has no
        // option for keep the 0 of GeneratorParameters.
        c.parameters.*(option.field) = option.default_value;
      }
    }
    ++k;
  }
  // Stops at the first problem, so one mistake gives one message; an unknown kind keeps the loop
  // from starting.
  for (; k < argc && c.error.empty(); ++k) {
    const std::string_view arg = argv[k];
    if (arg.starts_with("--") && arg.size() > 2) {
      c.error = ReadOption(argc, argv, k, kind, help, c);
    } else if (arg.starts_with("-") && arg.size() > 1) {
      // Names just the first letter: "-x5" is reported as "-x". A bare "--" also ends here, as
      // "--", while a lone "-" is an unexpected argument.
      c.error = "-" + EscapeForMessage(arg.substr(1, 1)) + ": unknown option";
    } else {
      c.error = QuoteForMessage(arg) + ": unexpected argument";
    }
  }
  // --help needs no kind, so the missing kind is an error only without it.
  if (c.error.empty() && !help && kind == nullptr) {
    c.error = "the kind of topology is missing: quorlen topology KIND [options] (the kinds are " +
              KindNames() + ")";
  }
  // An error outranks help, and WRITE is left only when a kind was found.
  c.action = !c.error.empty() ? TopologyCommand::ERROR
             : help           ? TopologyCommand::HELP
                              : TopologyCommand::WRITE;
  return c;
}

std::string TopologyUsageText() {
  std::string out =
      "usage: quorlen topology KIND [options] [--out FILE]\n"
      "Writes a topology file for --topology: to standard output, or to FILE. The same\n"
      "arguments give the same file, byte for byte, on every machine; its first line\n"
      "is the command that makes it.\n";
  for (const GeneratorKind& kind : Kinds()) {
    out += '\n';
    // Pads the name to the column of the summary: "line" gets 6 blanks, "exposed" 3. A name longer
    // than 10 characters would make the unsigned difference wrap round to a huge length.
    AppendWrapped(
        out, std::string(kind.name) + std::string(10 - std::string_view(kind.name).size(), ' '),
        kind.summary, 10);
    for (const GeneratorOption& option : kind.options) {
      AppendOptionLine(out, "  " + Flag(option.row) + " " + option.row.value_name,
                       OptionHelp(option));
    }
  }
  out += "\nEvery kind:\n";
  AppendOptionLine(out, "  --out FILE",
                   "write the file to FILE instead of standard output: made whole under a "
                   "temporary name and renamed over FILE; a symbolic link, a directory, a device "
                   "or a pipe at FILE is refused and left as it is");
  AppendOptionLine(out, "  --help", "print this text and exit");
  return out;
}

std::string CoordinateText(double metres) {
  char text[64];
  // Without a precision, to_chars gives the shortest digits that read back exactly, such as "10"
  // or "12.345", and it ignores the locale, which keeps files equal across machines. It writes no
  // terminating null, hence the use of `end.ptr`.
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, metres, std::chars_format::fixed);
  return std::string(text, end.ptr);
}

std::string FormatTopologyFile(const TopologyCommand& command, const GeneratedTopology& made) {
  std::string text = "# " + CommandText(command) + "\n";
  // A note must be a single line, since only its start gets the "#".
  for (const std::string& note : made.notes) text += "# " + note + "\n";
  const TopologyDescription& t = made.topology;
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    // Nodes have no number but their place in the list, which the flows refer to; the comment at
    // the end of the line spells it out for a reader. With a spacing of 30, node 1 of a chain is
    // "node 40 10  # node 1".
    text += "node " + CoordinateText(t.nodes[i].x) + " " + CoordinateText(t.nodes[i].y) +
            "  # node " + std::to_string(i) + "\n";
  }
  for (size_t k = 0; k < t.flows.size(); ++k) {
    text += "flow " + std::to_string(t.flows[k].src) + " " + std::to_string(t.flows[k].dst) +
            "  # flow " + std::to_string(k) + "\n";
  }
  return text;
}

// Exit status 0 is for a file written or help printed, 2 for options that cannot be used, 1 for a
// file that could not be written.
int RunTopologyCommand(int argc, char** argv) {
  const TopologyCommand command = ParseTopologyCommand(argc, argv);
  if (command.action == TopologyCommand::HELP) {
    std::fputs(TopologyUsageText().c_str(), stdout);
    return 0;
  }
  GeneratedTopology made;
  std::string error = command.error;
  // The returned bool can be ignored, as GenerateTopology fills `error` whenever it fails; `made`
  // is used only after that has been checked.
  if (error.empty()) GenerateTopology(command.kind, command.parameters, made, error);
  if (!error.empty()) {
    std::fprintf(stderr, "quorlen topology: %s\n%s\n", error.c_str(), kTopologyTryHelpLine);
    return 2;
  }
  const std::string text = FormatTopologyFile(command, made);
  if (command.out_path.empty()) {
    std::fputs(text.c_str(), stdout);
  } else if (const int failure = WriteTopologyFile(command.out_path, text); failure != 0) {
    std::fprintf(stderr, "quorlen topology: cannot write %s: %s\n",
                 EscapeForMessage(command.out_path).c_str(), FileErrorText(failure).c_str());
    return 1;
  }
  // Goes to stderr, so that it does not end up in a topology sent to standard output.
  if (command.kind == TopologyKind::RANDOM) {
    std::fprintf(stderr, "quorlen topology: connected at draw %lld of the placement\n",
                 static_cast<long long>(made.draws));
  }
  return 0;
}

}  // namespace quorlen
