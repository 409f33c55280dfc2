/*
 * Lays out the result tree (root, design, payload and figure directories), claims it with a lock
 * and frames each payload pass. The lock is taken first, because preparing the directories deletes
 * derived files already there. OpenPayloadPass and ClosePayloadPass then work as a pair on one
 * PayloadOutput, which carries the settings, open files and records between them, and on a
 * SweepClock that times the pass. Directory trouble is said on standard error and handed back to
 * the caller, whereas records that cannot be allocated end the process.
 */
#include "sweep/payload_pass.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "model/node.h"
#include "output/exports/derived_files.h"
#include "output/files/file_creation.h"
#include "output/files/message_text.h"
#include "output/tables/final_tables.h"
#include "output/tables/result_files.h"
#include "output/tables/result_record.h"

namespace quorlen {

// Tries mkdir first and looks only when that fails, so a directory another process makes at the
// same moment still counts as success.
int MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return 0;
  // Saved now because the stat below may overwrite errno.
  const int error = errno;
  struct stat info {};
  // stat follows links, so a symbolic link to a directory is accepted, while a dangling one ends
  // up as ENOTDIR.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return error == EEXIST ? ENOTDIR : error;
}

int MakeDirectories(const std::string& path) {
  // Starting at 1 skips the leading slash of an absolute path: "/a/b" makes "/a" here and "/a/b"
  // after the loop.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;  // "a//b"
    if (const int error = MakeDirectory(path.substr(0, slash)); error != 0) return error;
  }
  // With a trailing slash, as in "a/b/", the loop has already made the directory and this call
  // just finds it.
  return MakeDirectory(path);
}

// `seconds_format` must hold exactly one conversion, for a long. With "%lds", 90061 seconds print
// as "1d 1h 1m 1s".
void PrintDuration(FILE* out, uint64_t e, const char* seconds_format) {
  std::fprintf(out, "%ldd ", static_cast<long>(e / 86400));
  e %= 86400;
  std::fprintf(out, "%ldh ", static_cast<long>(e / 3600));
  e %= 3600;
  std::fprintf(out, "%ldm ", static_cast<long>(e / 60));
  std::fprintf(out, seconds_format, static_cast<long>(e % 60));
}

uint64_t SecondsSince(time_t start) {
  return static_cast<uint64_t>(std::difftime(std::time(nullptr), start));
}

namespace {

// Splits the time once, then sends each piece to both standard output and g_fp, so that the two
// texts stay the same.
void WriteRunTime(PayloadOutput& out, const SweepClock& clock) {
  uint64_t e = SecondsSince(clock.run_start);
  const char* label = "simulation run time : ";
  std::fputs(label, stdout);
  Print(out.files.g_fp, "%s", label);
  const long days = static_cast<long>(e / 86400);
  e %= 86400;
  const long hours = static_cast<long>(e / 3600);
  e %= 3600;
  const long minutes = static_cast<long>(e / 60);
  const long seconds = static_cast<long>(e % 60);
  std::printf("%ldd ", days);
  Print(out.files.g_fp, "%ldd ", days);
  std::printf("%ldh ", hours);
  Print(out.files.g_fp, "%ldh ", hours);
  std::printf("%ldm ", minutes);
  Print(out.files.g_fp, "%ldm ", minutes);
  std::printf("%lds\n\n", seconds);
  Print(out.files.g_fp, "%lds\n\n", seconds);
}

// A failed allocation ends the run at once with status 1, saying why.
void AllocateResults(PayloadOutput& out, size_t records) {
  try {
    // Replaces whatever an earlier pass left, so no old value reaches this pass's tables.
    out.result.assign(records, RESULT{});
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "quorlen: not enough memory for the %zu result records of a payload pass\n",
                 records);
    std::exit(1);
  }
}

}  // namespace

// The name holds only the node count and the design name, so settings that agree in both share a
// directory.
std::string DesignDirectory(const std::string& root, const SweepSettings& settings) {
  const std::string name = settings.IsTopology() ? settings.topology->name : "design";
  return root + "/" + std::to_string(settings.NodeCount()) + "node_" + name;
}

std::string PayloadDirectory(const std::string& root, const SweepSettings& settings,
                             int32_t payload) {
  return DesignDirectory(root, settings) + "/" + std::to_string(payload);
}

namespace {

// Every file below a directory that cannot be made fails for the same
// reason, so only the directory is named, and only the first one of a chain:
// below a root that could not be made, the design directory cannot be made
// either. The writers leave out the files of a missing directory likewise.
// `parent_made_here`: the parent is a directory of the run, made (or said)
// just before; otherwise the missing parents are made too. Returns whether
// the directory is there.
bool MakeDirectoryOrSay(const std::string& path, bool parent_made_here) {
  const int error = parent_made_here ? MakeDirectory(path) : MakeDirectories(path);
  if (error == 0) return true;
  if (parent_made_here && !IsDirectory(path.substr(0, path.rfind('/')))) return false;
  std::fprintf(stderr, "quorlen: cannot create directory %s: %s\n", EscapeForMessage(path).c_str(),
               std::strerror(error));
  return false;
}

}  // namespace

std::optional<RunLock> ClaimResultRoot(const std::string& root) {
  // The result is not needed here: if the lock is then unavailable, the missing root is recognised
  // below without a second message.
  MakeRootOrSay(root);
  RunLock lock = RunLock::TryAcquire(root);
  switch (lock.state()) {
    case RunLock::HELD:
      break;
    case RunLock::HELD_ELSEWHERE:
      if (lock.HeldByAnotherProgram()) {
        std::fprintf(stderr,
                     "quorlen: another program (%s, pid %ld), not a run, holds the lock %s; "
                     "nothing is written into %s\n",
                     EscapeForMessage(lock.locker_name()).c_str(), static_cast<long>(lock.locker()),
                     EscapeForMessage(lock.path()).c_str(), EscapeForMessage(root).c_str());
      } else if (lock.holder() > 0) {
        std::fprintf(stderr, "quorlen: another run (pid %ld) is writing into %s\n",
                     static_cast<long>(lock.holder()), EscapeForMessage(root).c_str());
      } else {
        // No positive pid is known for the holder, so the message goes without one.
        std::fprintf(stderr, "quorlen: another run is writing into %s\n",
                     EscapeForMessage(root).c_str());
      }
      return std::nullopt;
    case RunLock::UNAVAILABLE:
      // These errors concern what stands at the lock's own name, so the run is refused; other lock
      // errors let it go on unlocked.
      if (lock.error() == ELOOP || lock.error() == kNotRegularFile ||
          lock.error() == kSeveralLinks) {
        std::fprintf(stderr, "quorlen: cannot lock %s: %s\n", EscapeForMessage(lock.path()).c_str(),
                     FileErrorText(lock.error()).c_str());
        return std::nullopt;
      }
      if (!IsDirectory(root)) break;  // said already
      std::fprintf(stderr, "quorlen: cannot lock %s: %s; other runs are not kept out\n",
                   EscapeForMessage(lock.path()).c_str(), std::strerror(lock.error()));
      break;
  }
  // A returned value means the run may proceed, not that the lock is held: an unavailable lock
  // comes back this way too.
  return lock;
}

// The banner has always given the sizes of the ten-node records; it still
// does, whatever the line, so that the console output of a run stays the same.
constexpr unsigned long kBannerNodeSize = 2008;
constexpr unsigned long kBannerResultSize = 14424;

std::vector<std::string> SubdirectoriesOf(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads keep this from throwing on file system errors: a missing or
  // unreadable directory gives an empty list.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // is_directory follows links, hence the separate test for a symbolic link.
    if (it->is_directory(ec) && !it->is_symlink(ec)) names.push_back(it->path().filename());
  }
  // Directory order is unspecified; sorting keeps the message the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

void SayResultsLeftAlone(const std::string& root, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "quorlen: %s holds results this run does not write, left as they are: %s\n",
               EscapeForMessage(root).c_str(), EscapeForMessage(list).c_str());
}

// The result directories of other lines and other payloads that an earlier
// run left in the root: this run writes beside them, so it says so.
void SayOtherResults(const std::string& root, const SweepSettings& settings) {
  // An empty root gives "/10node_design" for ten nodes, and substr drops the slash to leave the
  // bare name.
  const std::string design = DesignDirectory("", settings).substr(1);
  std::vector<std::string> others;
  for (const std::string& name : SubdirectoriesOf(root)) {
    if (name != design && name.ends_with("node_design")) others.push_back(name);
  }
  for (const std::string& name : SubdirectoriesOf(root + "/" + design)) {
    // Names are compared as text: with payloads 256 and 512, a directory "1024" is listed, and so
    // would be "0256".
    const bool written = std::any_of(settings.payloads.begin(), settings.payloads.end(),
                                     [&](int32_t p) { return name == std::to_string(p); });
    if (!written) others.push_back(design + "/" + name);
  }
  SayResultsLeftAlone(root, others);
}

bool MakeRootOrSay(const std::string& root) { return MakeDirectoryOrSay(root, false); }

bool MakeResultDirectories(const std::string& root, const SweepSettings& settings) {
  // The root is only checked here, so it must have been made beforehand.
  bool made = IsDirectory(root);
  // The call stands left of `&&` so that it runs even after a failure; swapped, the later
  // directories would be neither tried nor reported.
  made = MakeDirectoryOrSay(DesignDirectory(root, settings), true) && made;
  for (int32_t payload : settings.payloads) {
    const std::string dir = PayloadDirectory(root, settings, payload);
    made = MakeDirectoryOrSay(dir, true) && made;
    made = MakeDirectoryOrSay(dir + "/" + kFigureDirectoryName, true) && made;
  }
  return made;
}

void RemoveEarlierDerivedFiles(const std::string& root, const SweepSettings& settings) {
  for (int32_t payload : settings.payloads) {
    const std::string dir = PayloadDirectory(root, settings, payload);
    if (!IsDirectory(dir)) continue;
    std::string stale;
    if (const int error = RemoveDerivedFiles(dir, &stale); error != 0) {
      std::fprintf(stderr, "quorlen: cannot remove %s of an earlier run: %s\n",
                   EscapeForMessage(stale).c_str(), std::strerror(error));
    }
  }
}

bool PrepareResultDirectories(const std::string& root, const SweepSettings& settings) {
  SayOtherResults(root, settings);
  if (!MakeResultDirectories(root, settings)) return false;
  RemoveEarlierDerivedFiles(root, settings);
  return true;
}

void StartRun(const std::string& root) {
  std::printf("-----------------\n QUORLEN\n-----------------\n");
  MakeDirectory(root);
  std::printf("NODEのサイズは %lu byte\n", kBannerNodeSize);
  std::printf("RESULTのサイズは %lu byte\n", kBannerResultSize);
}

void OpenPayloadPass(const SweepSettings& settings, const std::string& root, int32_t payload,
                     int64_t seed, PayloadOutput& out, SweepClock& clock) {
  out.config = settings;
  // Must come before the directory is named, since PACKET_PAYLOAD_LENGTH is read from `out` just
  // below.
  out.SetPayload(payload - PAYLOAD_HEADER_BYTES, settings.data_rate);
  const std::string payload_dir = PayloadDirectory(root, settings, out.PACKET_PAYLOAD_LENGTH);
  std::printf("%s\n", payload_dir.c_str());
  fileopen(out, payload_dir);
  out.load = settings.max_load;
  std::printf("load=%d\n", out.load);
  AllocateResults(out, static_cast<size_t>(settings.LoadCount()) + 1);
  // Set anew on each opening, so the printed run time covers this pass alone; `completed` is left
  // untouched because it counts across passes.
  clock.run_start = std::time(nullptr);
  information(out);
  std::printf("seed = %ld\n", static_cast<long>(seed));
  init_parameter(out);
}

bool ClosePayloadPass(PayloadOutput& out, const SweepClock& clock) {
  // The tables and run time need the records and open files, so clearing and closing come last.
  WriteTotalResult(out);
  WriteFinalTables(out);
  WriteRunTime(out, clock);
  out.result.clear();
  std::fflush(stdout);
  return fileclose(out);
}

}  // namespace quorlen
