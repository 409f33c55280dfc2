// The files a run derives from its points and writes into a payload
// directory beside the 43 result files and run.json. They are made at the end
// of a pass, so a run stopped before that would leave an earlier run's beside
// its own fresh result files; a run removes them before its first point.
#pragma once

#include <string>

namespace quorlen {

// Below the payload directory. Every file a run adds there goes into this
// list (or into the figure directory), so that a rerun removes it too.
inline constexpr const char* kDerivedFileNames[] = {"summary.csv", "points.csv", "headline.csv",
                                                    "network.csv", "report.html"};

// At the root of a study, beside the case directories; run.json is rewritten
// whole by every study.
inline constexpr const char* kStudyFileNames[] = {"study.csv", "headline.csv", "report.html"};

// Every file in it is derived; its subdirectories are left alone.
inline constexpr const char* kFigureDirectoryName = "fig";

// Removes the derived files of `payload_dir`, those of the figure directory
// included; files that are not there are fine. Returns 0, or the errno of the
// first file that could not be removed, with its path in `failed_path`.
int RemoveDerivedFiles(const std::string& payload_dir, std::string* failed_path);

// The same for the root of a study.
int RemoveStudyFiles(const std::string& root, std::string* failed_path);

}  // namespace quorlen
