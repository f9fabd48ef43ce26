// SPDX-License-Identifier: MIT
// Signals that end a run early (hang-up, interrupt, termination, a closed
// output pipe) remove the run's own lock before the run dies of them.
#pragma once

/// Holds back those signals until unblockRunSignals, so that the lock and
/// the cache are never left half changed by one of them.
void blockRunSignals();
void unblockRunSignals();

/// While the run holds its lock: each of those signals removes the lock
/// (if it is still this run's) and then ends the process as it would have.
void catchRunSignals();
/// Puts back the actions in place before catchRunSignals.
void restoreRunSignals();
