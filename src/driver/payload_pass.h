// The frame of a run's output that every way of running writes alike: the
// banner, the directories, and a payload pass opened with its run headers
// and closed with its final tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "driver/run_lock.h"
#include "model/sweep_settings.h"
#include "output/payload_output.h"

namespace quorlen {

// Makes a directory; an existing one is fine.
void MakeDirectory(const std::string& path);

// Prints a duration as days, hours, minutes and seconds.
void PrintDuration(FILE* out, uint64_t e, const char* seconds_format);

uint64_t SecondsSince(time_t start);

struct SweepClock {
  time_t run_start = 0;
  time_t load_start = 0;
  int32_t completed = 0;  // load points of the whole run, never reset
};

// "DIR/<2F>node_design": "DIR/10node_design" for the five built-in pairs.
std::string DesignDirectory(const std::string& root, const SweepSettings& settings);

// Makes the result root and takes its lock, before anything in it is
// truncated; the caller holds the lock until its last result file is closed.
// Returns nothing, having said why on standard error, if another run owns the
// root. A lock that cannot be had at all (a root that could not be made, a
// file system without locks) is reported but does not stop the run, as a
// result file that cannot be created does not either. Shards, which write
// point files into one root at once, do without it.
std::optional<RunLock> ClaimResultRoot(const std::string& root);

// The console banner and the directories every run writes below.
void StartRun(const std::string& root, const SweepSettings& settings);

// Creates the payload directory and its files, and starts the pass: run
// headers, the seed line and empty records.
void OpenPayloadPass(const SweepSettings& settings, const std::string& root, int32_t payload,
                     int64_t seed, PayloadOutput& out, SweepClock& clock);

// Writes the final tables and the run time and closes the files; returns
// false if a file could not be created or written.
bool ClosePayloadPass(PayloadOutput& out, const SweepClock& clock);

}  // namespace quorlen
