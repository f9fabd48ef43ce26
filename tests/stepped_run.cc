// SPDX-License-Identifier: MIT
#include "stepped_run.h"

#include <sys/wait.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

namespace {

// Trailing newlines are dropped first, so "open .lock\nfstat 3\n" gives "fstat 3"; with no newline
// left, find_last_of returns npos, and npos + 1 wraps to 0, which yields the whole text.
std::string lastLine(const std::string& text) {
  std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
  return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

}  // namespace

SteppedRun::SteppedRun(const TempTree& tree, const std::vector<std::string>& arguments, int number)
    : number_(number),
      trace_(tree.path() + "/.trace-" + std::to_string(number)),
      cacheName_(std::filesystem::path(tree.cachePath()).filename().string()) {
  // offerscan_stepped takes the trace file as its first argument, ahead of the offerscan
  // arguments; the number gives each run of one tree a trace file of its own.
  std::vector<std::string> withTrace = {trace_};
  withTrace.insert(withTrace.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.program = OFFERSCAN_STEPPED_BINARY;
  run_ = startOfferscanBinary(tree, withTrace, options);
  waitForStop();
}

// An ended run has already been reaped in waitForStop.
SteppedRun::~SteppedRun() {
  if (ended_) return;
  ::kill(run_.pid, SIGKILL);
  ::kill(run_.pid, SIGCONT);
  // Waiting reaps the killed child so it does not stay behind as a zombie.
  int status = 0;
  ::waitpid(run_.pid, &status, 0);
  resultOfEndedRun(run_, status);
}

// Each SIGCONT lets the run make one call, after which it raises SIGSTOP again before its next
// call, or ends.
void SteppedRun::step() {
  if (ended_) return;
  ::kill(run_.pid, SIGCONT);
  waitForStop();
}

void SteppedRun::stepToSharedCall() {
  // Stepping first means a run already stopped before a shared call makes that call and then stops
  // at the next shared one.
  step();
  while (!ended_ && !nextCallIsShared()) step();
}

void SteppedRun::stepUntilBefore(const std::string& call) {
  step();
  while (!ended_ && !next_.starts_with(call)) step();
}

void SteppedRun::finish() {
  while (!ended_) step();
}

void SteppedRun::signal(int number) const {
  if (!ended_) ::kill(run_.pid, number);
}

bool SteppedRun::hasMade(const std::string& call) const {
  return std::any_of(made_.begin(), made_.end(), [&](const std::string& c) { return c.starts_with(call); });
}

// A create that succeeded is followed by the look at the new file (fstat);
// one that failed, by the look at what is at the lock path (lstat).
bool SteppedRun::createdLock() const {
  // Searching from the end finds the latest create of the lock.
  auto create = std::find_if(made_.rbegin(), made_.rend(),
                             [](const std::string& c) { return c.starts_with("open .lock create"); });
  if (create == made_.rend()) return false;
  // If the create is the last call made, the call that follows it is the one the run is stopped
  // before; otherwise it is the entry just before it in reverse order.
  const std::string& after = create == made_.rbegin() ? next_ : *(create - 1);
  return after.starts_with("fstat");
}

bool SteppedRun::holdsLockBeforeItsCheck() const {
  return createdLock() && !hasMade("rename .cache") && !next_.starts_with("rename .cache");
}

bool SteppedRun::holdsItsFlock() const {
  auto flock =
      std::find_if(made_.rbegin(), made_.rend(), [](const std::string& c) { return c == "flock .lock exclusive"; });
  // Only an unlink of the lock made after the latest exclusive flock (the range from rbegin up to
  // that flock) counts as giving it up.
  return !ended_ && flock != made_.rend() &&
         std::none_of(made_.rbegin(), flock, [](const std::string& c) { return c == "unlink .lock"; });
}

bool SteppedRun::nextCallIsShared() const {
  // Any name beginning with ".lock" matches, which covers the lock itself and the names it is
  // renamed aside to.
  return next_.find(" .lock") != std::string::npos || next_.ends_with(" " + cacheName_);
}

void SteppedRun::waitForStop() {
  // The call the run was stopped before has been made once it is continued, so it moves to made_
  // before the next stop is read.
  if (!next_.empty()) made_.push_back(next_);
  if (!next_.empty() && nextCallIsShared()) ++sharedCalls_;
  int status = 0;
  while (::waitpid(run_.pid, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
  // WUNTRACED reports the SIGSTOP; the line just appended to the trace is the call the run will
  // make next.
  if (WIFSTOPPED(status)) {
    next_ = lastLine(readFile(trace_));
    return;
  }
  // Any status other than stopped means the run exited or was killed by a signal.
  ended_ = true;
  next_.clear();
  result_ = resultOfEndedRun(run_, status);
}
