#include "output/exports/figure_drawing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>

#include "output/exports/figure_settings.h"
#include "output/files/file_reading.h"
#include "output/files/message_text.h"
#include "plot_scripts.h"  // generated from plot/*.gp

extern char** environ;

namespace quorlen {

namespace {

constexpr int kExecFailed = 127;

// Read before every figure script: the reading of the table and the look
// that the figures share.
constexpr char kFigureStyleScript[] = "figure_style.gp";

// gnuplot warns on standard error, once per script, that it cannot convert
// its degree sign when the locale is not UTF-8 (LC_ALL=C); the scripts are
// UTF-8 anyway.
constexpr char kGnuplotLocale[] = "LC_ALL=C.UTF-8";

struct Child {
  const char* script = "";
  pid_t pid = -1;            // also its process group
  int exec_error_pipe = -1;  // carries errno if chdir or exec failed
  int stderr_fd = -1;        // what gnuplot (and what it starts) wrote on standard error
  bool running = false;
  bool stopped = false;  // killed at the time limit
  int status = 0;
  std::string setup_error;  // set when the child could not be started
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

// What the child needs, all made before fork.
struct ExecPlan {
  std::string program;
  std::vector<std::string> environment;
  int null_fd = -1;  // /dev/null for gnuplot's standard output
};

// In the child: only async-signal-safe calls until exec. The child dies
// with the run (a run killed while drawing leaves no gnuplot behind), and
// its own process group lets the time limit kill whatever it started.
[[noreturn]] void ExecGnuplot(int script_fd, int error_fd, int null_fd, int stderr_fd, pid_t parent,
                              const char* dir, char* const argv[], char* const envp[]) {
  ExecFailure failure{kSetupStage, 0};
  // The run ignores SIGPIPE, and an ignored signal stays ignored across
  // exec: gnuplot and the commands it starts get the default back.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  if (::sigaction(SIGPIPE, &default_action, nullptr) != 0 || ::setpgid(0, 0) != 0 ||
      ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    failure.error = errno;
  } else if (::getppid() != parent) {
    ::_exit(kExecFailed);  // the run is gone already
  } else if (::dup2(script_fd, STDIN_FILENO) < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0 ||
             (stderr_fd >= 0 && ::dup2(stderr_fd, STDERR_FILENO) < 0) || ::chdir(dir) != 0) {
    failure.error = errno;
  } else {
    ::execve(argv[0], argv, envp);
    failure = ExecFailure{kExecStage, errno};
  }
  ssize_t ignored = ::write(error_fd, &failure, sizeof failure);
  (void)ignored;
  ::_exit(kExecFailed);
}

// The program as execve needs it: a name with a slash as it is, any other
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

// The run's environment with the locale replaced.
std::vector<std::string> GnuplotEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::string_view(*e).substr(0, 7) != "LC_ALL=") env.emplace_back(*e);
  }
  env.emplace_back(kGnuplotLocale);
  return env;
}

Child StartGnuplot(const std::string& dir, const std::string& script_text, ExecPlan& plan) {
  Child child;
  if (plan.null_fd < 0) {
    child.setup_error = "cannot open /dev/null for gnuplot's output";
    return child;
  }
  int script_fd = -1;
  int error_fds[2];
  if (!FillScriptPipe(script_text, script_fd)) {
    child.setup_error = "cannot pass the script to gnuplot";
    return child;
  }
  if (::pipe2(error_fds, O_CLOEXEC) != 0) {
    ::close(script_fd);
    child.setup_error = std::strerror(errno);
    return child;
  }
  char* const argv[] = {plan.program.data(), nullptr};
  std::vector<char*> envp;
  for (std::string& e : plan.environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // gnuplot's own words (a page of carets for one undefined variable) would
  // reach the run's standard error, and so would those of the commands it
  // starts, after the run is gone; kept in memory, they give one line per
  // figure that is not drawn.
  child.stderr_fd = ::memfd_create("gnuplot-stderr", MFD_CLOEXEC);
  const pid_t parent = ::getpid();
  child.pid = ::fork();
  if (child.pid == 0) {
    ExecGnuplot(script_fd, error_fds[1], plan.null_fd, child.stderr_fd, parent, dir.c_str(), argv,
                envp.data());
  }
  const int fork_errno = errno;
  ::close(script_fd);
  ::close(error_fds[1]);
  if (child.pid < 0) {
    ::close(error_fds[0]);
    child.setup_error = std::strerror(fork_errno);
  } else {
    child.exec_error_pipe = error_fds[0];
    // Also here, so that the group exists before the parent may kill it.
    ::setpgid(child.pid, child.pid);
    child.running = true;
  }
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

// True once the child has ended (or cannot be waited for).
bool Reap(Child& child, int flags) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(child.pid, &status, flags);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  child.status = got < 0 ? -1 : status;
  child.running = false;
  return true;
}

// Waits for every child; a group still running at the deadline is killed.
void WaitAll(std::vector<Child>& children, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  constexpr timespec kPoll{0, 10'000'000};  // 10 ms
  while (true) {
    bool any = false;
    for (Child& c : children) any = (c.running && !Reap(c, WNOHANG)) || any;
    if (!any) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    ::nanosleep(&kPoll, nullptr);
  }
  for (Child& c : children) {
    if (!c.running) continue;
    ::kill(-c.pid, SIGKILL);
    c.stopped = true;
    Reap(c, 0);
  }
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "gnuplot exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "gnuplot ended by signal " + std::to_string(WTERMSIG(status));
  return "gnuplot could not be waited for";
}

std::string LimitText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Far more than the line that tells why gnuplot failed.
constexpr size_t kStderrKept = 64 * 1024;

// The one line of what gnuplot said that tells why: its first error
// ("line 12: undefined variable: STATS_max", without the script's name),
// else the last line with words in it; empty if it said nothing.
std::string GnuplotComplaint(const std::string& text) {
  constexpr size_t kMaxLength = 200;
  std::string last;
  std::string first_error;
  std::string first_warning;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t at = line.find("line ");
    const bool located = at != std::string::npos && at + 5 < line.size() &&
                         std::isdigit(static_cast<unsigned char>(line[at + 5])) &&
                         line.find(": ", at) != std::string::npos;
    if (located) {
      std::string& slot =
          line.find("warning:", at) != std::string::npos ? first_warning : first_error;
      if (slot.empty()) slot = line.substr(at);
    }
    if (std::any_of(line.begin(), line.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      last = line;
    }
  }
  std::string said = !first_error.empty()     ? first_error
                     : !first_warning.empty() ? first_warning
                                              : last;
  if (said.size() > kMaxLength) said = said.substr(0, kMaxLength) + "...";
  return EscapeForMessage(said);
}

std::string ReadCapturedStderr(Child& child) {
  if (child.stderr_fd < 0) return "";
  std::string text(kStderrKept, '\0');
  const ssize_t n = ::pread(child.stderr_fd, text.data(), text.size(), 0);
  ::close(child.stderr_fd);
  child.stderr_fd = -1;
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// Why the script's figures may be missing; empty when gnuplot ran and
// exited 0.
std::string ScriptFailure(Child& child, std::chrono::milliseconds limit, bool& gnuplot_found) {
  if (!child.setup_error.empty()) return child.setup_error;
  const ExecFailure failure = ReadExecFailure(child.exec_error_pipe);
  if (child.stopped) {
    return "gnuplot did not finish within " + LimitText(limit) + " and was stopped";
  }
  if (failure.stage == kExecStage && failure.error == ENOENT) {
    gnuplot_found = false;
    return "gnuplot was not found";
  }
  if (failure.stage != 0) {
    return std::string(failure.stage == kExecStage ? "cannot run gnuplot: " : "") +
           std::strerror(failure.error);
  }
  if (child.status != 0) return DescribeStatus(child.status);
  return "";
}

// The reason with what gnuplot said, if it said anything.
std::string WithComplaint(const std::string& reason, const std::string& complaint) {
  return complaint.empty() ? reason : reason + " (gnuplot: " + complaint + ")";
}

// Far above any figure gnuplot draws.
constexpr size_t kMaxFigureBytes = size_t{256} << 20;

std::string ReadWholeFile(const std::string& path, bool& exists) {
  std::string bytes;
  std::string error;
  bool absent = false;
  const bool read = ReadRegularFile(path, kMaxFigureBytes, &bytes, &error, &absent);
  exists = !absent;
  return read ? bytes : std::string();
}

// How one script's drawing went: why its figures may be missing (empty when
// gnuplot exited 0) and the line of what gnuplot said.
struct ScriptOutcome {
  std::string failure;
  std::string complaint;
};

// Every file of the figures is whole, or it is named (and removed if cut).
void CheckFigures(const std::string& dir, const std::vector<Figure>& figures,
                  const std::map<std::string, ScriptOutcome>& script_failures, FigureRun& run) {
  for (const Figure& f : figures) {
    MissingFigure missing{dir + "/fig/" + f.stem, {}, ""};
    bool any_exists = false;
    for (const char* extension : {".svg", ".png"}) {
      const std::string path = missing.stem_path + extension;
      bool exists = false;
      const std::string text = ReadWholeFile(path, exists);
      const bool whole =
          std::string_view(extension) == ".svg" ? IsWholeSvg(text) : IsWholePng(text);
      if (whole) continue;
      if (exists) ::unlink(path.c_str());
      any_exists = any_exists || exists;
      missing.extensions.emplace_back(extension);
    }
    if (missing.extensions.empty()) continue;
    const auto failure = script_failures.find(f.script);
    const bool failed = failure != script_failures.end() && !failure->second.failure.empty();
    missing.reason =
        failed ? failure->second.failure : std::string(any_exists ? "cut short" : "not written");
    if (failure != script_failures.end()) {
      missing.reason = WithComplaint(missing.reason, failure->second.complaint);
    }
    run.missing.push_back(missing);
  }
}

}  // namespace

const std::vector<PlotScript>& BuiltInPlotScripts() {
  static const std::vector<PlotScript> scripts(std::begin(kPlotScripts), std::end(kPlotScripts));
  return scripts;
}

PlotScript FindPlotScript(const std::string& name) {
  for (const PlotScript& s : BuiltInPlotScripts()) {
    if (name == s.name) return s;
  }
  return {"", ""};
}

const std::vector<Figure>& PayloadFigures() {
  static const std::vector<Figure> figures = {
      {"network", "network.gp",
       "The nodes at their positions, the links within the transmission range (solid) and "
       "within carrier sense only (dashed), and each flow's route.",
       false},
      {"throughput", "throughput.gp",
       "Throughput of each flow and of all flows against the offered load per flow."},
      {"collision", "collision.gp",
       "Collision probability on the link of each flow: collided frames at the receiver per "
       "frame the sender put on the air towards it (DATA, and RTS with RTS/CTS; "
       "collision_prob_per_frame in summary.csv; its collision_prob counts the collisions per "
       "DATA frame, collided RTS frames among them, and can exceed 1 with RTS/CTS)."},
      {"time_shares_max_load", "time_shares.gp",
       "Time shares X (own DATA exchange), Y (medium busy or serving another node), Z (idle or "
       "counting down) and the rest of every node at the highest load."},
      {"time_shares_vs_load", "time_shares.gp",
       "Time shares of an outer source (node 0) and a middle source against the offered load."},
      {"delay", "delay.gp", "Mean end-to-end delay of each flow (logarithmic scale)."},
      {"drop", "drop.gp",
       "Drop ratio and buffer-overflow ratio of each source (logarithmic scale)."},
  };
  return figures;
}

const std::vector<Figure>& TopologyFigures() {
  static const std::vector<Figure> figures = [] {
    std::vector<Figure> list = PayloadFigures();
    for (Figure& f : list) {
      if (std::string_view(f.stem) == "collision") {
        f = {"collision", "link_collision.gp",
             "Collision probability on each link that carried DATA: collided frames at the "
             "receiver per frame the sender put on the air towards it (collision_prob_per_frame "
             "in summary.csv)."};
      } else if (std::string_view(f.stem) == "time_shares_vs_load") {
        f.caption = "Time shares of node 0 and of a node half way through the ids against the "
                    "offered load.";
      } else if (std::string_view(f.stem) == "drop") {
        f = {"drop", "flow_drop.gp",
             "Drop ratio (at the retry limit, at any hop) and loss ratio (to a full buffer, at "
             "the source or a relay) of each flow (logarithmic scale)."};
      }
    }
    return list;
  }();
  return figures;
}

bool IsWholeSvg(const std::string& text) {
  const size_t end = text.find_last_not_of(" \t\r\n");
  constexpr std::string_view kClose = "</svg>";
  return end != std::string::npos && end + 1 >= kClose.size() &&
         std::string_view(text).substr(end + 1 - kClose.size(), kClose.size()) == kClose;
}

// The last chunk of a PNG: length 0, type IEND and its CRC.
bool IsWholePng(const std::string& text) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  constexpr std::string_view kEnd{"\0\0\0\0IEND\xae\x42\x60\x82", 12};
  return text.size() >= kSignature.size() + kEnd.size() &&
         std::string_view(text).substr(0, kSignature.size()) == kSignature &&
         std::string_view(text).substr(text.size() - kEnd.size()) == kEnd;
}

FigureRun DrawFigures(const std::string& dir, const std::vector<Figure>& figures,
                      const std::string& gnuplot, DrawLimits limits, const std::string& preamble) {
  FigureRun run;
  ExecPlan plan{FindProgram(gnuplot), GnuplotEnvironment(), -1};
  if (plan.program.empty()) {
    run.gnuplot_found = false;
    return run;
  }
  plan.null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<Child> children;
  std::vector<std::string> started;
  for (const Figure& f : figures) {
    if (std::find(started.begin(), started.end(), f.script) != started.end()) continue;
    started.emplace_back(f.script);
    const std::string text = preamble + FigureSettingsScript() +
                             FindPlotScript(kFigureStyleScript).text + "\n" +
                             FindPlotScript(f.script).text;
    children.push_back(StartGnuplot(dir, text, plan));
    children.back().script = f.script;
  }
  WaitAll(children, limits.per_drawing);
  if (plan.null_fd >= 0) ::close(plan.null_fd);
  std::map<std::string, ScriptOutcome> failures;
  for (Child& c : children) {
    const std::string failure = ScriptFailure(c, limits.per_drawing, run.gnuplot_found);
    failures[c.script] = {failure, GnuplotComplaint(ReadCapturedStderr(c))};
  }
  if (!run.gnuplot_found) return run;
  CheckFigures(dir, figures, failures, run);
  return run;
}

}  // namespace quorlen
