// SPDX-License-Identifier: MIT
// Translating one service dictionary of a services property list into the
// entry under construction.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "entries/service_entry.h"
#include "platform/tp_object.h"
#include "platform/tp_string.h"

/// The values a service dictionary is read for, in the order they are
/// applied to the entry.
enum class ServiceField : std::size_t {
  spellChecker,
  filter,
  printFilter,
  message,
  inputMechanism,
  portName,
  executable,
  host,
  activateProvider,
  deviceDependent,
  deactivateRequestor,
  userData,
  dictionaryExtension,
  timeout,
  sendTypes,
  languages,
  returnTypes,
  providerName,
  menuItem,
  keyEquivalent,
  count
};
inline constexpr std::size_t serviceFieldCount = static_cast<std::size_t>(ServiceField::count);

/// A service dictionary's values, each in the place of its field: found
/// without a string per key.
struct ServiceFields {
  TPObjectRef values[serviceFieldCount];
};

/// Records value under the field its key names, the key normalised as
/// stripString normalises it (into normalised, the caller's buffer); a later
/// value for the same field replaces the earlier. False for a key no service
/// is read for. Raises as stripString does for a key C strings cannot hold.
bool setServiceField(ServiceFields& fields, TPTextView key, TPObject value, std::u16string& normalised);

/// Forgets the keys remembered for the run.
void resetServiceKeys();

/// The strings the reading of a service uses again for each value instead
/// of making new ones. The property-list route owns one for the whole run
/// and hands it down; each member has one use, so that no view one step
/// hands out is overwritten by the next.
struct ServiceScratch {
  std::u16string key;    // a dictionary key, normalised
  std::string typeName;  // a type name's C string on its way to the type table
};

/// Fills entry (already cleared) and the scratch lists from a service's
/// values. Relative executables are resolved against providerDir. A
/// malformed list value logs "Malformed services plist ..." and ends the run
/// with status 1 (throws RunAborted); a value of the wrong class elsewhere
/// raises TPInvalidArgumentException.
void processServiceFields(const ServiceFields& fields, TRRMEntry* entry, const TPString& providerDir,
                          ServiceScratch& scratch);
