// SPDX-License-Identifier: MIT
#include "legacy/request_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "legacy/request_test_support.h"

namespace {

// Filled by record; cleared in SetUp and before each boundary case, because entriesOf returns the
// whole vector.
std::vector<std::string> recorded;

// Stands in for addNewEntry: keeps a picture of every entry handed on.
int record(TRRMEntry* entry, bool providerRunnable) {
  // A runnable provider adds nothing, so only the false case shows in the expectations.
  recorded.push_back(RequestTest::describe(*entry) + (providerRunnable ? "" : " (not runnable)"));
  return 1;
}

class RequestTextTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    recorded.clear();
  }

  // The text in a heap block of exactly its size: nothing readable behind it.
  std::vector<std::string> entriesOf(const std::string& text, bool providerRunnable = true) {
    // The spare byte is never written and the length passed excludes it, so the text ends at its
    // size with no terminating NUL unless it holds one itself.
    std::unique_ptr<char[]> bytes(new char[text.size() + 1]);
    text.copy(bytes.get(), text.size());
    processRequestText(bytes.get(), text.size(), nullptr, providerRunnable, record);
    return recorded;
  }

  using Entries = std::vector<std::string>;
};

TEST_F(RequestTextTest, OpeningLinesDrawTheEntryBoundaries) {
  // Message and Filter each open an entry: Port and Send Type before the first opening line join
  // the first entry, and Host after Filter joins the second.
  EXPECT_EQ(entriesOf("Port: Mail\nMessage: compose\nSend Type: TRStringPboardType\nFilter: convert\nHost: here"),
            (Entries{"message=compose port=Mail send=[TPStringPboardType,Tarn plain ascii pasteboard type]",
                     "message=convert host=here flags=0x08"}));
}

TEST_F(RequestTextTest, TextWithoutAnOpeningLineIsOneEntry) {
  EXPECT_EQ(entriesOf("Port: Mail\nHost: here\n", false), (Entries{"port=Mail host=here (not runnable)"}));
}

TEST_F(RequestTextTest, EntryBoundaryCases) {
  using namespace std::string_literals;  // "..."s keeps embedded NULs
  struct Case {
    std::string text;
    Entries entries;
  };
  // An embedded NUL ends the whole text, so a later entry is never read; blank lines do not split
  // entries; a lone newline still hands on one empty entry while an empty or NUL-first text hands
  // on none; CR characters stay in the values.
  const Case cases[] = {
      {"Message: a\nMessage: b\n", {"message=a", "message=b"}},
      {"Message: a\n\n\nHost: h\n\nSpell Checker: b", {"message=a host=h", "message=b flags=0x10"}},
      {"Host: h\nPrint Filter: p\nPort: q\nFilter: f\n",
       {"message=p port=q host=h flags=0x20", "message=f flags=0x08"}},
      {"Message: a\nHost: h\0Message: b\n"s, {"message=a host=h"}},
      {"Message: a\n\0"s, {"message=a"}},
      {"\n", {""}},
      {"\0Message: a"s, {}},
      {"", {}},
      {"Message: a\r\nHost: h\r\n", {"message=a\r host=h\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    recorded.clear();
    EXPECT_EQ(entriesOf(c.text), c.entries);
  }
}

}  // namespace
