// SPDX-License-Identifier: MIT
#include "plist/service_translation.h"

#include <string>

#include "entries/file_tests.h"
#include "entries/run_abort.h"
#include "entries/run_state.h"
#include "menutext/menu_strings.h"
#include "platform/tp_format.h"
#include "plist/pasteboard_types.h"
#include "storage/tr_string_table.h"

namespace {

// The keys, in their normalised form; messages name them so. A service's
// values are kept by the key's place in this list, which Field names.
const TPString entryKeys[serviceFieldCount] = {
    "tpspellchecker", "tpfilter",          "tpprintfilter",  "tpmessage",          "tpinputmechanism",
    "tpportname",     "tpexecutable",      "tphost",         "tpactivateprovider", "tpdevicedependent",
    "tpdeactivaterequestor", "tpuserdata", "tpdictionaryextension", "tptimeout",   "tpsendtypes",
    "tplanguages",    "tpreturntypes",     "tpprovidername", "tpmenuitem",         "tpkeyequivalent"};

enum class Field : std::size_t {
  spellChecker, filter, printFilter, message, inputMechanism, portName, executable, host, activateProvider,
  deviceDependent, deactivateRequestor, userData, dictionaryExtension, timeout, sendTypes, languages, returnTypes,
  providerName, menuItem, keyEquivalent, count
};
static_assert(static_cast<std::size_t>(Field::count) == serviceFieldCount);

const TPString& keyOf(Field key) { return entryKeys[static_cast<std::size_t>(key)]; }
const TPObjectRef& field(const ServiceFields& fields, Field key) { return fields.values[static_cast<std::size_t>(key)]; }

// The place of a normalised key in the list, or the list's size.
std::size_t placeOfKey(std::u16string_view normalisedKey) {
  std::size_t place = 0;
  while (place < serviceFieldCount && entryKeys[place].units() != normalisedKey) ++place;
  return place;
}

constexpr int32_t typeLimit = 511;  // a list takes elements while its count is at most this
constexpr int32_t pairLimit = 31;

struct Kind {
  Field key;
  uint16_t flag;
};
// The first key present decides the kind.
const Kind kinds[] = {{Field::spellChecker, flagSpellChecker},
                      {Field::filter, flagFilter},
                      {Field::printFilter, flagPrintFilter},
                      {Field::message, 0}};

struct InputMechanism {
  const char* value;
  const char* portName;
  uint32_t* reservedPort;
};

void insertString(const char* text, uint32_t* field) { TRStringTableInsert(sTable, text, field); }
void insertText(std::u16string_view text, uint32_t* field) { TRStringTableInsertText(sTable, text, field); }

// The first of the keys present, or none.
const TPObjectRef& lookUp(const ServiceFields& fields, Field key, Field alternative) {
  const TPObjectRef& value = field(fields, key);
  return value ? value : field(fields, alternative);
}

bool equalsIgnoringCase(const TPObject& value, const char* word) {
  return value.stringValue().caseInsensitiveCompare(word) == TPOrderedSame;
}

[[noreturn]] void endRun() { throw RunAborted(1); }

void addTypes(const TPObjectRange& names, uint32_t* list, int32_t& count, std::string& typeName) {
  for (TPObject name : names) {
    if (count > typeLimit) break;
    addTypeAndExpand(list, count, convertType(name.cStringInto(typeName)));
  }
}

const TPObject& requireDictionary(const TPObject& value, const TPString& key) {
  if (!value.isDictionary()) {
    TPLog("Malformed services plist, %@ should be a dictionary", key);
    endRun();
  }
  return value;
}

}  // namespace

bool setServiceField(ServiceFields& fields, std::u16string_view normalisedKey, TPObject value) {
  std::size_t place = placeOfKey(normalisedKey);
  if (place == serviceFieldCount) return false;
  fields.values[place] = std::move(value);
  return true;
}

void processServiceFields(const ServiceFields& fields, TRRMEntry* entry, const TPString& providerDir,
                          ServiceScratch& scratch) {
  entry->flags |= flagFromPropertyList;

  for (const Kind& kind : kinds) {
    if (const TPObjectRef& value = field(fields, kind.key)) {
      entry->flags |= kind.flag;
      insertText(value->units(), &entry->message);
      break;
    }
  }

  if (const TPObjectRef& value = field(fields, Field::inputMechanism)) {
    const InputMechanism mechanisms[] = {{"TPUnixStdio", "TRUNIXSTDIO", &stdioPort},
                                         {"TPMapFile", "TRMAPFILE", &mapFilePort},
                                         {"TPIdentity", "TRIDENTITY", &identityPort}};
    const TPString& mechanism = value->stringValue();
    for (const InputMechanism& m : mechanisms) {
      if (mechanism.isEqualToString(m.value)) {
        insertString(m.portName, &entry->port);
        *m.reservedPort = entry->port;
        break;
      }
    }
  }
  if (const TPObjectRef& value = field(fields, Field::portName)) insertText(value->units(), &entry->port);

  if (const TPObjectRef& value = field(fields, Field::executable)) {
    TPString executable = value->stringValue();
    if (!executable.isAbsolutePath()) executable = providerDir.stringByAppendingPathComponent(executable);
    insertText(mungePathForEXE(executable).units(), &entry->path);
  }
  if (const TPObjectRef& value = field(fields, Field::host)) insertText(value->units(), &entry->host);

  if (const TPObjectRef& value = field(fields, Field::activateProvider); value && equalsIgnoringCase(*value, "no")) {
    entry->flags |= flagNoActivate;
  }
  if (const TPObjectRef& value = field(fields, Field::deviceDependent); value && equalsIgnoringCase(*value, "yes")) {
    entry->flags |= flagDeviceDependent;
  }
  if (const TPObjectRef& value = field(fields, Field::deactivateRequestor);
      value && equalsIgnoringCase(*value, "no")) {
    entry->flags |= flagNoDeactivate;
  }
  if (const TPObjectRef& value = lookUp(fields, Field::userData, Field::dictionaryExtension)) {
    insertText(value->units(), &entry->userData);
  }
  if (const TPObjectRef& value = field(fields, Field::timeout)) entry->timeout = value->intValue();

  if (const TPObjectRef& value = lookUp(fields, Field::sendTypes, Field::languages)) {
    if (!value->isArray()) {
      TPLog("Malformed services plist, %@/%@ should be an array", keyOf(Field::sendTypes), keyOf(Field::languages));
      endRun();
    }
    addTypes(value->objectEnumerator(), sendTypes, stcount, scratch.typeName);
  }
  if (const TPObjectRef& value = field(fields, Field::returnTypes)) {
    if (!value->respondsToObjectEnumerator()) {
      TPLog("Malformed services plist, %@ should be an array", keyOf(Field::returnTypes));
      endRun();
    }
    addTypes(value->objectEnumerator(), returnTypes, rtcount, scratch.typeName);
  }
  if (const TPObjectRef& value = field(fields, Field::providerName)) {
    insertText(value->units(), &entry->provider);
  }

  if (const TPObjectRef& value = field(fields, Field::menuItem)) {
    for (TPPair title : requireDictionary(*value, keyOf(Field::menuItem)).pairs()) {
      if (micount > pairLimit) break;
      addMenuItem(entry, scratch.language.assign(title.key.units()), scratch.text.assign(title.value.units()),
                  &providerDir, scratch.translation);
    }
  }
  if (const TPObjectRef& value = field(fields, Field::keyEquivalent)) {
    for (TPPair key : requireDictionary(*value, keyOf(Field::keyEquivalent)).pairs()) {
      if (kecount > pairLimit) break;
      addKeyEquivalent(entry, scratch.language.assign(key.key.units()), scratch.text.assign(key.value.units()),
                       &providerDir, scratch.translation);
    }
  }
}
