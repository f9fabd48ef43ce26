// SPDX-License-Identifier: MIT
#include "plist/service_translation.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "entries/file_tests.h"
#include "entries/run_abort.h"
#include "entries/run_state.h"
#include "menutext/menu_strings.h"
#include "menutext/strip_string.h"
#include "platform/tp_format.h"
#include "platform/tp_view_hash.h"
#include "plist/pasteboard_types.h"
#include "storage/tr_string_table.h"

namespace {

using Field = ServiceField;

// Each key in its normalised form (messages name it so) and the field its
// value fills. A new key is a field, a row here and a case in applyField.
struct KeyRow {
  std::u16string_view key;
  Field field;
};
constexpr KeyRow keyRows[] = {
    {u"tpspellchecker", Field::spellChecker},
    {u"tpfilter", Field::filter},
    {u"tpprintfilter", Field::printFilter},
    {u"tpmessage", Field::message},
    {u"tpinputmechanism", Field::inputMechanism},
    {u"tpportname", Field::portName},
    {u"tpexecutable", Field::executable},
    {u"tphost", Field::host},
    {u"tpactivateprovider", Field::activateProvider},
    {u"tpdevicedependent", Field::deviceDependent},
    {u"tpdeactivaterequestor", Field::deactivateRequestor},
    {u"tpuserdata", Field::userData},
    {u"tpdictionaryextension", Field::dictionaryExtension},
    {u"tptimeout", Field::timeout},
    {u"tpsendtypes", Field::sendTypes},
    {u"tplanguages", Field::languages},
    {u"tpreturntypes", Field::returnTypes},
    {u"tpprovidername", Field::providerName},
    {u"tpmenuitem", Field::menuItem},
    {u"tpkeyequivalent", Field::keyEquivalent},
};
static_assert(std::size(keyRows) == serviceFieldCount, "every field has its key");

// The field of a normalised key, if any.
std::optional<Field> fieldOfNormalisedKey(std::u16string_view normalisedKey) {
  for (const KeyRow& row : keyRows) {
    if (row.key == normalisedKey) return row.field;
  }
  return std::nullopt;
}

// The fields of keys as written: the same few keys open every service, so
// each is normalised and matched once per run. Only so many are kept, so
// that a dictionary of endless keys cannot grow the table with its size;
// and only keys of one-byte text, as nearly all are (a wide key, from a
// file with a character above U+00FF, is normalised each time).
TPViewKeyedMap<char, std::optional<Field>> fieldsByWrittenKey;
constexpr std::size_t keptWrittenKeys = 4096;

// The key of a field, for a message.
TPString keyOf(Field field) {
  for (const KeyRow& row : keyRows) {
    if (row.field == field) return TPString(std::u16string(row.key));
  }
  return TPString();
}

// What a service's reading works with: its values, the entry, where its
// relative names resolve, the caller's scratch strings, and whether a key
// that names the kind of service has been applied.
struct ServiceReading {
  const ServiceFields& fields;
  TRRMEntry* entry;
  const TPString& providerDir;
  ServiceScratch& scratch;
  bool kindSet = false;

  bool has(Field field) const { return fields.values[static_cast<std::size_t>(field)].has_value(); }
};

void insertString(const char* text, uint32_t* field) { TRStringTableInsert(sTable, text, field); }
void insertText(TPTextView text, uint32_t* field) { TRStringTableInsertText(sTable, text, field); }

bool equalsIgnoringCase(const TPObject& value, const char* word) {
  return value.stringValue().caseInsensitiveCompare(word) == TPOrderedSame;
}

[[noreturn]] void endRun() { throw RunAborted(1); }

// The first key present of spell checker, filter, print filter and message
// decides the kind and gives the message.
void setKind(ServiceReading& reading, const TPObject& value, uint16_t flag) {
  if (reading.kindSet) return;
  reading.kindSet = true;
  reading.entry->flags |= flag;
  insertText(value.text(), &reading.entry->message);
}

void setInputMechanism(TRRMEntry* entry, const TPObject& value) {
  struct InputMechanism {
    const char* value;
    const char* portName;
  };
  const InputMechanism mechanisms[] = {
      {"TPUnixStdio", "TRUNIXSTDIO"}, {"TPMapFile", "TRMAPFILE"}, {"TPIdentity", "TRIDENTITY"}};
  const TPString& mechanism = value.stringValue();
  for (const InputMechanism& m : mechanisms) {
    if (mechanism.isEqualToString(m.value)) {
      insertString(m.portName, &entry->port);
      noteReservedPort(m.portName, entry->port);
      return;
    }
  }
}

void setExecutable(const ServiceReading& reading, const TPObject& value) {
  TPString executable = value.stringValue();
  if (!executable.isAbsolutePath()) executable = reading.providerDir.stringByAppendingPathComponent(executable);
  insertText(mungePathForEXE(executable).units(), &reading.entry->path);
}

void addTypes(const TPObjectRange& names, uint32_t* list, int32_t& count, std::string& typeName) {
  for (TPObject name : names) {
    if (count > typeListOfferLimit) break;
    addWrittenType(list, count, name.cStringInto(typeName));
  }
}

void addSendTypes(ServiceReading& reading, const TPObject& value) {
  if (!value.isArray()) {
    TPLog("Malformed services plist, %@/%@ should be an array", keyOf(Field::sendTypes), keyOf(Field::languages));
    endRun();
  }
  addTypes(value.objectEnumerator(), sendTypes, stcount, reading.scratch.typeName);
}

void addReturnTypes(ServiceReading& reading, const TPObject& value) {
  if (!value.respondsToObjectEnumerator()) {
    TPLog("Malformed services plist, %@ should be an array", keyOf(Field::returnTypes));
    endRun();
  }
  addTypes(value.objectEnumerator(), returnTypes, rtcount, reading.scratch.typeName);
}

const TPObject& requireDictionary(const TPObject& value, Field field) {
  if (!value.isDictionary()) {
    TPLog("Malformed services plist, %@ should be a dictionary", keyOf(field));
    endRun();
  }
  return value;
}

void addMenuItems(ServiceReading& reading, const TPObject& value) {
  for (TPPair title : requireDictionary(value, Field::menuItem).pairs()) {
    if (micount > pairListOfferLimit) break;
    addMenuItem(reading.entry, title.key.text(), title.value.text(), &reading.providerDir);
  }
}

void addKeyEquivalents(ServiceReading& reading, const TPObject& value) {
  for (TPPair key : requireDictionary(value, Field::keyEquivalent).pairs()) {
    if (kecount > pairListOfferLimit) break;
    addKeyEquivalent(reading.entry, key.key.text(), key.value.text(), &reading.providerDir);
  }
}

// Applies the value of one field; fields are applied in their order.
void applyField(ServiceReading& reading, Field field, const TPObject& value) {
  TRRMEntry* entry = reading.entry;
  switch (field) {
    case Field::spellChecker:
      setKind(reading, value, flagSpellChecker);
      break;
    case Field::filter:
      setKind(reading, value, flagFilter);
      break;
    case Field::printFilter:
      setKind(reading, value, flagPrintFilter);
      break;
    case Field::message:
      setKind(reading, value, 0);
      break;
    case Field::inputMechanism:
      setInputMechanism(entry, value);
      break;
    case Field::portName:
      insertText(value.text(), &entry->port);
      break;
    case Field::executable:
      setExecutable(reading, value);
      break;
    case Field::host:
      insertText(value.text(), &entry->host);
      break;
    case Field::activateProvider:
      if (equalsIgnoringCase(value, "no")) entry->flags |= flagNoActivate;
      break;
    case Field::deviceDependent:
      if (equalsIgnoringCase(value, "yes")) entry->flags |= flagDeviceDependent;
      break;
    case Field::deactivateRequestor:
      if (equalsIgnoringCase(value, "no")) entry->flags |= flagNoDeactivate;
      break;
    case Field::userData:
      insertText(value.text(), &entry->userData);
      break;
    case Field::dictionaryExtension:  // the older name of user data
      if (!reading.has(Field::userData)) insertText(value.text(), &entry->userData);
      break;
    case Field::timeout:
      entry->timeout = value.intValue();
      break;
    case Field::sendTypes:
      addSendTypes(reading, value);
      break;
    case Field::languages:  // a spell checker's send types
      if (!reading.has(Field::sendTypes)) addSendTypes(reading, value);
      break;
    case Field::returnTypes:
      addReturnTypes(reading, value);
      break;
    case Field::providerName:
      insertText(value.text(), &entry->provider);
      break;
    case Field::menuItem:
      addMenuItems(reading, value);
      break;
    case Field::keyEquivalent:
      addKeyEquivalents(reading, value);
      break;
    case Field::count:
      break;
  }
}

}  // namespace

bool setServiceField(ServiceFields& fields, TPTextView key, TPObject value, std::u16string& normalised) {
  std::optional<Field> field;
  auto known = key.isWide() ? fieldsByWrittenKey.end() : fieldsByWrittenKey.find(key.latin1());
  if (known != fieldsByWrittenKey.end()) {
    field = known->second;
  } else {
    field = fieldOfNormalisedKey(stripStringInto(key, normalised));
    if (!key.isWide() && fieldsByWrittenKey.size() < keptWrittenKeys && key.length() <= strippedLengthLimit) {
      fieldsByWrittenKey.emplace(key.latin1(), field);
    }
  }
  if (!field) return false;
  fields.values[static_cast<std::size_t>(*field)] = std::move(value);
  return true;
}

void resetServiceKeys() { fieldsByWrittenKey.clear(); }

void processServiceFields(const ServiceFields& fields, TRRMEntry* entry, const TPString& providerDir,
                          ServiceScratch& scratch) {
  entry->flags |= flagFromPropertyList;
  ServiceReading reading{fields, entry, providerDir, scratch};
  for (std::size_t place = 0; place < serviceFieldCount; ++place) {
    if (const TPObjectRef& value = fields.values[place]) applyField(reading, static_cast<Field>(place), *value);
  }
}
