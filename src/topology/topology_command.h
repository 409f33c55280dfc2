// `quorlen topology KIND [options] [--out FILE]`: writes a topology file that
// `--topology` reads, to standard output or to FILE.
#pragma once

#include <string>

#include "topology/topology_generators.h"

namespace quorlen {

struct TopologyCommand {
  enum Action { WRITE, HELP, ERROR } action = WRITE;
  TopologyKind kind = TopologyKind::LINE;
  GeneratorParameters parameters;  // every option of the kind, defaults filled in
  std::string out_path;            // empty: standard output
  std::string error;               // one line naming the option and the problem
};

// `argv[0]` is the word "topology".
TopologyCommand ParseTopologyCommand(int argc, char** argv);

// The text printed by `quorlen topology --help`.
std::string TopologyUsageText();

constexpr const char* kTopologyTryHelpLine = "Try 'quorlen topology --help' for the options.";

// The whole file: a comment with the command that makes it (every option of
// the kind with its value, --out left out, so that the same command gives
// the same bytes wherever they go), the notes, then the nodes and the flows.
std::string FormatTopologyFile(const TopologyCommand& command, const GeneratedTopology& made);

// A coordinate as the file writes it: the shortest decimal without an
// exponent that reads back as exactly `metres`.
std::string CoordinateText(double metres);

// Parses, makes and writes; returns the exit status.
int RunTopologyCommand(int argc, char** argv);

}  // namespace quorlen
