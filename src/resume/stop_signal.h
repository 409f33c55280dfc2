// SIGINT and SIGTERM ask a run to stop: it starts no new load point, lets
// every file it is writing be completed, and says how to resume. A second
// such signal ends the process at once.
#pragma once

#include <cstddef>

namespace quorlen {

// Installs the handlers of both signals for the rest of the process.
void CatchStopSignals();

// Takes `signal` on the calling thread as if it had just been caught: the
// stand-in for a user's signal of the test hook that stops a run after some
// points. A real signal reaches the main thread only, which may not be the
// thread that counts the points.
void TakeStopSignal(int signal);

// Set by the tests that stop a run (or a merge) after a given number of
// points (QUORLEN_TEST_STOP_AFTER_POINTS): the run then signals itself with
// TakeStopSignal, and stops exactly as on a user's SIGTERM. 0: never.
size_t StopAfterPointsForTests();

// The signal that asked the run to stop, or 0 while none has.
int StopSignal();

// The exit status of a run stopped by `signal`: 128 + its number (130 for
// SIGINT, 143 for SIGTERM), as the shell reports a process the signal killed.
int StopStatus(int signal);

}  // namespace quorlen
