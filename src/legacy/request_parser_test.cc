// SPDX-License-Identifier: MIT
#include "legacy/request_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "legacy/request_test_support.h"

namespace {

// The text in a heap block of exactly its size, with no NUL behind it, so
// that a read past its end is caught under AddressSanitizer.
class ExactText {
 public:
  // An empty text still gets a one-byte block, and end() equals begin() then. copy adds no NUL, so
  // nothing stands past the text.
  explicit ExactText(const std::string& text) : size_(text.size()), bytes_(new char[text.size() ? text.size() : 1]) {
    text.copy(bytes_.get(), size_);
  }
  const char* begin() const { return bytes_.get(); }
  const char* end() const { return bytes_.get() + size_; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// Each test starts from a freshly prepared entry; the parser's shared counters and lists come from
// RequestTest.
class GetAttributeTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    prepareNewEntry(&entry);
  }

  // Reads the first line of text; returns how many bytes it consumed.
  std::ptrdiff_t read(const std::string& text, int acceptStart = 1, const char* providerDir = nullptr) {
    // The text lives only for this call. The result is an offset from its start, so 0 means the
    // line was left unread.
    ExactText exact(text);
    const char* next = getAttribute(exact.begin(), exact.end(), &entry, &startSeen, acceptStart, providerDir);
    return next - exact.begin();
  }

  TRRMEntry entry;
  // Starts at -1 so that the reset to 0, which every call makes, shows in the checks.
  int startSeen = -1;
};

struct LineCase {
  const char* line;
  const char* effect;  // describe() of the entry afterwards
};

// An empty effect means the entry is unchanged. Worked numbers: 4294967301 is 2^32 + 5, so the
// timeout is 5, and 2147483648 wraps to -2147483648. "Device Dependent:" with an empty value is
// not "no", so it sets 0x02, the same bit "Activate Provider: No" sets. A key equivalent keeps
// only its first byte. A digit, a hyphen or a byte such as \xf4 in the keyword makes the line pass
// over.
const LineCase lineCases[] = {
    // Opening lines.
    {"Message: openFile", "message=openFile"},
    {"Spell Checker: check", "message=check flags=0x10"},
    {"Filter: convert", "message=convert flags=0x08"},
    {"Print Filter: print", "message=print flags=0x20"},
    // Keywords are compacted: blanks anywhere go, capitals are lowered.
    {"  Menu Item : Open/File  ", "menu=[default:Open/File]"},
    {"SENDTYPE: Tarn TIFF v4.0 pasteboard type", "send=[Tarn TIFF v4.0 pasteboard type]"},
    {"Ho st:x", "host=x"},
    // Values: blanks around cut, colons and carriage returns kept.
    {"Host: a:b", "host=a:b"},
    {"Host:\t a b \t", "host=a b"},
    {"Host: here\r", "host=here\r"},
    {"Port: Mail", "port=Mail"},
    {"User Data: x", "userData=x"},
    {"Dictionary Extension: dic", "userData=dic"},
    // The "no" test takes the whole value in either case.
    {"Activate Provider: No", "flags=0x02"},
    {"Activate Provider: nO", "flags=0x02"},
    {"Activate Provider: none", ""},
    {"Activate Provider:", ""},
    {"Device Dependent: YES", "flags=0x02"},
    {"Device Dependent:", "flags=0x02"},
    {"Device Dependent: no", ""},
    {"Deactivate Requestor: NO", "flags=0x04"},
    {"Deactivate Requestor: yes", ""},
    // Timeouts: leading digits only, modulo 2^32, read as signed.
    {"Timeout: 30s", "timeout=30"},
    {"Timeout: -5", ""},
    {"Timeout: 1 2", "timeout=1"},
    {"Timeout: 2147483648", "timeout=-2147483648"},
    {"Timeout: 4294967301", "timeout=5"},
    {"Timeout: 100000000000000000000", "timeout=1661992960"},
    // Types are converted and come with their partners.
    {"Send Type: TRStringPboardType", "send=[TPStringPboardType,Tarn plain ascii pasteboard type]"},
    {"Language: English", "send=[English]"},
    {"Return Type: TPColor pasteboard type", "return=[TPColor pasteboard type,TRColor pasteboard type]"},
    {"Send Type:", ""},
    // Titles and keys with their languages; empty ones are passed over.
    {"French Menu Item: Ouvrir", "menu=[french:Ouvrir]"},
    {"Menu Item:", ""},
    {"Key Equivalent: F", "keys=[default:F]"},
    {"French Key Equivalent: F", "keys=[french:F]"},
    {"Key Equivalent: \xe9t\xe9", "keys=[default:\xe9]"},
    {"Key Equivalent:", ""},
    // Executables: absolute as given; relative ones need a provider directory.
    {"Executable: /bin/sh", "path=/bin/sh"},
    {"Executable: Mail", ""},
    {"Executable:", ""},
    // Lines that are passed over.
    {"Send Type 2: x", ""},
    {"Send-Type: x", ""},
    {"Host here", ""},
    {": x", ""},
    {"  : x", ""},
    {"Unknown: x", ""},
    {"Menu Items: x", ""},
    {"H\xf4st: x", ""},
    {"", ""},
};

TEST_F(GetAttributeTest, EachKeywordHasItsEffect) {
  for (const LineCase& c : lineCases) {
    SCOPED_TRACE(c.line);
    prepareNewEntry(&entry);
    std::string line = c.line;
    // Every line, passed over or not, must be consumed up to and including its newline, so "Host:
    // next line" is never read.
    EXPECT_EQ(read(line + "\nHost: next line"), static_cast<std::ptrdiff_t>(line.size() + 1));
    EXPECT_EQ(describe(entry), c.effect);
    // startSeen is 1 exactly for the four opening keywords, whose effects are the ones that begin
    // "message=".
    EXPECT_EQ(startSeen, std::string(c.effect).rfind("message=", 0) == 0 ? 1 : 0);
  }
}

// Without acceptStart, an opening line returns 0 and leaves the entry alone, so the next entry can
// start there. The next call reads "Host: h\n", all 8 bytes.
TEST_F(GetAttributeTest, OpeningLineIsLeftForTheNextEntryWithoutAcceptStart) {
  EXPECT_EQ(read("Spell Checker: check\nHost: h", 0), 0);
  EXPECT_EQ(startSeen, 1);
  EXPECT_EQ(describe(entry), "");
  EXPECT_EQ(read("Host: h\n", 0), 8);
  EXPECT_EQ(startSeen, 0) << "reset on every call";
}

// The literal holds "Host: a" (bytes 0 to 6), a NUL at 7 and "Port: b" up to byte 15. A null text
// gives null, a text at the NUL gives itself, and a text at end gives itself.
TEST_F(GetAttributeTest, StopsAtNullAtNulAndAtTheEnd) {
  const char* text = "Host: a\0Port: b";
  EXPECT_EQ(getAttribute(nullptr, text, &entry, &startSeen, 1, nullptr), nullptr);
  EXPECT_EQ(startSeen, 0);
  EXPECT_EQ(getAttribute(text + 7, text + 15, &entry, &startSeen, 1, nullptr), text + 7);
  EXPECT_EQ(getAttribute(text + 15, text + 15, &entry, &startSeen, 1, nullptr), text + 15);
  EXPECT_EQ(describe(entry), "");

  // The return stays at the NUL, text + 7, not one past it, so a caller that loops stops there.
  EXPECT_EQ(getAttribute(text, text + 15, &entry, &startSeen, 1, nullptr), text + 7) << "a NUL ends the line";
  EXPECT_EQ(describe(entry), "host=a");
  // 18 is the whole length of "Port: unterminated"; with no newline, the end of the data is
  // returned.
  EXPECT_EQ(read("Port: unterminated"), 18) << "the end of the data ends the line";
  EXPECT_EQ(describe(entry), "port=unterminated host=a");
}

// fits is exactly 1024 characters and is read; tooLong is 1025 and is skipped whole. The skip
// consumes 1026 bytes with its newline and 1025 without one.
TEST_F(GetAttributeTest, LinesOfMoreThan1024CharactersArePassedOverWhole) {
  std::string fits = "Host: " + std::string(1024 - 6, 'h');
  std::string tooLong = "Port: " + std::string(1025 - 6, 'p');
  EXPECT_EQ(read(tooLong + "\nHost: next"), 1026);
  EXPECT_EQ(read(tooLong), 1025);
  EXPECT_EQ(describe(entry), "");
  EXPECT_EQ(read(fits + "\n"), 1025);
  EXPECT_EQ(describe(entry), "host=" + fits.substr(6));
}

// The second Host replaces the first. Flags OR to 0x02 | 0x04 = 0x06. The repeated "x" send type
// is not stored twice, and each title keeps its language.
TEST_F(GetAttributeTest, SingleValuesAreReplacedFlagsAndListsAccumulate) {
  for (const char* line : {"Host: a", "Host: b", "Activate Provider: no", "Deactivate Requestor: no", "Send Type: x",
                           "Send Type: y", "Send Type: x", "Menu Item: One", "German Menu Item: Eins"}) {
    read(line);
  }
  EXPECT_EQ(describe(entry), "host=b flags=0x06 send=[x,y] menu=[default:One,german:Eins]");
}

// Each title or key adds two words, language and value. After sixteen pairs both counts are 32 and
// the seventeenth is refused, so the last stored value is the sixteenth one ('A' + 16).
TEST_F(GetAttributeTest, ListsStopBeforeTheirBuffersAreFull) {
  for (int i = 1; i <= 17; ++i) {
    read("Menu Item: title" + std::to_string(i));
    read("Key Equivalent: " + std::string(1, static_cast<char>('A' + i)));
  }
  EXPECT_EQ(micount, 32) << "the seventeenth title is passed over";
  EXPECT_EQ(kecount, 32);
  EXPECT_EQ(text(menuItems[31]), "title16");
  EXPECT_EQ(keyEquivalents[31], static_cast<uint32_t>('A' + 16));

  // Of 600 send types only 512 are stored, and word 512 stays 0.
  for (int i = 0; i < 600; ++i) read("Send Type: type" + std::to_string(i));
  EXPECT_EQ(stcount, 512);
  EXPECT_EQ(text(sendTypes[511]), "type511");
  EXPECT_EQ(sendTypes[512], 0u) << "the terminator's word stays free";
}

// Only the exact reserved names are noted; "TRUNIXSTDIO2" leaves stdioPort at its unset value
// 0xFFFFFFFF. Once set, stdioPort is not moved by later, different port lines.
TEST_F(GetAttributeTest, ReservedPortNamesAreNoted) {
  read("Port: TRUNIXSTDIO2");
  EXPECT_EQ(text(entry.port), "TRUNIXSTDIO2");
  EXPECT_EQ(stdioPort, 0xFFFFFFFFu);
  read("Port: TRUNIXSTDIO");
  EXPECT_EQ(stdioPort, entry.port);
  read("Port: TRMAPFILE");
  EXPECT_EQ(mapFilePort, entry.port);
  read("Port: TRIDENTITY");
  EXPECT_EQ(identityPort, entry.port);
  EXPECT_EQ(text(stdioPort), "TRUNIXSTDIO") << "kept for the rest of the run";
}

// A relative name is joined as directory + "/" + name; an absolute one replaces the path; an empty
// one leaves the previous path.
TEST_F(GetAttributeTest, ExecutablesAreResolvedAgainstTheProviderDirectory) {
  read("Executable: Mail", 1, "/x/Mail.app");
  EXPECT_EQ(text(entry.path), "/x/Mail.app/Mail");
  read("Executable: /bin/sh", 1, "/x/Mail.app");
  EXPECT_EQ(text(entry.path), "/bin/sh");
  read("Executable:", 1, "/x/Mail.app");
  EXPECT_EQ(text(entry.path), "/bin/sh") << "an empty value stores nothing";

  // A joined path must fit a 1024-byte buffer with its NUL.
  std::string dir = "/" + std::string(999, 'd');
  // 1000-byte directory + "/" + 22 bytes = 1023 bytes, which fits.
  read("Executable: " + std::string(22, 'e'), 1, dir.c_str());
  EXPECT_EQ(text(entry.path).size(), 1023u);
  // 1000 + 1 + 23 = 1024 bytes is refused, so the path from the previous line remains.
  read("Executable: " + std::string(23, 'f'), 1, dir.c_str());
  EXPECT_EQ(text(entry.path), dir + "/" + std::string(22, 'e')) << "a path of 1024 bytes is ignored";
}

}  // namespace
