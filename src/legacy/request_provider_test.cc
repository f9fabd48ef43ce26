// SPDX-License-Identifier: MIT
#include "legacy/request_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "legacy/request_test_support.h"
#include "platform/tr_error.h"
#include "run_helper.h"

namespace {

// Written with mode 0755 it makes a runnable executable; 0644 makes one that is not.
const char script[] = "#!/bin/sh\nexit 0\n";

// A message service that addNewEntry accepts when its provider is runnable.
const char messageService[] = "Message: m\nPort: P\nSend Type: t\nMenu Item: M\n";

class ObsoleteProcessFileTest : public RequestTest {
 protected:
  std::string at(const std::string& relative) const { return tree.path() + "/" + relative; }

  // One describeStored line for each of the rmCount stored entries, in list order.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < rmCount; ++i) out.push_back(describeStored(list[i]));
    return out;
  }

  // A path below the tree of exactly length bytes that ends in "/" + name,
  // padded with directories.
  std::string pathOfLength(std::size_t length, const std::string& name) const {
    // need is what the padding directories must add. Worked example: for need 202, a piece of 201
    // would leave 1 byte, which no "/name" can fill, so the piece is 200 and then 2 ("/d"). A need
    // of exactly 1 cannot be met, hence the check.
    std::string path = tree.path();
    std::size_t need = length - path.size() - 1 - name.size();  // bytes of the "/dir" pieces
    EXPECT_NE(need, 1u);
    while (need > 1) {
      std::size_t piece = std::min<std::size_t>(need, 201);
      if (need - piece == 1) piece -= 1;
      path += '/';
      path.append(piece - 1, 'd');
      need -= piece;
    }
    path += "/" + name;
    EXPECT_EQ(path.size(), length);
    return path;
  }

  // The provider at path as the search hands it over.
  static void readProvider(const std::string& path) {
    // Opened the way the search hands providers over, so bundle, section and plain-file routes are
    // all taken.
    obsoleteProcessFile(openProvider(TPString::stringWithCString(path)));
  }

  std::string relative(const std::string& path) const { return path.substr(tree.path().size() + 1); }

  TempTree tree;
  using Entries = std::vector<std::string>;
};

TEST_F(ObsoleteProcessFileTest, BundleEntriesWithLocalisedTitlesAndKeys) {
  tree.write("Mail.app/services",
             "Message: compose\nPort: MailPort\nSend Type: TRAsciiPboardType\nMenu Item: Mail/Compose\n"
             "Key Equivalent: M\nFrench Key Equivalent: K\nExecutable: Mail\n"
             "Spell Checker: check\nLanguage: English\nExecutable: Mail\n");
  tree.write("Mail.app/Mail", script, 0755);
  tree.write("Mail.app/English.lproj/ServicesMenu.strings", "\"Mail/Compose\" = \"Mail/Write\";\n\"M\" = \"W\";\n");
  tree.write("Mail.app/French.lproj/ServicesMenu.strings", "\"Mail/Compose\" = \"Courrier/Composer\";\n");
  tree.write("Mail.app/K.lproj/ServicesMenu.strings", "\"K\" = \"X\";\n");  // "K" is never looked up
  readProvider(at("Mail.app"));
  std::string mail = at("Mail.app/Mail");
  EXPECT_EQ(entries(), (Entries{"message=compose port=MailPort path=" + mail +
                                    " send=[Tarn plain ascii pasteboard type,TPStringPboardType]"
                                    " menu=[default:Mail/Compose,English:Mail/Write,French:Courrier/Composer]"
                                    " keys=[default:M,English:W,french:K]",
                                "message=check path=" + mail + " flags=0x10 send=[English]"}));
}

// A bundle whose executable exists but is not runnable adds nothing. Spell.service and Missing
// were never written, so reading them adds nothing either.
TEST_F(ObsoleteProcessFileTest, TheBundleExecutableDecidesWhetherItsServicesRun) {
  tree.write("NoExe.app/services", messageService);
  tree.write("Broken.app/services", messageService);
  tree.write("Broken.app/Broken", script, 0644);
  readProvider(at("Broken.app"));
  EXPECT_EQ(rmCount, 0);
  readProvider(at("NoExe.app"));
  EXPECT_EQ(rmCount, 1) << "a bundle without its executable counts as runnable";
  readProvider(at("Spell.service"));
  readProvider(at("Missing"));
  EXPECT_EQ(rmCount, 1);
}

// A plain file's relative executable resolves against the directory that holds the file.
TEST_F(ObsoleteProcessFileTest, PlainFilesAndToolsResolveAgainstTheirDirectory) {
  tree.write("Services/Tool", std::string(messageService) + "Executable: helper\n");
  tree.write("Services/helper", script, 0755);
  readProvider(at("Services/Tool"));
  EXPECT_EQ(entries(), (Entries{"message=m port=P path=" + at("Services/helper") + " send=[t] menu=[default:M]"}));
}

// The tool is /bin/true with a __services section holding the request text, so the executable
// describes itself. "Executable: Tool" resolves beside it, in bin.
TEST_F(ObsoleteProcessFileTest, ExecutablesWithAndWithoutARequestSection) {
  if (std::system("command -v objcopy >/dev/null 2>&1") != 0) GTEST_SKIP() << "objcopy is not available";
  tree.mkdir("bin");
  std::string section = tree.write("section.txt", std::string(messageService) + "Executable: Tool\n");
  std::string tool = at("bin/Tool");
  ASSERT_EQ(
      std::system(
          ("cp /bin/true '" + tool + "' && objcopy --add-section __services='" + section + "' '" + tool + "'").c_str()),
      0);
  readProvider(tool);
  EXPECT_EQ(entries(), (Entries{"message=m port=P path=" + tool + " send=[t] menu=[default:M]"}));

  // Without a section of its own, an executable in an application bundle is
  // described by the bundle, and relative names resolve inside the bundle.
  tree.write("Mail.app/services", "Message: inside\nExecutable: Mail\nPort: P\nSend Type: t\nMenu Item: I\n");
  ASSERT_EQ(std::system(("cp /bin/true '" + at("Mail.app/Mail") + "'").c_str()), 0);
  readProvider(at("Mail.app/Mail"));
  ASSERT_EQ(rmCount, 2);
  EXPECT_EQ(describeStored(list[1]),
            "message=inside port=P path=" + at("Mail.app/Mail") + " send=[t] menu=[default:I]");
}

// The table is swapped for a fixed-size one that 300 distinct host names overflow, so the insert
// throws TRError out of obsoleteProcessFile.
TEST_F(ObsoleteProcessFileTest, AFullStringTableEndsTheProviderAndReleasesItsText) {
  TRDestroyStringTable(sTable);
  sTable = TRCreateStringTable(stackPageAligned, 1024, 1024, 0);  // fixed size: fills up
  TRStringTableInsert(sTable, "", nullptr);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Host: host" + std::to_string(i) + "\n";
  tree.write("Services/Big", text);
  // The run's guard per provider reports it; the leak checker would report
  // a stream left open.
  EXPECT_THROW(readProvider(at("Services/Big")), TRError);
}

// The cases sit at each boundary. A tool path of 1023 bytes is read and one of 1024 is skipped. A
// bundle's "/services" adds 9 bytes, so 1014 + 9 = 1023. longName's executable adds "/" and its 26
// letters, 27 bytes, so 996 + 27 = 1023.
TEST_F(ObsoleteProcessFileTest, PathsThatWouldNotFitTheBuffersAreSkipped) {
  struct Case {
    std::size_t length;  // of the provider path
    std::string name;    // its last component
    bool bundle;
    bool read;
  };
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.app";  // executable: path + 27 bytes
  const Case cases[] = {
      {1023, "Tool", false, true},  {1024, "Tool", false, false},
      {1014, "B.app", true, true},   // path + "/services": 1023 bytes
      {1015, "B.app", true, false},  // 1024 bytes
      {996, longName, true, true},   // executable path: 1023 bytes
      {997, longName, true, false},  // 1024 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " " + c.name);
    // A fresh run for every case, so rmCount counts only that case's entries.
    ASSERT_TRUE(startRun());
    std::string path = pathOfLength(c.length, c.name);
    // Bundle cases write the services file inside the bundle directory; plain cases write the text
    // at the path itself.
    tree.write(relative(path) + (c.bundle ? "/services" : ""), messageService);
    readProvider(path);
    EXPECT_EQ(rmCount, c.read ? 1 : 0);
  }
}

}  // namespace
