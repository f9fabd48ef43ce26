// SPDX-License-Identifier: MIT
// The lock that keeps two runs for the same user from building at once: a
// file created exclusively, honoured for 60 seconds after its modification.
//
// The lock is whatever is at the lock path, judged on itself (a symbolic
// link, a named pipe or a directory as much as a file). A run keeps its
// lock file open, so that its identity (device and inode) stays its own,
// and touches the lock path only through steps that can tell its own lock
// from another run's: a stale lock is renamed aside before it is judged
// again and removed, and a fresh one found aside is put back.
#pragma once

#include "platform/tp_string.h"

/// Opens a file-system path; the new descriptor, or -1 for any failure.
int _OpenFileDescriptor(const char* path, int flags, int mode);

enum class LockOutcome {
  held,     // this run created the lock file
  notHeld,  // no lock could be made and none exists: the run goes on
  refused,  // the run must end with status 1 (the message is logged)
};

/// Takes the lock at lockPath, taking over one older than 60 seconds.
LockOutcome takeLock(const TPString& lockPath);

/// True when this run took the lock and the lock path no longer names it:
/// another run found it stale and took it over. While another run has the
/// lock aside to judge it, waits (up to a second) for it to come back.
bool lockTakenOver();

/// Removes this run's lock file if the lock path still names it (waiting as
/// lockTakenOver does); never another run's. Safe to call from a signal
/// handler.
void releaseLock();

/// Forgets the lock (closing its file, removing nothing).
void resetRunLock();
