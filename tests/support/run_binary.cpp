/*
 * Runs a program in a forked child and reports how it ended and what it wrote. The argument and
 * environment arrays are built in the parent; the child redirects its streams, applies the
 * directory and file size limit, then replaces itself with the program. The parent waits,
 * optionally against a deadline, and reads the capture files only after the child has been reaped.
 * The quorlen and shell entry points merely assemble an argument list for this one path.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "output_test_support.h"

extern char** environ;

namespace quorlen::testing_support {

namespace {

// The test's environment with `overrides` set on top.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    // Whole names are compared, so an override "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=1"
    // alone.
    for (const std::string& o : overrides) overridden |= o.substr(0, o.find('=')) == name;
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

// The result borrows the characters of `texts`, which must outlive it unchanged. The closing null
// is the end mark that the exec calls require.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeProgram(const char* in, const char* out, const char* err,
                                StdoutTo stdout_to, const char* cwd, long file_size_limit,
                                char* const* argv, char* const* envp) {
  const int in_fd = ::open(in, O_RDONLY);
  // Status 126 marks a failed setup step and 127 a failed exec, so either reaches the caller as an
  // ordinary exit status.
  if (in_fd < 0 || ::dup2(in_fd, STDIN_FILENO) < 0) ::_exit(126);
  const int err_fd = ::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err_fd < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) ::_exit(126);
  switch (stdout_to) {
    case StdoutTo::CLOSED:
      ::close(STDOUT_FILENO);
      break;
    case StdoutTo::WITH_ERRORS:
      // Sharing one open file means sharing its offset, so the two streams append in the order
      // written instead of overwriting each other.
      if (::dup2(err_fd, STDOUT_FILENO) < 0) ::_exit(126);
      break;
    case StdoutTo::CAPTURED:
    case StdoutTo::FULL:
    case StdoutTo::DISCARDED: {
      const int out_fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0) ::_exit(126);
      break;
    }
  }
  // Comes after the opens, so relative capture paths still resolve against the test's directory,
  // while a relative argv[0] containing a slash resolves against `cwd`.
  if (cwd[0] != '\0' && ::chdir(cwd) != 0) ::_exit(126);
  if (file_size_limit >= 0) {
    const struct rlimit limit = {static_cast<rlim_t>(file_size_limit),
                                 static_cast<rlim_t>(file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  // The PATH search uses the calling process's own PATH, not one set in `envp`.
  if (std::strchr(argv[0], '/') != nullptr) {
    ::execve(argv[0], argv, envp);
  } else {
    ::execvpe(argv[0], argv, envp);
  }
  ::_exit(127);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  const std::string capture = MakeTempDir();
  if (capture.empty() || argv.empty()) return result;
  std::string in = "/dev/null";
  if (options.stdin_text) {
    in = capture + "/stdin";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the child opens it.
    std::ofstream(in, std::ios::binary) << *options.stdin_text;
  }
  const std::string err = capture + "/stderr";
  std::string out = capture + "/stdout";
  if (options.stdout_to == StdoutTo::FULL) out = "/dev/full";
  if (options.stdout_to == StdoutTo::DISCARDED) out = "/dev/null";
  std::vector<std::string> argv_text = argv;
  std::vector<std::string> env_text = Environment(options.env);
  // Built before the fork, so the child need not allocate memory.
  const std::vector<char*> argv_pointers = Pointers(argv_text);
  const std::vector<char*> env_pointers = Pointers(env_text);

  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    BecomeProgram(in.c_str(), out.c_str(), err.c_str(), options.stdout_to, options.cwd.c_str(),
                  options.file_size_limit, argv_pointers.data(), env_pointers.data());
  }
  EXPECT_GT(pid, 0) << "fork: " << std::strerror(errno);
  if (pid < 0) return result;
  int raw = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Without a timeout this blocks; with one it returns 0 while the child runs, and the loop
    // polls every 5 ms.
    const pid_t ended = ::waitpid(pid, &raw, options.timeout_seconds > 0 ? WNOHANG : 0);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (ended == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
            options.timeout_seconds) {
      ::kill(pid, SIGKILL);
      result.timed_out = true;
      // Reaps the killed child, so no zombie remains and `raw` holds its final status.
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
  result.err = ReadFile(err);
  // Other destinations leave `out` empty; reading /dev/full would yield zero bytes without end.
  if (options.stdout_to == StdoutTo::CAPTURED) result.out = ReadFile(out);
  if (options.stdout_to == StdoutTo::WITH_ERRORS) result.out = result.err;
  return result;
}

RunResult RunQuorlen(const std::vector<std::string>& args, const RunOptions& options) {
  static const std::string binary = QUORLEN_BINARY;
  // With wrapper {"taskset", "-c", "0"}, taskset becomes argv[0] and the binary its fourth word.
  std::vector<std::string> argv = options.wrapper;
  argv.push_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, options);
}

RunResult RunShellLine(const std::string& line, const RunOptions& options) {
  return RunProgram({"/bin/sh", "-c", line}, options);
}

// Runs of whitespace count as one separator and quotes mean nothing: "-a  1" with more {"b c"}
// gives "-a", "1", "b c".
std::vector<std::string> Words(const std::string& text, const std::vector<std::string>& more) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

}  // namespace quorlen::testing_support
