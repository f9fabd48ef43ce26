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

// The keys, in their normalised form; messages name them so. Made once:
// every service looks up each of them.
const TPString keySpellChecker("tpspellchecker");
const TPString keyFilter("tpfilter");
const TPString keyPrintFilter("tpprintfilter");
const TPString keyMessage("tpmessage");
const TPString keyInputMechanism("tpinputmechanism");
const TPString keyPortName("tpportname");
const TPString keyExecutable("tpexecutable");
const TPString keyHost("tphost");
const TPString keyActivateProvider("tpactivateprovider");
const TPString keyDeviceDependent("tpdevicedependent");
const TPString keyDeactivateRequestor("tpdeactivaterequestor");
const TPString keyUserData("tpuserdata");
const TPString keyDictionaryExtension("tpdictionaryextension");
const TPString keyTimeout("tptimeout");
const TPString keySendTypes("tpsendtypes");
const TPString keyLanguages("tplanguages");
const TPString keyReturnTypes("tpreturntypes");
const TPString keyProviderName("tpprovidername");
const TPString keyMenuItem("tpmenuitem");
const TPString keyKeyEquivalent("tpkeyequivalent");

const TPString* const entryKeys[] = {
    &keySpellChecker, &keyFilter,       &keyPrintFilter, &keyMessage,    &keyInputMechanism, &keyPortName,
    &keyExecutable,   &keyHost,         &keyActivateProvider, &keyDeviceDependent, &keyDeactivateRequestor,
    &keyUserData,     &keyDictionaryExtension, &keyTimeout, &keySendTypes, &keyLanguages, &keyReturnTypes,
    &keyProviderName, &keyMenuItem,     &keyKeyEquivalent};

constexpr int32_t typeLimit = 511;  // a list takes elements while its count is at most this
constexpr int32_t pairLimit = 31;

struct Kind {
  const TPString* key;
  uint16_t flag;
};
// The first key present decides the kind.
const Kind kinds[] = {{&keySpellChecker, flagSpellChecker},
                      {&keyFilter, flagFilter},
                      {&keyPrintFilter, flagPrintFilter},
                      {&keyMessage, 0}};

struct InputMechanism {
  const char* value;
  const char* portName;
  uint32_t* reservedPort;
};

// The C string of a type name on its way to the type table, in one buffer.
std::string scratch;

void insertString(const char* text, uint32_t* field) { TRStringTableInsert(sTable, text, field); }
void insertText(std::u16string_view text, uint32_t* field) { TRStringTableInsertText(sTable, text, field); }

// The first of the keys present, or none.
TPObjectRef lookUp(const TPMutableDictionary& dictionary, const TPString& key, const TPString& alternative) {
  TPObjectRef value = dictionary.objectForKey(key);
  if (!value) value = dictionary.objectForKey(alternative);
  return value;
}

bool equalsIgnoringCase(const TPObject& value, const char* word) {
  return value.stringValue().caseInsensitiveCompare(word) == TPOrderedSame;
}

[[noreturn]] void endRun() { throw RunAborted(1); }

void addTypes(const TPObjectRange& names, uint32_t* list, int32_t& count) {
  for (TPObject name : names) {
    if (count > typeLimit) break;
    addTypeAndExpand(list, count, convertType(name.cStringInto(scratch)));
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

bool isServicesEntryKey(std::u16string_view normalisedKey) {
  for (const TPString* key : entryKeys) {
    if (key->units() == normalisedKey) return true;
  }
  return false;
}

void processServicesEntry(const TPMutableDictionary& dictionary, TRRMEntry* entry, const TPString& providerDir) {
  entry->flags |= flagFromPropertyList;

  for (const Kind& kind : kinds) {
    if (TPObjectRef value = dictionary.objectForKey(*kind.key)) {
      entry->flags |= kind.flag;
      insertText(value->units(), &entry->message);
      break;
    }
  }

  if (TPObjectRef value = dictionary.objectForKey(keyInputMechanism)) {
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
  if (TPObjectRef value = dictionary.objectForKey(keyPortName)) insertText(value->units(), &entry->port);

  if (TPObjectRef value = dictionary.objectForKey(keyExecutable)) {
    TPString executable = value->stringValue();
    if (!executable.isAbsolutePath()) executable = providerDir.stringByAppendingPathComponent(executable);
    insertText(mungePathForEXE(executable).units(), &entry->path);
  }
  if (TPObjectRef value = dictionary.objectForKey(keyHost)) insertText(value->units(), &entry->host);

  if (TPObjectRef value = dictionary.objectForKey(keyActivateProvider); value && equalsIgnoringCase(*value, "no")) {
    entry->flags |= flagNoActivate;
  }
  if (TPObjectRef value = dictionary.objectForKey(keyDeviceDependent); value && equalsIgnoringCase(*value, "yes")) {
    entry->flags |= flagDeviceDependent;
  }
  if (TPObjectRef value = dictionary.objectForKey(keyDeactivateRequestor);
      value && equalsIgnoringCase(*value, "no")) {
    entry->flags |= flagNoDeactivate;
  }
  if (TPObjectRef value = lookUp(dictionary, keyUserData, keyDictionaryExtension)) {
    insertText(value->units(), &entry->userData);
  }
  if (TPObjectRef value = dictionary.objectForKey(keyTimeout)) entry->timeout = value->intValue();

  if (TPObjectRef value = lookUp(dictionary, keySendTypes, keyLanguages)) {
    if (!value->isArray()) {
      TPLog("Malformed services plist, %@/%@ should be an array", keySendTypes, keyLanguages);
      endRun();
    }
    addTypes(value->objectEnumerator(), sendTypes, stcount);
  }
  if (TPObjectRef value = dictionary.objectForKey(keyReturnTypes)) {
    if (!value->respondsToObjectEnumerator()) {
      TPLog("Malformed services plist, %@ should be an array", keyReturnTypes);
      endRun();
    }
    addTypes(value->objectEnumerator(), returnTypes, rtcount);
  }
  if (TPObjectRef value = dictionary.objectForKey(keyProviderName)) {
    insertText(value->units(), &entry->provider);
  }

  // Languages and texts reach the pair lists in two strings used again for
  // each pair; nothing keeps them.
  static TPString language;
  static TPString text;
  if (TPObjectRef value = dictionary.objectForKey(keyMenuItem)) {
    for (TPPair title : requireDictionary(*value, keyMenuItem).pairs()) {
      if (micount > pairLimit) break;
      addMenuItem(entry, language.assign(title.key.units()), text.assign(title.value.units()), &providerDir);
    }
  }
  if (TPObjectRef value = dictionary.objectForKey(keyKeyEquivalent)) {
    for (TPPair key : requireDictionary(*value, keyKeyEquivalent).pairs()) {
      if (kecount > pairLimit) break;
      addKeyEquivalent(entry, language.assign(key.key.units()), text.assign(key.value.units()), &providerDir);
    }
  }
}
