// The point file: one load point's result as it is kept for a later run
// (--resume) or crosses from a shard to the merge, possibly on another
// machine.
//
// A text file, so that it survives any transfer and can be read by eye:
//   quorlen point file 4                 format version
//   program quorlen 1.0.0                the identity: every line up to
//   rng philox                           "trials" decides the point's result
//   seed N                               together with the point line
//   ticks N / warmup N / rts_threshold N / pairs N / pair_distance N /
//   partner_distance N / range N / interference_range N / flows pairs|both /
//   cw_min N / cw_max N / retry_limit N / data_rate N
//   trials N / max_load N / payloads P,P the sweep's extent: which points the
//   [loads L,L]                          sweep has, not what any of them gives
//                                        (loads only for a sweep of listed loads)
//   point PAYLOAD TRIAL LOAD_KBPS        trial counted from 0
//   stream_before S Y T0 ... T31         ran1 only: the generator (state, last
//   stream_after S Y T0 ... T31          output, table) before and after
//   window_ticks N
//   wall_seconds X                       informative only
//   values N X X ...                     the point's record values, hex floats
//   node I C C ...                       one line of counters per node, 2 x pairs
//   block NAME BYTES, then the bytes and a newline: trans_con, node_stat, collision
//   crc32 XXXXXXXX                       of every byte before this line
// Doubles are written as hex floats, so they read back bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/sweep_settings.h"
#include "output/points/point_result.h"
#include "stream/ran1.h"

namespace quorlen {

// Format 3 has the lines of format 2, but its per-link delays and queue times
// follow the mended accounting (the copy a relay holds, the stamp of a head
// that starts contending through a reset, queued time toward every next hop):
// a file of format 2 holds values this program would not give, and is refused.
// Format 4 adds the collisions per frame on the air to the record.
constexpr int32_t POINT_FILE_VERSION = 4;
constexpr int32_t POINT_FILE_VERSION_BEFORE_DELAY_MENDS = 2;
constexpr size_t POINT_FILE_MAX_BYTES = size_t{64} << 20;  // far above any real point

// What a point file says about the run it belongs to.
struct PointFileSettings {
  std::string program;  // name and version of the program that wrote it
  std::string rng;      // "ran1" or "philox"
  int64_t seed = 0;
  SweepSettings sweep;  // plain_ticks and ran1_draw_thread are not kept: they change no result
};

// The single ran1 stream around a point: where the point found it and where
// it left it, so that a chain of points can be checked and continued.
struct StreamChain {
  Random before;
  Random after;
};

// `chain` is given for ran1 points and only for them.
std::string FormatPointFile(const PointFileSettings& settings, const PointResult& point,
                            const StreamChain* chain);

// The first lines of every point file of these settings, its format line and
// identity block: a file that does not begin with them is of another run.
std::string PointFileHead(const PointFileSettings& settings);

// The identity block of these settings as a point file writes it: a file
// whose identity_text is this holds a point of a run with these settings.
std::string FormatPointIdentity(const PointFileSettings& settings);

// The identity block with the sweep's extent: a file whose settings_text is
// this belongs to a run of exactly these settings.
std::string FormatPointSettings(const PointFileSettings& settings);

// The first line in which two blocks of settings differ, as "'A' against 'B'".
std::string FirstDifferentLine(const std::string& a, const std::string& b);

// That line of each, or nothing if they differ only in where they end.
std::optional<std::pair<std::string, std::string>> FirstDifferentLines(const std::string& a,
                                                                       const std::string& b);

// A point file read back. `identity_text` is the identity block as written
// and `settings_text` that block with the sweep's extent, for comparing
// files.
struct ParsedPointFile {
  PointFileSettings settings;
  PointResult point;
  std::optional<StreamChain> chain;  // present exactly for rng ran1
  std::string identity_text;
  std::string settings_text;
};

// Everything of a point that depends on the simulation alone (not the wall
// time): two files of one point agree on it.
std::string ComparableResultText(const PointResult& point, const StreamChain* chain);

// Parses and checks a point file; on failure returns false and says why.
bool ParsePointFile(const std::string& bytes, ParsedPointFile* parsed, std::string* error);

// The file name of a point below the points directory: "PAYLOAD/tTRIAL_lLOAD.point".
std::string PointFileName(const PointKey& key);

}  // namespace quorlen
