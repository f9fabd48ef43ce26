// SPDX-License-Identifier: MIT
// Translating one service dictionary of a services property list into the
// entry under construction.
#pragma once

#include <cstddef>
#include <string_view>

#include "entries/service_entry.h"
#include "platform/tp_mutable_dictionary.h"
#include "platform/tp_object.h"
#include "platform/tp_string.h"

/// How many keys processServicesEntry reads.
inline constexpr std::size_t serviceFieldCount = 20;

/// A service dictionary's values for the keys processServicesEntry reads,
/// each in the place of its key: found without a string per key.
struct ServiceFields {
  TPObjectRef values[serviceFieldCount];
};

/// Records value under normalisedKey when it is a key processServicesEntry
/// reads (a later value for the same key replaces the earlier); false for
/// any other key.
bool setServiceField(ServiceFields& fields, std::u16string_view normalisedKey, TPObject value);

/// processServicesEntry for values already placed by their keys.
void processServiceFields(const ServiceFields& fields, TRRMEntry* entry, const TPString& providerDir);

/// Fills entry (already cleared) and the scratch lists from dictionary,
/// whose keys are normalised. Relative executables are resolved against
/// providerDir. A malformed list value logs "Malformed services plist ..."
/// and ends the run with status 1 (throws RunAborted); a value of the wrong
/// class elsewhere raises TPInvalidArgumentException.
void processServicesEntry(const TPMutableDictionary& dictionary, TRRMEntry* entry, const TPString& providerDir);
