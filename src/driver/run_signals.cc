// SPDX-License-Identifier: MIT
#include "driver/run_signals.h"

#include <csignal>
#include <iterator>

#include "driver/run_lock.h"

namespace {

constexpr int runSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

struct sigaction previousActions[std::size(runSignals)];
bool caught = false;
sigset_t previousMask;

sigset_t runSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : runSignals) sigaddset(&set, signal);
  return set;
}

void endRunOnSignal(int signal) {
  // Async-signal-safe calls only: releaseLock makes plain system calls on
  // strings set before the lock was taken.
  releaseLock();
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered with the default action once this returns
}

}  // namespace

void blockRunSignals() {
  sigset_t set = runSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &previousMask);
}

void unblockRunSignals() { ::sigprocmask(SIG_SETMASK, &previousMask, nullptr); }

void catchRunSignals() {
  if (caught) return;
  struct sigaction action = {};
  action.sa_handler = endRunOnSignal;
  action.sa_mask = runSignalSet();  // one release at a time
  for (std::size_t i = 0; i < std::size(runSignals); ++i) {
    ::sigaction(runSignals[i], nullptr, &previousActions[i]);
    // A signal the run was started to ignore (nohup, a background job)
    // stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) ::sigaction(runSignals[i], &action, nullptr);
  }
  caught = true;
}

void restoreRunSignals() {
  if (!caught) return;
  for (std::size_t i = 0; i < std::size(runSignals); ++i) ::sigaction(runSignals[i], &previousActions[i], nullptr);
  caught = false;
}
