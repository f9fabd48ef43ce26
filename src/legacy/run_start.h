// SPDX-License-Identifier: MIT
// A run's start and end in one place: every module that holds a run's state
// put back through its own reset. It lives here, in the highest folder of
// the provider readers, so that the driver, the tests of every reader, the
// fuzz targets and the benchmarks all reach the same list.
#pragma once

/// Returns every module's state to its start and creates the run's string
/// table, holding only the empty string. False when the table could not be
/// made; the modules are reset all the same.
bool startRun();

/// Frees everything a run holds (the entry table, the list area, the string
/// table, the caches of file tests, translations and type names) and
/// returns every module to its start.
void releaseRun();
