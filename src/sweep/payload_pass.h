// The frame of a run's output that every way of running writes alike: the
// banner, the directories, and a payload pass opened with its run headers
// and closed with its final tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "model/sweep_settings.h"
#include "output/tables/payload_output.h"
#include "resume/run_lock.h"

namespace quorlen {

// Makes a directory; an existing one is fine. Returns 0, or the errno
// (ENOTDIR for something else at the name).
int MakeDirectory(const std::string& path);

// Makes a directory and its missing parents, each 0755, as mkdir -p does.
int MakeDirectories(const std::string& path);

// Makes the result root with its missing parents; false, having said why in
// one line, if it cannot be made.
bool MakeRootOrSay(const std::string& root);

// Prints a duration as days, hours, minutes and seconds.
void PrintDuration(FILE* out, uint64_t e, const char* seconds_format);

uint64_t SecondsSince(time_t start);

struct SweepClock {
  time_t run_start = 0;
  time_t load_start = 0;
  int32_t completed = 0;  // load points of the whole run, never reset
};

// "DIR/<2F>node_design": "DIR/10node_design" for the five built-in pairs;
// "DIR/<N>node_<NAME>" for a topology of N nodes named NAME.
std::string DesignDirectory(const std::string& root, const SweepSettings& settings);

// "DIR/<2F>node_design/PAYLOAD".
std::string PayloadDirectory(const std::string& root, const SweepSettings& settings,
                             int32_t payload);

// Makes the result root (and its missing parents) and takes its lock, before
// anything in it is truncated; the caller holds the lock until its last
// result file is closed. Returns nothing, having said why in one line on
// standard error, if another run owns the root or a symbolic link, a FIFO or
// a hard link is planted at the lock file. A root that cannot be made (said
// once; PrepareResultDirectories then fails) or a lock that cannot be had at
// all (a file system without locks) does not stop it here. Shards, which
// write point files into one root at once, do without it.
std::optional<RunLock> ClaimResultRoot(const std::string& root);

// The result directories of other lines and other payloads that an earlier
// run left in the root, named in one line (SayResultsLeftAlone).
void SayOtherResults(const std::string& root, const SweepSettings& settings);

// Makes the directories of every payload pass; false if one of them, or the
// root, is not there (each said in one line, the first of a chain only).
bool MakeResultDirectories(const std::string& root, const SweepSettings& settings);

// Removes the derived files an earlier run left in the payload directories,
// before the first point, so that what is on disk is this run's or absent.
// A file that cannot be removed is said in one line; the run goes on.
void RemoveEarlierDerivedFiles(const std::string& root, const SweepSettings& settings);

// Names the results of other lines and payloads left in the root, makes the
// run's directories and removes the earlier derived files. False, doing no
// removal, when a directory of the run is not there: the run must then stop
// before its first point, whose results it could not write.
bool PrepareResultDirectories(const std::string& root, const SweepSettings& settings);

// The directories of `dir`, by name, sorted; links are left out.
std::vector<std::string> SubdirectoriesOf(const std::string& dir);

// One line on standard error naming the result directories below `root`
// that this run leaves as they are; nothing if there are none.
void SayResultsLeftAlone(const std::string& root, const std::vector<std::string>& names);

// The console banner.
void StartRun(const std::string& root);

// Creates the payload directory and its files, and starts the pass: run
// headers, the seed line and empty records.
void OpenPayloadPass(const SweepSettings& settings, const std::string& root, int32_t payload,
                     int64_t seed, PayloadOutput& out, SweepClock& clock);

// Writes the final tables and the run time and closes the files; returns
// false if a file could not be created or written.
bool ClosePayloadPass(PayloadOutput& out, const SweepClock& clock);

}  // namespace quorlen
