#include "output/figure_drawing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "plot_scripts.h"  // generated from plot/*.gp

namespace quorlen {

namespace {

constexpr int kExecFailed = 127;

struct Child {
  const char* script = "";
  pid_t pid = -1;
  int exec_error_pipe = -1;  // carries errno if chdir or exec failed
  std::string setup_error;   // set when the child could not be started
};

// The whole script goes into the pipe before gnuplot starts, so the parent
// never writes to a reader that has gone (no SIGPIPE) and never blocks.
bool FillScriptPipe(const std::string& text, int& read_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  if (static_cast<long>(text.size()) > ::fcntl(fds[1], F_GETPIPE_SZ)) {
    ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(text.size()));
  }
  const bool fits = static_cast<long>(text.size()) <= ::fcntl(fds[1], F_GETPIPE_SZ);
  size_t done = 0;
  while (fits && done < text.size()) {
    const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  if (done != text.size()) {
    ::close(fds[0]);
    return false;
  }
  read_end = fds[0];
  return true;
}

// What a child reports through its error pipe before it could run gnuplot.
struct ExecFailure {
  int stage = 0;  // kSetupStage or kExecStage; 0 when gnuplot ran
  int error = 0;  // errno
};
constexpr int kSetupStage = 1;  // redirecting or entering the directory
constexpr int kExecStage = 2;

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void ExecGnuplot(int script_fd, int error_fd, const char* dir, char* const argv[]) {
  ExecFailure failure{kSetupStage, 0};
  if (::dup2(script_fd, STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 ||
      ::chdir(dir) != 0) {
    failure.error = errno;
  } else {
    ::execv(argv[0], argv);
    failure = ExecFailure{kExecStage, errno};
  }
  ssize_t ignored = ::write(error_fd, &failure, sizeof failure);
  (void)ignored;
  ::_exit(kExecFailed);
}

// The program as execv needs it: a name with a slash as it is, any other
// looked up in PATH. Done before fork, so that the child runs nothing but
// async-signal-safe calls even when other threads of the run are working.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

Child StartGnuplot(const std::string& dir, const PlotScript& script, const std::string& gnuplot) {
  Child child;
  child.script = script.name;
  int script_fd = -1;
  int error_fds[2];
  if (!FillScriptPipe(script.text, script_fd)) {
    child.setup_error = "cannot pass the script to gnuplot";
    return child;
  }
  if (::pipe2(error_fds, O_CLOEXEC) != 0) {
    ::close(script_fd);
    child.setup_error = std::strerror(errno);
    return child;
  }
  std::string program = gnuplot;
  char* const argv[] = {program.data(), nullptr};
  child.pid = ::fork();
  if (child.pid == 0) ExecGnuplot(script_fd, error_fds[1], dir.c_str(), argv);
  const int fork_errno = errno;
  ::close(script_fd);
  ::close(error_fds[1]);
  child.exec_error_pipe = error_fds[0];
  if (child.pid < 0) child.setup_error = std::strerror(fork_errno);
  return child;
}

ExecFailure ReadExecFailure(int fd) {
  ExecFailure failure;
  ssize_t n;
  do {
    n = ::read(fd, &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof failure) ? failure : ExecFailure{};
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "gnuplot exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "gnuplot ended by signal " + std::to_string(WTERMSIG(status));
  return "gnuplot could not be waited for";
}

void Finish(Child& child, FigureRun& run) {
  const std::string name = child.script;
  if (!child.setup_error.empty()) {
    run.failures.push_back(name + ": " + child.setup_error);
    return;
  }
  const ExecFailure failure = ReadExecFailure(child.exec_error_pipe);
  const int status = WaitFor(child.pid);
  if (failure.stage == kExecStage && failure.error == ENOENT) {
    run.gnuplot_found = false;
  } else if (failure.stage != 0) {
    run.failures.push_back(name + ": " +
                           (failure.stage == kExecStage ? "cannot run gnuplot: " : "") +
                           std::strerror(failure.error));
  } else if (status != 0) {
    run.failures.push_back(name + ": " + DescribeStatus(status));
  }
}

}  // namespace

const std::vector<PlotScript>& BuiltInPlotScripts() {
  static const std::vector<PlotScript> scripts(std::begin(kPlotScripts), std::end(kPlotScripts));
  return scripts;
}

FigureRun DrawFigures(const std::string& payload_dir, const std::vector<PlotScript>& scripts,
                      const std::string& gnuplot) {
  FigureRun run;
  const std::string program = FindProgram(gnuplot);
  if (program.empty()) {
    run.gnuplot_found = false;
    return run;
  }
  std::vector<Child> children;
  for (const PlotScript& script : scripts) {
    children.push_back(StartGnuplot(payload_dir, script, program));
  }
  for (Child& child : children) Finish(child, run);
  return run;
}

}  // namespace quorlen
