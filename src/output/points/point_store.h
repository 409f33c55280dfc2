// Where the point files of a result root live, and how one is read and
// written: ROOT/points/PAYLOAD/tTRIAL_lLOAD.point, each whole or absent.
#pragma once

#include <string>
#include <vector>

#include "output/points/point_result.h"

namespace quorlen {

// The directory below the result root that holds the point files.
std::string PointDirectory(const std::string& root);

// ROOT/points/PAYLOAD/tTRIAL_lLOAD.point.
std::string PointFilePath(const std::string& root, const PointKey& key);

// Makes ROOT/points and one directory in it per payload; existing ones are fine.
void MakePointDirectories(const std::string& root, const std::vector<int32_t>& payloads);

// Reads a regular file of at most POINT_FILE_MAX_BYTES. On failure returns
// false with the reason; `absent` tells a missing file from another failure.
bool ReadPointFileBytes(const std::string& path, std::string* bytes, std::string* error,
                        bool* absent);

// Writes `bytes` under a temporary name of its own beside `path` (created
// anew, never through a link) and renames it into place, so that the file is
// whole or absent, also when the process is killed. On failure returns false
// with the reason and leaves no temporary file.
bool WritePointFileWhole(const std::string& path, const std::string& bytes, std::string* error);

// Removes the temporary files that a killed run left beside the point files
// of `points`; the temporaries of other points, which another shard may be
// writing at this moment, stay.
void RemoveLeftoverTemporaries(const std::string& root, const std::vector<PointKey>& points);

}  // namespace quorlen
