// The point file: one load point's result as it crosses from a shard to the
// merge, possibly on another machine.
//
// A text file, so that it survives any transfer and can be read by eye:
//   quorlen point file 1                 format version
//   program quorlen 1.0.0                the settings block: every line up to
//   seed N                               "point" must be the same in every
//   rng philox                           file of one sweep
//   ticks N / warmup N / trials N / max_load N / payloads P,P / rts_threshold N
//   point PAYLOAD TRIAL LOAD_KBPS
//   window_ticks N
//   wall_seconds X                       informative only
//   values N X X ...                     the point's record values, hex floats
//   node I C C ...                       ten lines of node counters
//   block NAME BYTES, then the bytes and a newline: trans_con, node_stat, collision
//   crc32 XXXXXXXX                       of every byte before this line
// Doubles are written as hex floats, so they read back bit for bit.
#pragma once

#include <cstdint>
#include <string>

#include "model/sweep_settings.h"
#include "output/point_result.h"

namespace quorlen {

constexpr int32_t POINT_FILE_VERSION = 1;
constexpr size_t POINT_FILE_MAX_BYTES = size_t{64} << 20;  // far above any real point

// What a point file says about the run it belongs to.
struct PointFileSettings {
  std::string program;  // name and version of the program that wrote it
  int64_t seed = 0;
  std::string rng;  // "philox"
  SweepSettings sweep;
};

std::string FormatPointFile(const PointFileSettings& settings, const PointResult& point);

// A point file read back. `settings_text` is the settings block as written,
// for comparing files; `result_text` is everything that depends on the
// simulation alone (not the wall time), for comparing two files of one point.
struct ParsedPointFile {
  PointFileSettings settings;
  PointResult point;
  std::string settings_text;
  std::string result_text;
};

// Parses and checks a point file; on failure returns false and says why.
bool ParsePointFile(const std::string& bytes, ParsedPointFile* parsed, std::string* error);

// The file name of a point below the points directory: "PAYLOAD/tTRIAL_lLOAD.point".
std::string PointFileName(const PointKey& key);

}  // namespace quorlen
