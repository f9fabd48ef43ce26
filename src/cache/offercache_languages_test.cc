// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cache/language_names.h"
#include "cache/locale_languages.h"
#include "cache/offercache.h"

namespace {

std::vector<std::string> languagesOf(const LocaleVariables& variables, std::size_t capacity = 32,
                                     std::size_t bufferSize = 512) {
  std::vector<const char*> names(capacity, nullptr);
  std::vector<char> buffer(bufferSize + 1, '#');
  std::size_t count = languagesOfLocale(variables, names.data(), capacity, buffer.data(), bufferSize);
  EXPECT_LE(count, capacity);
  EXPECT_EQ(buffer[bufferSize], '#');  // nothing written past the buffer
  return std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
}

using Names = std::vector<std::string>;

TEST(UserLanguages, FollowTheLocaleVariablesInTheirOrder) {
  struct Case {
    LocaleVariables variables;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    Names names;
  };
  const Case cases[] = {
      {{nullptr, nullptr, nullptr, "fr_FR.UTF-8@euro"}, {"fr_FR", "fr", "French"}},
      {{nullptr, nullptr, nullptr, "de"}, {"de", "German"}},
      {{nullptr, nullptr, nullptr, "es_419.UTF-8"}, {"es_419", "es", "Spanish"}},
      {{nullptr, nullptr, nullptr, "pt_BR"}, {"pt_BR", "pt", "Portuguese"}},
      // A language outside ISO 639-1 gives its code alone.
      {{nullptr, nullptr, nullptr, "ast_ES.UTF-8"}, {"ast_ES", "ast"}},
      // LC_ALL, then LC_MESSAGES, then LANG: the first set and not empty.
      {{nullptr, "it_IT", "de_DE", "fr_FR"}, {"it_IT", "it", "Italian"}},
      {{nullptr, "", "de_DE", "fr_FR"}, {"de_DE", "de", "German"}},
      {{nullptr, nullptr, "", "fr_FR"}, {"fr_FR", "fr", "French"}},
      // LANGUAGE first, as a colon list, each name once.
      {{"fr_CA:de:fr", nullptr, nullptr, "en_US.UTF-8"}, {"fr_CA", "fr", "French", "de", "German"}},
      {{"sv::nb", nullptr, nullptr, "en_GB"}, {"sv", "Swedish", "nb", "Norwegian Bokmal"}},
      // ... but not in the C or POSIX locale, nor without a locale.
      {{"fr", nullptr, nullptr, "C"}, {}},
      {{"fr", "POSIX", nullptr, "de_DE"}, {}},
      {{"fr", nullptr, nullptr, "C.UTF-8"}, {}},
      {{"fr", nullptr, nullptr, nullptr}, {}},
      {{nullptr, nullptr, nullptr, nullptr}, {}},
      // A LANGUAGE that names nothing leaves the locale.
      {{"C:::", nullptr, nullptr, "nl_NL"}, {"nl_NL", "nl", "Dutch"}},
      // What is no locale name gives nothing: paths, odd letters, too long.
      {{"/etc/passwd:f:french:fr_FRANCE:fr-FR:ja_JP", nullptr, nullptr, "en"}, {"ja_JP", "ja", "Japanese"}},
      {{nullptr, nullptr, nullptr, "\xE9t_FR"}, {}},
      // Codes compare without case; names are given once whatever their case.
      {{"FR:fr", nullptr, nullptr, "en"}, {"FR", "French"}},
  };
  for (const Case& c : cases) {
    const LocaleVariables& v = c.variables;
    EXPECT_EQ(languagesOf(v), c.names) << (v.language ? v.language : "-") << " " << (v.lcAll ? v.lcAll : "-") << " "
                                       << (v.lcMessages ? v.lcMessages : "-") << " " << (v.lang ? v.lang : "-");
  }
}

TEST(UserLanguages, LeaveOutTheLeastPreferredWhenTheArraysAreFull) {
  LocaleVariables v{"fr_FR:de_DE", nullptr, nullptr, "en_US"};
  EXPECT_EQ(languagesOf(v, 2), (Names{"fr_FR", "fr"}));
  EXPECT_EQ(languagesOf(v, 4), (Names{"fr_FR", "fr", "French", "de_DE"}));
  // "fr_FR\0fr\0" is 9 bytes: "de_DE" no longer fits, and nothing after it
  // is stored either, though "German" would need no buffer.
  EXPECT_EQ(languagesOf(v, 32, 9), (Names{"fr_FR", "fr", "French"}));
  EXPECT_EQ(languagesOf(v, 32, 8), (Names{"fr_FR"}));
  EXPECT_EQ(languagesOf(v, 0, 0), Names{});
  std::vector<const char*> names(4);
  EXPECT_EQ(languagesOfLocale(v, names.data(), 4, nullptr, 100), 0u);
}

TEST(UserLanguages, TheTableNamesTheLanguagesOfIso6391) {
  const std::pair<const char*, const char*> known[] = {
      {"aa", "Afar"},     {"de", "German"},  {"en", "English"}, {"EN", "English"}, {"fr", "French"},
      {"ja", "Japanese"}, {"zh", "Chinese"}, {"zu", "Zulu"},    {"nl", "Dutch"},   {"el", "Greek"}};
  for (const auto& [code, name] : known) {
    ASSERT_NE(englishLanguageName(code), nullptr) << code;
    EXPECT_STREQ(englishLanguageName(code), name);
  }
  for (const char* unknown : {"", "f", "fra", "qq", "x1", "zz"}) EXPECT_EQ(englishLanguageName(unknown), nullptr);
}

// The public call reads the process's environment.
TEST(UserLanguages, ThePublicCallReadsTheEnvironment) {
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, bool>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.emplace_back(value ? value : "", value != nullptr);
    ::unsetenv(name);
  }
  ::setenv("LANG", "fr_FR.UTF-8@euro", 1);
  const char* languages[8];
  char buffer[64];
  std::size_t count = offercache_user_languages(languages, 8, buffer, sizeof buffer);
  EXPECT_EQ(Names(languages, languages + count), (Names{"fr_FR", "fr", "French"}));
  for (std::size_t i = 0; i < 4; ++i) {
    if (saved[i].second) {
      ::setenv(names[i], saved[i].first.c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
}

}  // namespace
