// One way for the end-to-end tests to run a program, the built quorlen above
// all: no shell between (no quoting), its standard streams captured in files
// inside a directory of the test's own, which MakeTempDir removes when the
// test ends, so that a run of the suite leaves nothing in the temporary
// directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorlen::testing_support {

// What a run gave: its exit status (-1 when a signal ended it, which is then
// in `signal`) and its two streams.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  int signal = 0;
  bool timed_out = false;  // killed at RunOptions::timeout_seconds
};

// Where the program's standard output goes.
enum class StdoutTo {
  CAPTURED,     // into RunResult::out
  CLOSED,       // descriptor 1 closed
  FULL,         // /dev/full: every write fails with ENOSPC
  WITH_ERRORS,  // the same file as standard error, so both are in `out` and `err`
  DISCARDED,    // /dev/null
};

struct RunOptions {
  std::string cwd = {};                        // empty: the test's own working directory
  std::vector<std::string> env = {};           // NAME=value, on top of the test's environment
  std::optional<std::string> stdin_text = {};  // none: standard input is /dev/null
  StdoutTo stdout_to = StdoutTo::CAPTURED;
  std::vector<std::string> wrapper = {};  // runs quorlen, e.g. {"taskset", "-c", "0"}
  long file_size_limit = -1;              // bytes (RLIMIT_FSIZE), or none
  double timeout_seconds = 0;             // SIGKILL after this long; 0: wait for ever
};

// Runs `argv` (argv[0] a path, or a name looked up on PATH) and waits for it.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs the built quorlen with `args`.
RunResult RunQuorlen(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs one line of a POSIX shell, for the tests of command lines that the
// program prints for the user to paste.
RunResult RunShellLine(const std::string& line, const RunOptions& options = {});

// `text` split at its spaces (the options of a test written as one string),
// then `more` as they are.
std::vector<std::string> Words(const std::string& text, const std::vector<std::string>& more = {});

}  // namespace quorlen::testing_support
