// Creating the files of a run without writing through a symbolic link that
// someone else planted at one of its names: the result root may be a shared
// directory, and a link at a result name would make the run overwrite the
// link's target.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace quorlen {

// The errors of a file that is not the run's to write in place; FileErrorText
// says what they mean. EISDIR stays what it is.
inline constexpr int kNotRegularFile = ENXIO;  // what open gives a FIFO without a reader
inline constexpr int kSeveralLinks = EMLINK;

// Whether the file open at `fd` may be written in place: 0, or the errno
// (kNotRegularFile, kSeveralLinks, or that of fstat). A planted FIFO or a
// hard link to a file outside the root must not receive the run's bytes.
int CheckWritableInPlace(int fd);

// Opens `path` for writing, creating or truncating it as fopen(path, "w")
// does, but fails with ELOOP if its last component is a symbolic link, and
// with kNotRegularFile or kSeveralLinks (before truncating anything) if it
// is not a regular file of one name. Never waits, for a FIFO's reader
// neither. Returns the descriptor, or -1 with errno set.
int CreateFileNoFollow(const std::string& path);

// Creates `path` with `mode` (less the umask) for writing, failing with
// EEXIST if anything is at the name already: a file, a hard link to someone
// else's file, a symbolic link. Returns the descriptor, or -1 with errno set.
// Every temporary file is opened so, since a planted name could otherwise
// be written through.
int CreateNewFile(const std::string& path, mode_t mode);

// A name beside `path` that no one can guess in advance: `path`, ".tmp." and
// twelve random letters or digits. Two processes, even with the same process
// id in two containers, do not share one.
std::string TemporaryNameFor(const std::string& path);

// The temporary names TemporaryNameFor gives for `path`'s file name, so that
// leftovers of a killed run can be found.
bool IsTemporaryNameOf(std::string_view file_name, std::string_view target_name);

// Replaces `path` with a file holding `bytes`: written under a new temporary
// name (created exclusively, so never through a link) and renamed over
// `path`, so that a run stopped mid-write leaves the previous version, never
// half a file, and a link at `path` is replaced, not followed. Returns 0, or
// the errno of the first step that failed; the temporary file is then gone.
int ReplaceFile(const std::string& path, std::string_view bytes);

// Whether `path` names a directory (or a link to one).
bool IsDirectory(const std::string& path);

// The reason of a failed open or replace for a message: strerror, except
// that the ELOOP of a link that was not followed says so.
std::string FileErrorText(int error);

}  // namespace quorlen
