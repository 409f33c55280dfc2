// Standard input, output and error of the process: present from the start,
// and no lost console output that goes unreported.
#pragma once

#include <cstdio>

namespace quorlen {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file opened later takes one of them: with standard output closed,
// the first result file would get descriptor 1 and the console text with it.
// Must run before anything else opens a file. Returns false, with errno set,
// if /dev/null cannot be opened.
bool OpenClosedStandardDescriptors();

// Puts a stream that remembers its first failed write (a checked stream) in
// place of stdout for as long as the object lives; `Finish` reports whether
// everything printed reached descriptor 1. The seed line may be the only
// record of a clock-seeded run, so a lost console must not pass as success.
class CheckedStandardOutput {
 public:
  CheckedStandardOutput();
  CheckedStandardOutput(const CheckedStandardOutput&) = delete;
  CheckedStandardOutput& operator=(const CheckedStandardOutput&) = delete;
  ~CheckedStandardOutput();

  // 0 if stdout is the checked stream now, otherwise why it could not be made.
  int start_error() const { return start_error_; }

  // Flushes what is left and puts the C library's stdout back. Returns 0 if
  // every write succeeded, otherwise the errno of the first that failed.
  // Whatever is printed after it is not checked.
  int Finish();

 private:
  FILE* original_ = nullptr;
  FILE* checked_ = nullptr;
  int start_error_ = 0;
};

}  // namespace quorlen
