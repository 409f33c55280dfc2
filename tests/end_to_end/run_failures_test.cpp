// End to end: the binary when its result root is taken by another run or was
// left by a killed one, its standard output is closed or full, its result
// root cannot be made, or its command line holds an odd value. Each case
// checks the exit status, the first line on standard error and what is left
// on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "output/exports/derived_files.h"
#include "output_test_support.h"
#include "run_binary.h"
#include "resume/run_lock.h"

extern char** environ;

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::SplitLines;

// 200 short load points: about 45 kB on standard output, many times what a
// pipe of one page and the stream buffer hold together.
const std::vector<std::string> kRun = {"--seed", "3",          "--ticks", "1000",     "--warmup",
                                       "100",    "--max-load", "99",      "--trials", "2"};

// The same run with another seed, so that any file it wrote would show.
std::vector<std::string> OtherSeed(std::vector<std::string> args) {
  args[1] = "4";
  return args;
}

std::vector<std::string> WithRoot(std::vector<std::string> args, const std::string& root) {
  args.push_back("--out");
  args.push_back(root);
  return args;
}

// run.json without the times, which differ from run to run.
std::string RunJsonWithoutTimes(const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return text;
  for (const char* key : {"start_utc", "end_utc", "wall_seconds", "cpu_seconds"}) doc.erase(key);
  for (nlohmann::json& point : doc["points"]) point.erase("wall_seconds");
  return doc.dump();
}

bool IsTimeLine(const std::string& line) {
  for (const char* prefix :
       {"simulation run time : ", "<tr><th>started (UTC)", "<tr><th>this payload finished (UTC)",
        "<tr><th>finished (UTC)", "<tr><th>wall time", "<tr><th>CPU time"}) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// `text` with every occurrence of `root` written as ROOT.
std::string WithoutRoot(std::string text, const std::string& root) {
  for (std::string::size_type at = text.find(root); at != std::string::npos;
       at = text.find(root, at)) {
    text.replace(at, root.size(), "ROOT");
  }
  return text;
}

// Every file and directory below `root` by its relative path, with its text.
// The wall-clock lines of result.txt, run.json, report.html and the point
// files and the
// process id in the lock file differ from run to run and are left out, and
// the root itself, which run.json and report.html name, is written as ROOT.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      tree[name] = "<directory>";
    } else if (name == kRunLockFileName) {
      const std::string text = ReadFile(e.path().string());
      const bool one_id = text.size() > 1 && text.back() == '\n' &&
                          text.find_first_not_of("0123456789") == text.size() - 1;
      tree[name] = one_id ? "<process id>" : text;
    } else if (e.path().filename() == "run.json") {
      tree[name] = RunJsonWithoutTimes(WithoutRoot(ReadFile(e.path().string()), root));
    } else if (e.path().extension() == ".point") {
      // The wall time of the point, and the checksum over it, differ.
      std::string kept;
      for (const std::string& line : SplitLines(ReadFile(e.path().string()))) {
        if (line.rfind("wall_seconds ", 0) != 0 && line.rfind("crc32 ", 0) != 0)
          kept += line + "\n";
      }
      tree[name] = kept;
    } else {
      std::string kept;
      for (const std::string& line : SplitLines(WithoutRoot(ReadFile(e.path().string()), root))) {
        if (!IsTimeLine(line)) kept += line + "\n";
      }
      tree[name] = kept;
    }
  }
  return tree;
}

// The paths whose text differs, or that only one of the trees has.
std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::map<std::string, std::string> all = a;
  all.insert(b.begin(), b.end());
  std::vector<std::string> paths;
  for (const auto& [path, text] : all) {
    const auto in_a = a.find(path);
    const auto in_b = b.find(path);
    if (in_a == a.end() || in_b == b.end() || in_a->second != in_b->second) paths.push_back(path);
  }
  return paths;
}

// A run started with standard output on a pipe of one page that the test
// reads only when told: after its first output the run owns its root, and it
// cannot end before the test drains the pipe, however fast it is.
class RunHoldingItsRoot {
 public:
  RunHoldingItsRoot(const std::vector<std::string>& args, const std::string& err_path) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const bool shrunk = ::fcntl(fds[1], F_SETPIPE_SZ, 4096) == 4096;
    EXPECT_TRUE(shrunk);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv_text = {QUORLEN_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, QUORLEN_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    read_fd_ = fds[0];
    if (spawned != 0 || !shrunk) {
      pid_ = -1;
      return;
    }
    char first;
    started_ = ::read(read_fd_, &first, 1) == 1;
  }

  ~RunHoldingItsRoot() {
    Kill();
    if (read_fd_ >= 0) ::close(read_fd_);
  }

  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }

  // Reads the rest of the output and returns the exit status.
  int Finish() {
    char buffer[4096];
    while (::read(read_fd_, buffer, sizeof buffer) > 0) {
    }
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  bool started_ = false;
};

enum class Console { TO_FILE, CLOSED, FULL, WITH_ERRORS, BROKEN_PIPE };

// The run with standard output on a pipe whose reader has gone before it
// starts (`quorlen | head -1` once head has its line), SIGPIPE at its default
// as a shell leaves it. Returns the exit status, -1 if it was killed.
int RunIntoBrokenPipe(const std::vector<std::string>& args, const std::string& err_path) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -2;
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> argv_text = {QUORLEN_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, QUORLEN_BINARY, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (spawned != 0) return -2;
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

struct Scene {
  std::string work;  // holds the root and the captured streams
  std::string root;
  std::unique_ptr<RunHoldingItsRoot> other;  // another run on the same root
};

struct Case {
  const char* what;
  std::vector<std::string> args;  // "--out ROOT" follows, except for bad input (status 2)
  Console console;
  int status;
  // The first line on standard error; "ROOT" and "PID" stand for the result
  // root and the process id of the other run.
  std::string first_error;
  std::function<void(Scene&)> before;
  std::function<void(Scene&, const Outcome&)> after;
};

// In the scene's directory, so that a default ./result would show there; the
// streams are captured elsewhere.
Outcome RunQuorlen(const Scene& scene, const std::vector<std::string>& args, Console console) {
  if (console == Console::BROKEN_PIPE) {
    const std::string err = MakeTempDir() + "/err";
    return Outcome{RunIntoBrokenPipe(args, err), "", ReadFile(err)};
  }
  using testing_support::StdoutTo;
  const StdoutTo to[] = {StdoutTo::CAPTURED, StdoutTo::CLOSED, StdoutTo::FULL,
                         StdoutTo::WITH_ERRORS};
  // A run that hangs (on a FIFO, say) fails its case instead of the suite.
  const testing_support::RunResult run = testing_support::RunQuorlen(
      args, {.cwd = scene.work,
             .stdout_to = to[static_cast<int>(console)],
             .wrapper = {"timeout", "-s", "KILL", "120"}});
  return {run.status, run.out, run.err};
}

std::string Expand(std::string text, const Scene& scene) {
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const std::string::size_type at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("ROOT", scene.root);
  if (scene.other != nullptr) replace("PID", std::to_string(scene.other->pid()));
  return text;
}

// No root, no ./result.
void ExpectNothingCreated(const Scene& scene) {
  for (const fs::directory_entry& e : fs::directory_iterator(scene.work)) {
    ADD_FAILURE() << e.path().filename().string();
  }
}

// Makes `name` below the root, with its directories: a FIFO ("mkfifo"), or
// ("ln") a second name of the file "outside" beside the root.
void Plant(const Scene& scene, const std::string& name, const std::string& how) {
  const std::string path = scene.root + "/" + name;
  fs::create_directories(fs::path(path).parent_path());
  std::string command = "mkfifo " + Quote(path);
  if (how == "ln") {
    command = "printf 'not the run' > " + Quote(scene.work + "/outside") + " && ln " +
              Quote(scene.work + "/outside") + " " + Quote(path);
  }
  ASSERT_EQ(testing_support::RunShellLine(command).status, 0) << command;
}

void ExpectOutsideKept(Scene& scene, const Outcome&) {
  EXPECT_EQ(ReadFile(scene.work + "/outside"), "not the run");
}

TEST(RunFailuresTest, EachFailureHasItsStatusItsMessageAndLeavesTheRootAsDocumented) {
  Scene reference_scene{MakeTempDir(), "", nullptr};
  reference_scene.root = reference_scene.work + "/result";
  ASSERT_EQ(
      RunQuorlen(reference_scene, WithRoot(kRun, reference_scene.root), Console::TO_FILE).status,
      0);
  const std::map<std::string, std::string> reference = Tree(reference_scene.root);
  const size_t figures =
      static_cast<size_t>(std::count_if(reference.begin(), reference.end(), [](const auto& entry) {
        return entry.first.rfind("10node_design/1500/fig/", 0) == 0;
      }));
  EXPECT_EQ(figures, std::system("command -v gnuplot > /dev/null") == 0 ? 14u : 0u);
  // directories, lock, result files, and beside them summary.csv, points.csv,
  // headline.csv, network.csv, run.json and report.html; the point directories
  // and a file per point
  ASSERT_EQ(reference.size() - figures, 3u + 1u + 43u + 6u + 2u + 200u);
  const auto same_files_as_alone = [&reference](Scene& scene, const Outcome&) {
    EXPECT_EQ(Differences(Tree(scene.root), reference), std::vector<std::string>{});
  };

  const std::vector<Case> cases = {
      {"a second run on a root that another run owns", OtherSeed(kRun), Console::TO_FILE, 1,
       "quorlen: another run (pid PID) is writing into ROOT",
       [](Scene& scene) {
         scene.other = std::make_unique<RunHoldingItsRoot>(WithRoot(kRun, scene.root),
                                                           scene.work + "/other_err");
         ASSERT_TRUE(scene.other->started());
       },
       [&reference](Scene& scene, const Outcome& second) {
         EXPECT_EQ(SplitLines(second.err).size(), 1u) << second.err;
         EXPECT_TRUE(second.out.empty()) << second.out.size() << " bytes";
         EXPECT_EQ(scene.other->Finish(), 0);
         EXPECT_EQ(ReadFile(scene.work + "/other_err"), "");
         // The files are those of the first run alone: the second truncated
         // nothing and wrote nothing.
         EXPECT_EQ(Differences(Tree(scene.root), reference), std::vector<std::string>{});
       }},
      {"a root whose last run was killed", kRun, Console::TO_FILE, 0, "",
       [](Scene& scene) {
         RunHoldingItsRoot killed(WithRoot(OtherSeed(kRun), scene.root), scene.work + "/other_err");
         ASSERT_TRUE(killed.started());
         killed.Kill();
       },
       same_files_as_alone},
      {"standard output closed", kRun, Console::CLOSED, 0, "", nullptr, same_files_as_alone},
      {"standard output on a full device", kRun, Console::FULL, 1,
       "quorlen: standard output: No space left on device", nullptr, same_files_as_alone},
      // SIGPIPE used to end the run silently, before its first point file.
      {"standard output on a pipe that no one reads", kRun, Console::BROKEN_PIPE, 1,
       "quorlen: standard output: Broken pipe", nullptr, same_files_as_alone},
      // A FIFO at a result file's name held the run in open() for ever, and
      // a hard link there made it overwrite the file's other name.
      {"a FIFO at a result file's name", kRun, Console::TO_FILE, 1,
       "quorlen: could not create ROOT/10node_design/1500/result.txt: not a regular file (a "
       "FIFO, a socket or a device)",
       [](Scene& scene) { Plant(scene, "10node_design/1500/result.txt", "mkfifo"); }, nullptr},
      {"a hard link at a result file's name", kRun, Console::TO_FILE, 1,
       "quorlen: could not create ROOT/10node_design/1500/result.txt: a file with other hard "
       "links, which is not written through",
       [](Scene& scene) { Plant(scene, "10node_design/1500/result.txt", "ln"); },
       ExpectOutsideKept},
      {"a FIFO at the lock", kRun, Console::TO_FILE, 1,
       "quorlen: cannot lock ROOT/.quorlen.lock: not a regular file (a FIFO, a socket or a device)",
       [](Scene& scene) { Plant(scene, kRunLockFileName, "mkfifo"); },
       [](Scene& scene, const Outcome& run) {
         EXPECT_EQ(run.out, "");
         EXPECT_FALSE(fs::exists(scene.root + "/points"));
       }},
      {"a hard link at the lock", kRun, Console::TO_FILE, 1,
       "quorlen: cannot lock ROOT/.quorlen.lock: a file with other hard links, which is not "
       "written through",
       [](Scene& scene) { Plant(scene, kRunLockFileName, "ln"); }, ExpectOutsideKept},
      {"--help on a full device",
       {"--help"},
       Console::FULL,
       1,
       "quorlen: standard output: No space left on device",
       nullptr,
       [](Scene& scene, const Outcome&) { ExpectNothingCreated(scene); }},
      {"--version on a full device",
       {"--version"},
       Console::FULL,
       1,
       "quorlen: standard output: No space left on device",
       nullptr,
       [](Scene& scene, const Outcome&) { ExpectNothingCreated(scene); }},
      {"a root that cannot be made", kRun, Console::WITH_ERRORS, 1,
       "quorlen: cannot create directory ROOT: Not a directory",
       [](Scene& scene) {
         const std::string blocker = scene.work + "/plain";
         ASSERT_EQ(std::system(("touch " + Quote(blocker)).c_str()), 0);
         scene.root = blocker + "/result";
       },
       [](Scene&, const Outcome& run) {
         // Every file below it fails for that reason: it is said once, not
         // once per file at its open and again at the end.
         int messages = 0;
         int lost_files = 0;
         for (const std::string& line : SplitLines(run.err)) {
           messages += line.rfind("quorlen: ", 0) == 0;
           lost_files += line == "ファイルを開けません.";
         }
         EXPECT_EQ(messages, 1) << run.err;
         EXPECT_EQ(lost_files, 43);
         // It stops before its first point, whose results it could not keep:
         // it used to run the whole sweep for nothing.
         EXPECT_EQ(run.err.find("g_counter="), std::string::npos);
       }},
      {"a root whose parents are missing", kRun, Console::TO_FILE, 0, "",
       [](Scene& scene) { scene.root = scene.work + "/a/b/result"; },
       [&reference](Scene& scene, const Outcome&) {
         EXPECT_EQ(Differences(Tree(scene.root), reference), std::vector<std::string>{});
         const mode_t mask = ::umask(0);
         ::umask(mask);
         const auto made = static_cast<mode_t>(fs::status(scene.work + "/a/b").permissions());
         EXPECT_EQ(made & 07777, 0755 & ~mask);  // as mkdir -p makes them
       }},
      {"a value with a newline",
       {"--seed", "12\n"},
       Console::TO_FILE,
       2,
       "quorlen: --seed: '12\\n' is not a whole number",
       nullptr,
       [](Scene& scene, const Outcome& run) {
         EXPECT_EQ(run.out, "");
         ExpectNothingCreated(scene);
       }},
      {"a stray argument after --version",
       {"--version", "stray"},
       Console::TO_FILE,
       2,
       "quorlen: 'stray': unexpected argument",
       nullptr,
       [](Scene& scene, const Outcome& run) {
         EXPECT_EQ(run.out, "");
         ExpectNothingCreated(scene);
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene{MakeTempDir(), "", nullptr};
    scene.root = scene.work + "/result";
    if (c.before) c.before(scene);
    if (testing::Test::HasFatalFailure()) return;
    const bool bad_input = c.status == 2;
    const Outcome run =
        RunQuorlen(scene, bad_input ? c.args : WithRoot(c.args, scene.root), c.console);
    EXPECT_EQ(run.status, c.status);
    const std::vector<std::string> errors = SplitLines(run.err);
    EXPECT_EQ(errors.empty() ? std::string() : errors.front(), Expand(c.first_error, scene))
        << run.err;
    if (c.after) c.after(scene, run);
  }
}

// A rerun into a root whose last run was stopped used to leave that run's
// summary.csv, points.csv, report.html and figures beside its own fresh
// result files and run.json until its first pass ended. Before its first
// point (here: while it waits on its console) none of them is left. The list
// of such files must name every file a run adds beside the 43 and run.json.
TEST(RunFailuresTest, ARerunLeavesNoDerivedFileOfTheRunBefore) {
  const std::string work = MakeTempDir();
  const std::string root = work + "/result";
  const std::string dir = root + "/10node_design/1500/";
  Scene scene{work, root, nullptr};
  ASSERT_EQ(RunQuorlen(scene, WithRoot(kRun, root), Console::TO_FILE).status, 0);
  std::set<std::string> beside(testing_support::CatalogueNames().begin(),
                               testing_support::CatalogueNames().end());
  beside.insert("run.json");
  beside.insert(std::begin(kDerivedFileNames), std::end(kDerivedFileNames));
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(beside.count(name) == 1 || name == kFigureDirectoryName) << name;
  }
  ASSERT_EQ(std::system(("touch " + Quote(dir + "fig/from_an_older_version.svg")).c_str()), 0);

  RunHoldingItsRoot rerun(WithRoot(OtherSeed(kRun), root), work + "/rerun_err");
  ASSERT_TRUE(rerun.started());
  for (const char* name : kDerivedFileNames) EXPECT_FALSE(fs::exists(dir + name)) << name;
  EXPECT_TRUE(fs::is_empty(dir + kFigureDirectoryName));
  EXPECT_TRUE(fs::exists(dir + "run.json"));
  EXPECT_EQ(rerun.Finish(), 0);
  for (const char* name : kDerivedFileNames) EXPECT_TRUE(fs::exists(dir + name)) << name;
}

// A load point that cannot have the memory its buffers need (the address
// space limited to 30 MB, saturated 29-byte packets) fails the run with one
// line on standard error and status 1, on one thread and on a pool, for both
// streams and for a shard; the points before it are kept.
TEST(RunFailuresTest, PointWithoutTheMemoryItNeedsFailsTheRunWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs the whole address space";
#endif
  const std::string sweep =
      "--seed 1 --payload 29 --max-load 40 --trials 1 --ticks 2000000 --warmup 200000";
  for (const std::string more : {"", "--rng philox", "--rng philox --jobs 2",
                                 "--rng philox --shard 1/1"}) {
    SCOPED_TRACE(more);
    const std::string root = MakeTempDir();
    testing_support::RunOptions limited;
    limited.wrapper = {"prlimit", "--as=31457280", "--"};
    limited.env = {"PATH=/nonexistent"};  // no figures: gnuplot would not fit either
    const testing_support::RunResult run = testing_support::RunQuorlen(
        testing_support::Words(sweep + " " + more, {"--out", root}), limited);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = SplitLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("quorlen: load point packet size 29, trial 1, load ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find(" could not be run: not enough memory for the buffers of its nodes"),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(fs::exists(root + "/points/29/t001_l0000.point"));
    EXPECT_FALSE(fs::exists(root + "/points/29/t001_l0040.point"));
  }
}

}  // namespace
}  // namespace quorlen
