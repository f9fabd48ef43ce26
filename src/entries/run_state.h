// SPDX-License-Identifier: MIT
// The run-wide tables that the provider readers share: the string table
// every string of the run goes into, and where the search stands.
#pragma once

#include "storage/tr_string_table.h"

/// All strings of the run; created when the search starts.
extern TRStringTable* sTable;
/// False while the application list and the platform providers are read,
/// true from the first search directory on.
extern bool inServicesDir;

/// Frees the string table and makes a new one holding only the empty string,
/// at offset 0, so that a 0 field means "not given"; the search stands at
/// its start. False when the table could not be made (sTable is null then).
bool startRunState();
/// Frees the string table; the search stands at its start.
void resetRunState();
