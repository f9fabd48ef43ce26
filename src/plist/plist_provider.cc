// SPDX-License-Identifier: MIT
#include "plist/plist_provider.h"

#include <string>

#include "entries/run_abort.h"
#include "entries/search_report.h"
#include "entries/service_entry.h"
#include "platform/tp_exception.h"
#include "platform/tp_format.h"
#include "platform/tp_regular_file.h"
#include "platform/tr_error.h"
#include "plist/service_translation.h"
#include "plist/services_plist.h"

namespace {

// The entry under construction and the strings its reading uses again: one
// of each for the whole run.
TRRMEntry newEntry;
ServiceScratch scratch;

// The values of a service dictionary under its normalised keys; of two keys
// that normalise alike, the later value wins. Every key is normalised (one
// that cannot be raises), but only the values a service entry reads are
// kept: a dictionary of millions of keys makes no copy of its size.
ServiceFields normalisedFields(const TPObject& element, std::u16string& key) {
  ServiceFields fields;
  for (TPPair pair : element.pairs()) {
    setServiceField(fields, pair.key.text(), std::move(pair.value), key);
  }
  return fields;
}

// The provider's services, or none when it has no property list or one
// that does not parse. A file too large to read, or one the system failed
// to read, skips the provider (the search's guard says so); running out of
// descriptors or memory ends the run.
ServicesList findServices(const ProviderFile& provider) {
  try {
    return servicesPLForProvider(provider);
  } catch (const TPReadFailure&) {
    throw;
  } catch (const TPException&) {
    return ServicesList{};
  } catch (const TRError&) {
    return ServicesList{};
  }
}

}  // namespace

bool processPropertyListProvider(const ProviderFile& provider) {
  ServicesList found = findServices(provider);
  if (!found.services) return false;
  const TPString& path = provider.path;
  const TPObject& services = *found.services;
  if (!services.isArray()) {
    TPLog("Malformed services plist '%@', the propertylist should be an array", path);
    reportFileSkipped(path, "the services property list is not an array");
    return true;
  }
  const bool isBundle = provider.kind == ProviderKind::directory;
  if (searchReport) {
    reportProviderRead(
        path, isBundle || path.rangeOfString(".app/").found() ? routeBundlePropertyList : routePropertyListFile);
  }
  TPString providerDir = isBundle ? path : path.stringByDeletingLastPathComponent();
  for (TPObject element : services.objectEnumerator()) {
    if (!element.isDictionary()) {
      TPLog("Malformed services plist '%@', each entry should be a dictionary", path);
      reportFileSkipped(path, "an entry of the services property list is not a dictionary");
      return true;
    }
    ServiceFields fields = normalisedFields(element, scratch.key);
    prepareNewEntry(&newEntry);
    try {
      processServiceFields(fields, &newEntry, providerDir, scratch);
    } catch (const RunAborted&) {
      // The value's message names the key; this line names where it is.
      TPLog("offerscan: in %@.", path);
      throw;
    }
    addNewEntry(&newEntry, found.runnable);
  }
  return true;
}
