// The lock that keeps two runs for the same user from building at once: a
// file created exclusively, honoured for 60 seconds after its modification.
#pragma once

#include "platform/tp_string.h"

/// Opens a file-system path; the new descriptor, or -1 for any failure.
int _OpenFileDescriptor(const char* path, int flags, int mode);

enum class LockOutcome {
  held,        // this run created the lock file
  notHeld,     // no lock could be made and none exists: the run goes on
  refused,     // the run must end with status 1 (the message is logged)
};

/// Takes the lock at lockPath, removing one older than 60 seconds.
LockOutcome takeLock(const TPString& lockPath);
