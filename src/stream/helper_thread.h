// Threads that the program starts beside its main one: the thread that draws
// ran1 ahead, the workers of a pool of load points.
//
// None of them takes the signals that stop a run. A process-directed signal
// goes to any thread that does not block it, and the handlers of two threads
// can run at once, so that of a SIGINT and a SIGTERM sent one after the
// other either could be taken as the first. With the helpers blocking them,
// both reach the main thread, whose handler blocks the other signal while it
// runs: they are taken one after the other, in the order they came.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace quorlen {

// The signals a user sends to stop a run.
constexpr int kRunStopSignals[] = {SIGINT, SIGTERM};

inline sigset_t RunStopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kRunStopSignals) sigaddset(&set, signal);
  return set;
}

// Starts `body` on a new thread that blocks the stop signals; throws as
// std::thread does when no thread can be had. The caller's signal mask is as
// it was either way.
template <typename Body>
std::thread StartHelperThread(Body&& body) {
  const sigset_t blocked = RunStopSignalSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);  // the new thread inherits it
  struct Restore {
    const sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::forward<Body>(body));
}

}  // namespace quorlen
