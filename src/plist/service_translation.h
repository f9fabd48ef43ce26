// SPDX-License-Identifier: MIT
// Translating one service dictionary of a services property list into the
// entry under construction.
#pragma once

#include "entries/service_entry.h"
#include "platform/tp_mutable_dictionary.h"
#include "platform/tp_object.h"
#include "platform/tp_string.h"

/// Fills entry (already cleared) and the scratch lists from dictionary,
/// whose keys are normalised. Relative executables are resolved against
/// providerDir. A malformed list value logs "Malformed services plist ..."
/// and ends the run with status 1 (throws RunAborted); a value of the wrong
/// class elsewhere raises TPInvalidArgumentException.
void processServicesEntry(const TPMutableDictionary& dictionary, TRRMEntry* entry, const TPString& providerDir);

/// Whether processServicesEntry reads the value of a key of this normalised
/// form; a copy with normalised keys need hold no other.
bool isServicesEntryKey(std::u16string_view normalisedKey);
