// SPDX-License-Identifier: MIT
// A run of offerscan_stepped, the test tool that stops before every call of
// the system-call table: a test lets it make one call at a time, and runs
// other runs, or changes the services directory, between its calls.
#pragma once

#include <string>
#include <vector>

#include "run_helper.h"

class SteppedRun {
 public:
  /// Starts the run in tree and waits until it is stopped before its first
  /// call. number tells it from the other runs of the tree.
  SteppedRun(const TempTree& tree, const std::vector<std::string>& arguments, int number);
  /// Kills a run that has not ended.
  ~SteppedRun();
  SteppedRun(const SteppedRun&) = delete;
  SteppedRun& operator=(const SteppedRun&) = delete;

  int number() const { return number_; }
  bool ended() const { return ended_; }
  /// The call the run is stopped before ("rename .lock .lock.123-ab", say);
  /// empty once it has ended.
  const std::string& nextCall() const { return next_; }
  /// What the run printed and its status, once it has ended.
  const RunResult& result() const { return result_; }

  /// Lets the run make its next call.
  void step();
  /// Lets the run go on until it is stopped before a call on a name that
  /// other runs see (the lock, a name it is renamed aside to, the cache), or
  /// has ended.
  void stepToSharedCall();
  /// Lets the run go on until it is stopped before a call that begins with
  /// call, or has ended.
  void stepUntilBefore(const std::string& call);
  /// Lets the run go on to its end.
  void finish();
  /// Sends the run a signal, which it meets when it is let go on.
  void signal(int number) const;

  /// Whether the run has made a call that begins with call.
  bool hasMade(const std::string& call) const;
  /// Whether the run has created its lock file (its exclusive open of the
  /// lock path succeeded) and has not yet looked whether it still holds it
  /// before it installs.
  bool holdsLockBeforeItsCheck() const;
  /// Whether the run holds the flock on its lock file and has not yet
  /// removed its lock: no other run may take the lock over now.
  bool holdsItsFlock() const;
  /// The calls on names other runs see that the run has made.
  int sharedCalls() const { return sharedCalls_; }
  /// The calls the run has made.
  int calls() const { return static_cast<int>(made_.size()); }

 private:
  bool nextCallIsShared() const;
  bool createdLock() const;
  void waitForStop();

  int number_;
  std::string trace_;
  std::string cacheName_;
  StartedRun run_;
  bool ended_ = false;
  std::string next_;
  int sharedCalls_ = 0;
  std::vector<std::string> made_;
  RunResult result_;
};
