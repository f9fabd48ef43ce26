// SPDX-License-Identifier: MIT
#include "menutext/lproj_strings.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "entries/search_report.h"
#include "menutext/menu_strings.h"
#include "platform/tp_exception.h"
#include "platform/tp_file_manager.h"
#include "platform/tp_format.h"
#include "platform/tp_property_list.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_text_file.h"

namespace {

// A directory whose tables are kept, its C string once it has been asked
// for by one (the request-text route names directories in bytes), those
// tables, and the bytes of the files they were read from.
struct KeptStrings {
  TPString directory;
  std::optional<std::string> cString;
  std::shared_ptr<const LProjStringsList> strings;
  std::size_t bytes = 0;
};

// Whether kept is of directory, compared in directory's width: no wide copy
// of a path given in bytes.
bool isOf(const KeptStrings& kept, TPTextView directory) {
  if (directory.isWide()) return TPTextView(kept.directory) == directory;
  return kept.cString && *kept.cString == directory.latin1();
}

// The latest provider directory asked for and those of the kept directories
// that hold it, outermost first. Every lookup for one provider comes before
// the next provider, so a bundle's tables can go once another directory is
// asked for; the directory that holds plain provider files stays while the
// bundles beside them are read, or each of those files would list it again
// and the walk would cost the square of the directory's size. The
// directories that hold the latest keep tables read from no more than the
// limit of one provider's reading together (the outermost go first): a list
// of providers nested ever deeper would otherwise keep them all.
std::vector<KeptStrings> kept;

// The language directories of the directory listed last by the search, in
// listing order.
struct NotedListing {
  TPString directory;
  std::vector<TPString> languageDirectories;
};
std::optional<NotedListing> noted;

constexpr std::u16string_view lproj = u".lproj";

// A name of one component with the extension "lproj" ("x.lproj"; ".lproj"
// alone has none).
bool isLanguageDirectoryName(std::u16string_view name) { return name.size() > lproj.size() && name.ends_with(lproj); }

// The names in providerDir that may be language directories, in listing
// order; none when it cannot be listed.
std::optional<std::vector<TPString>> languageDirectoriesOf(const TPString& providerDir) {
  if (noted && noted->directory == providerDir) return noted->languageDirectories;
  std::optional<std::vector<TPString>> names = TPFileManager::defaultManager().directoryContentsAtPath(providerDir);
  if (names) std::erase_if(*names, [](const TPString& name) { return !isLanguageDirectoryName(name.units()); });
  return names;
}

// Whether directory holds path, at any depth.
bool holds(const TPString& directory, const TPString& path) {
  const std::u16string& outer = directory.units();
  const std::u16string& inner = path.units();
  if (outer.empty() || inner.size() <= outer.size() || !inner.starts_with(outer)) return false;
  return outer.back() == u'/' || inner[outer.size()] == u'/';
}

void skipStringsFile(const TPString& path, const TPException& exception) {
  TPLog("Skipping file %@ due to exception: %@", path, exception);
  reportFileSkipped(path, exception.description());
}

// The strings files read for one provider directory, by identity, with
// what each gave: a file linked from several language directories is read
// and parsed once, and its table shared.
struct ReadTable {
  std::size_t bytes;
  TPObjectRef table;
};
using ReadTables = std::unordered_map<TPFileIdentity, ReadTable, TPFileIdentityHash>;

// The dictionary of a strings file, or none when the file cannot be read or
// is not a well-formed strings file. A file too large to read, or one that
// fails with an I/O error, is skipped with a message; the provider keeps its
// other translations. A file that would take the provider's reading past
// its budget skips the whole provider (the search's guard says so).
TPObjectRef readStringsFile(const TPString& path, ReadTables& read) {
  try {
    std::optional<TPRegularFile> file = TPRegularFile::openAtPath(path);
    if (!file) return std::nullopt;
    if (auto done = read.find(file->identity()); done != read.end()) return done->second.table;
    TPObjectRef table;
    try {
      std::optional<TPText> text = TPTextWithContentsOfRegularFile(*file);
      if (text) table = TPPropertyListFromStringsFileFormat(std::move(*text));
    } catch (const TPReadFailure&) {
      throw;
    } catch (const TPException&) {
      // a file that does not parse holds no translations
    }
    read.emplace(file->identity(), ReadTable{file->size(), table});
    return table;
  } catch (const TPOutOfResources&) {
    throw;  // ends the run
  } catch (const TPProviderTooLarge&) {
    throw;
  } catch (const TPFileTooLarge& exception) {
    skipStringsFile(path, exception);
    return std::nullopt;
  } catch (const TPFileReadError& exception) {
    skipStringsFile(path, exception);
    return std::nullopt;
  }
}

// The tables of providerDir's language directories; bytes is set to the
// bytes of the files they were read from.
LProjStringsList readLProjStrings(const TPString& providerDir, std::size_t& bytes) {
  constexpr std::u16string_view stringsFile = u"/ServicesMenu.strings";
  LProjStringsList found;
  bytes = 0;
  std::optional<std::vector<TPString>> names = languageDirectoriesOf(providerDir);
  if (!names) return found;
  // "NAME.lproj/ServicesMenu.strings", made in strings used again; only the
  // joined path made from them goes on.
  static std::u16string units;
  static TPString relative;
  ReadTables read;
  for (const TPString& name : *names) {
    std::u16string_view directory = name.units();
    units.assign(directory).append(stringsFile);
    TPObjectRef table = readStringsFile(providerDir.stringByAppendingPathComponent(relative.assign(units)), read);
    if (table) {
      found.push_back(
          {TPString(std::u16string(directory.substr(0, directory.size() - lproj.size()))), std::move(*table)});
    }
  }
  for (const auto& entry : read) bytes += entry.second.bytes;
  return found;
}

}  // namespace

std::shared_ptr<const LProjStringsList> lprojStringsOfProvider(TPTextView directory) {
  // Nearly always the directory of the call before.
  if (!kept.empty() && isOf(kept.back(), directory)) return kept.back().strings;
  const TPString providerDir = TPString().assign(directory);
  std::erase_if(kept,
                [&](const KeptStrings& k) { return k.directory != providerDir && !holds(k.directory, providerDir); });
  if (kept.empty() || kept.back().directory != providerDir) {
    // Made room for before the new tables are read, so that no more are
    // ever held than the limit's worth besides them.
    std::size_t outer = 0;
    for (const KeptStrings& k : kept) outer += k.bytes;
    while (outer > TPFileSizeLimit) {
      outer -= kept.front().bytes;
      kept.erase(kept.begin());
    }
    std::size_t bytes = 0;
    auto strings = std::make_shared<const LProjStringsList>(readLProjStrings(providerDir, bytes));
    kept.push_back({providerDir, std::nullopt, std::move(strings), bytes});
  }
  if (!directory.isWide()) kept.back().cString = directory.latin1();
  return kept.back().strings;
}

void noteDirectoryListing(const TPString& directory, const std::vector<TPDirectoryEntry>& entries) {
  noted = NotedListing{directory, {}};
  for (const TPDirectoryEntry& entry : entries) {
    if (isLanguageDirectoryName(entry.name.units())) noted->languageDirectories.push_back(entry.name);
  }
}

void resetMenuText() {
  kept.clear();
  noted.reset();
  resetMenuStrings();
}
