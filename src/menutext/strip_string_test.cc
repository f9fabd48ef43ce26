// SPDX-License-Identifier: MIT
#include "menutext/strip_string.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tp_exception.h"

namespace {

TEST(StripString, DropsBlanksAndLowersAsciiCapitals) {
  struct Case {
    std::string text;
    std::string stripped;
  };
  // "A B" plus 124 makes 127 characters, the limit, so it still strips to "ab…"; long128 is one
  // over and comes back with its blank and capitals.
  const std::string long127 = "A B" + std::string(124, 'x');
  const std::string long128 = "A B" + std::string(125, 'x');
  const Case cases[] = {
      {"TP Send Types", "tpsendtypes"},
      {"\tDef ault \t", "default"},
      {"French", "french"},
      // Other blanks, digits, punctuation and bytes above 127 stay.
      {"A\nB\r1-\xC9\xDC", "a\nb\r1-\xC9\xDC"},
      {"", ""},
      {long127, "ab" + std::string(124, 'x')},
      {long128, long128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripString(TPString::stringWithCString(c.text)), TPString::stringWithCString(c.stripped)) << c.text;
  }
}

TEST(StripString, ShortTextBeyondLatin1RaisesButLongTextComesBack) {
  try {
    // Short Greek text raises from its conversion to a C string; 128 Greek characters are over the
    // limit and come back without conversion.
    stripString(TPString(u"Ελληνικά"));
    FAIL() << "no exception";
  } catch (const TPException& e) {
    EXPECT_EQ(e.name(), TPString(TPCharacterConversionException));
  }
  TPString longGreek(std::u16string(128, u'λ'));
  EXPECT_EQ(stripString(longGreek), longGreek);
}

}  // namespace
