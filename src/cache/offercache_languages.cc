// SPDX-License-Identifier: MIT
// The user's languages: LANGUAGE (a colon list) unless the locale is C or
// POSIX, else the locale; each entry "ll_TT.codeset@modifier" gives
// "ll_TT", "ll" and the language's English name.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cache/language_names.h"
#include "cache/locale_languages.h"
#include "cache/offercache.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool sameName(std::string_view a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (y == '\0') return false;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return b[i] == '\0';
}

// The caller's two arrays. Once a name does not fit, nothing more is
// stored: what is left out is always the least preferred.
class NameList {
 public:
  NameList(const char** names, std::size_t capacity, char* buffer, std::size_t bufferSize)
      : names_(names), capacity_(names ? capacity : 0), buffer_(buffer), bufferSize_(buffer ? bufferSize : 0) {}

  // A name of the library's own (an English name), kept as it is.
  void addStatic(const char* name) {
    if (full_ || held(name)) return;
    if (count_ >= capacity_) {
      full_ = true;
      return;
    }
    names_[count_++] = name;
  }

  void addCopy(std::string_view name) {
    if (full_ || held(name)) return;
    if (count_ >= capacity_ || bufferSize_ - used_ < name.size() + 1) {
      full_ = true;
      return;
    }
    char* copy = buffer_ + used_;
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    used_ += name.size() + 1;
    names_[count_++] = copy;
  }

  std::size_t count() const { return count_; }

 private:
  bool held(std::string_view name) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (sameName(name, names_[i])) return true;
    }
    return false;
  }

  const char** names_;
  std::size_t capacity_;
  char* buffer_;
  std::size_t bufferSize_;
  std::size_t count_ = 0, used_ = 0;
  bool full_ = false;
};

// One locale name: a language of two or three letters, then optionally "_"
// and a territory of two or three letters or digits, ".codeset" and
// "@modifier". Anything else (C, POSIX, a path) gives nothing.
void addEntry(std::string_view entry, NameList& names) {
  std::size_t at = 0;
  while (at < entry.size() && isLetter(entry[at])) ++at;
  std::string_view language = entry.substr(0, at);
  if (language.size() < 2 || language.size() > 3) return;
  if (at < entry.size() && entry[at] != '_' && entry[at] != '.' && entry[at] != '@') return;
  std::string_view territory;
  if (at < entry.size() && entry[at] == '_') {
    std::size_t start = ++at;
    while (at < entry.size() && (isLetter(entry[at]) || isDigit(entry[at]))) ++at;
    bool ends = at == entry.size() || entry[at] == '.' || entry[at] == '@';
    if (!ends || at - start < 2 || at - start > 3) return;
    territory = entry.substr(0, at);
  }
  if (!territory.empty()) names.addCopy(territory);
  names.addCopy(language);
  if (const char* english = englishLanguageName(language)) names.addStatic(english);
}

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

bool isPlainLocale(std::string_view locale) {
  for (std::string_view plain : {std::string_view("C"), std::string_view("POSIX")}) {
    if (locale.substr(0, plain.size()) == plain &&
        (locale.size() == plain.size() || locale[plain.size()] == '.' || locale[plain.size()] == '@')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::size_t languagesOfLocale(const LocaleVariables& variables, const char** languages, std::size_t capacity,
                              char* buffer, std::size_t bufferSize) {
  const char* locale = isSet(variables.lcAll)        ? variables.lcAll
                       : isSet(variables.lcMessages) ? variables.lcMessages
                       : isSet(variables.lang)       ? variables.lang
                                                     : nullptr;
  if (locale == nullptr || isPlainLocale(locale)) return 0;
  NameList names(languages, capacity, buffer, bufferSize);
  if (isSet(variables.language)) {
    std::string_view list(variables.language);
    while (!list.empty()) {
      std::size_t colon = list.find(':');
      addEntry(list.substr(0, colon), names);
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
  }
  if (names.count() == 0) addEntry(locale, names);
  return names.count();
}

extern "C" {

size_t offercache_user_languages(const char** languages, size_t capacity, char* buffer, size_t buffer_size) {
  LocaleVariables variables;
  variables.language = std::getenv("LANGUAGE");
  variables.lcAll = std::getenv("LC_ALL");
  variables.lcMessages = std::getenv("LC_MESSAGES");
  variables.lang = std::getenv("LANG");
  return languagesOfLocale(variables, languages, capacity, buffer, buffer_size);
}

}  // extern "C"
