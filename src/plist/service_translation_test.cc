// SPDX-License-Identifier: MIT
#include "plist/service_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/tp_exception.h"
#include "platform/tp_property_list.h"
#include "string_table_fixture.h"

namespace {

using ServiceKeysTest = StringTableTest;

TPObject value() { return TPPropertyListFromString(TPString("v")); }

// Which field each key as written fills, when it is met the first time and
// when it is met again (then remembered); the keys of one run only.
TEST_F(ServiceKeysTest, KeysAreMatchedAsNormalisedWhetherNewOrMetBefore) {
  struct Case {
    std::u16string key;
    std::optional<ServiceField> field;
  };
  const Case cases[] = {
      {u"TPSendTypes", ServiceField::sendTypes},
      {u"tpsendtypes", ServiceField::sendTypes},
      {u" TP Send\tTypes ", ServiceField::sendTypes},
      {u"TPMenuItem", ServiceField::menuItem},
      {u"TPMenu-Item", std::nullopt},
      {u"", std::nullopt},
      {u"TPMessage\u00e9", std::nullopt},
      // Longer than normalising takes: compared as it stands.
      {u"TPMessage" + std::u16string(130, u' '), std::nullopt},
  };
  std::u16string normalised;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      ServiceFields fields;
      bool set = setServiceField(fields, c.key, value(), normalised);
      EXPECT_EQ(set, c.field.has_value()) << round << ": " << TPString(c.key).displayBytes();
      for (std::size_t place = 0; place < serviceFieldCount; ++place) {
        bool expected = c.field && static_cast<std::size_t>(*c.field) == place;
        EXPECT_EQ(fields.values[place].has_value(), expected) << TPString(c.key).displayBytes() << " at " << place;
      }
    }
  }
}

// A key C strings cannot hold raises every time it is met; a new run
// remembers nothing of the one before.
TEST_F(ServiceKeysTest, KeysBeyondLatin1RaiseEveryTime) {
  std::u16string normalised;
  for (int run = 0; run < 2; ++run) {
    TearDown();
    SetUp();
    ServiceFields fields;
    for (int i = 0; i < 2; ++i) {
      EXPECT_THROW(setServiceField(fields, u"TP\u0395Message", value(), normalised), TPException);
    }
    EXPECT_TRUE(setServiceField(fields, u"TPMessage", value(), normalised));
  }
}

}  // namespace
