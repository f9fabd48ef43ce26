// SPDX-License-Identifier: MIT
// The lock that keeps two runs for the same user from building at once: a
// file created exclusively, which its run holds an advisory flock on for as
// long as it holds the lock.
//
// The lock is whatever is at the lock path, judged on itself (a symbolic
// link, a named pipe or a directory as much as a file). A lock that its run
// still holds is never stale, whatever its age; any other is stale when it
// is dated more than 60 seconds before or after now. A judge never moves a
// lock: it removes a stale one where it stands, while it holds the flock of
// the services directory that lets one judge at a time at the lock path.
// A run keeps its lock file open, so that its identity (device and inode)
// stays its own, and removes only a lock that is still its own.
#pragma once

#include "platform/tp_string.h"

/// Opens a file-system path; the new descriptor, or -1 for any failure.
int _OpenFileDescriptor(const char* path, int flags, int mode);

enum class LockOutcome {
  held,     // this run created the lock file
  notHeld,  // no lock could be made and none exists: the run goes on
  refused,  // the run must end with status 1 (the messages are logged)
};

/// Takes the lock at lockPath, taking over one that is stale.
LockOutcome takeLock(const TPString& lockPath);

enum class LockState {
  own,        // the lock path still names this run's lock (or it took none)
  takenOver,  // another run found it stale and removed it
  unknown,    // the lock path cannot be examined (errno holds why)
};

/// Where this run's lock stands, looked at just before the cache is
/// installed.
LockState lockState();

/// Removes this run's lock file if the lock path still names it; never
/// another run's. Safe to call from a signal handler.
void releaseLock();

/// Forgets the lock (closing its file, removing nothing).
void resetRunLock();
