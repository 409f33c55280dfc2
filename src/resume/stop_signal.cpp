#include "resume/stop_signal.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "stream/helper_thread.h"

namespace quorlen {

namespace {

// The one thing a handler may touch: which signal came first. A lock-free
// atomic is safe to write from a handler and to read from any thread.
std::atomic<int> first_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (first_stop_signal.compare_exchange_strong(none, signal)) return;
  // Asked twice: die of the signal as if it had never been caught. It stays
  // blocked until the handler returns, and is then delivered.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

size_t StopAfterPointsForTests() {
  const char* text = std::getenv("QUORLEN_TEST_STOP_AFTER_POINTS");
  return text == nullptr ? 0 : static_cast<size_t>(std::strtoull(text, nullptr, 10));
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Neither handler interrupts the other: of two signals that arrive at
  // once, the first is the one that asks, the second the one that ends. The
  // program's other threads block both (stream/helper_thread.h), so that
  // the handlers run on the main thread only.
  action.sa_mask = RunStopSignalSet();
  action.sa_flags = SA_RESTART;  // writes and waits in progress go on
  for (const int signal : kRunStopSignals) sigaction(signal, &action, nullptr);
}

void TakeStopSignal(int signal) { OnStopSignal(signal); }

int StopSignal() { return first_stop_signal.load(); }

int StopStatus(int signal) { return 128 + signal; }

}  // namespace quorlen
