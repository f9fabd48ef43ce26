// SPDX-License-Identifier: MIT
#include "legacy/request_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "legacy/request_test_support.h"
#include "run_helper.h"

namespace {

const char script[] = "#!/bin/sh\nexit 0\n";

struct Found {
  std::optional<std::string> text;  // none when no stream
  bool isBundle = false;
  bool providerRunnable = false;
  std::string providerDir;
};

// Opens the provider's request text and copies the mapped bytes into text before request goes out
// of scope, since leaving the function closes the stream through RequestStreamCloser and the
// buffer pointer is gone with it.
Found found(const ProviderFile& provider) {
  RequestText request = openStreamOnServices(provider);
  Found found{std::nullopt, request.fromBundle, request.providerRunnable, request.providerDir};
  if (request.stream) {
    const char* data = nullptr;
    int length = 0;
    // Only the data pointer and length are used; the length comes back as an int and is widened
    // for the copy.
    TRGetMemoryBuffer(request.stream.get(), &data, &length, nullptr);
    found.text = std::string(data, static_cast<std::size_t>(length));
  }
  return found;
}

// Goes through openProvider, so the provider's kind and its opened file come from the file system
// as they would in a search.
Found open(const std::string& path) { return found(openProvider(TPString::stringWithCString(path))); }

// Each test gets a fresh temporary tree and, through RequestTest, a fresh run.
class OpenStreamOnServicesTest : public RequestTest {
 protected:
  // The absolute path the code under test sees, which is also what providerDir is compared
  // against.
  std::string at(const std::string& relative) const { return tree.path() + "/" + relative; }
  TempTree tree;
};

TEST_F(OpenStreamOnServicesTest, BundlesAreReadThroughTheirServicesFile) {
  // Mail has a runnable executable named after the bundle, NoExe has none, Broken's lacks the
  // execute bit, and Tiny's is a single byte.
  tree.write("Mail.app/services", "mail text");
  tree.write("Mail.app/Mail", script, 0755);
  tree.write("NoExe.app/services", "no executable");
  tree.write("Broken.app/services", "broken");
  tree.write("Broken.app/Broken", script, 0644);
  tree.write("Tiny.app/services", "tiny");
  tree.write("Tiny.app/Tiny", "#", 0755);
  // Both extensions share the first seven characters of ".service", so both count as bundles.
  tree.write("Spell.services/services", "spell");
  tree.write("Spell.servicex/services", "spellx");

  struct Case {
    const char* bundle;
    const char* text;
    bool runnable;
  };
  // providerDir is expected to be the bundle directory itself, not its parent, because
  // openBundleServices sets it to the bundle path.
  const Case cases[] = {
      {"Mail.app", "mail text", true},
      {"NoExe.app", "no executable", true},  // a missing executable does not count against it
      {"Broken.app", "broken", false},       // not executable
      {"Tiny.app", "tiny", false},           // one byte is no program
      {"Spell.services", "spell", true},     // only seven characters of ".service" are compared
      {"Spell.servicex", "spellx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    Found found = open(at(c.bundle));
    EXPECT_EQ(found.text, c.text);
    EXPECT_TRUE(found.isBundle);
    EXPECT_EQ(found.providerRunnable, c.runnable);
    EXPECT_EQ(found.providerDir, at(c.bundle));
  }
}

// Each directory here fails a different check in openBundleServices and so gives an empty
// RequestText.
TEST_F(OpenStreamOnServicesTest, DirectoriesThatAreNoRequestBundlesGiveNothing) {
  // In a.b/Folder the last dot sits before the last slash, so the extension seen is ".b/Folder",
  // which matches neither form; "Thing.apps" is not exactly ".app" and "Thing.ap" is too short.
  for (const char* directory : {"Folder", "a.b/Folder", "Thing.apps", "Thing.ap"})
    tree.write(std::string(directory) + "/services", "text");
  // Spell.service passes the extension test but has no services file for the regular-file check to
  // find.
  tree.mkdir("Spell.service");               // no services file
  tree.write("Odd.app/services/x", "text");  // services is a directory
  tree.mkdir("Piped.app");
  // The FIFO must be turned away by the regular-file check before TRMapFile, which would block the
  // test waiting for a writer.
  ASSERT_EQ(::mkfifo(at("Piped.app/services").c_str(), 0644), 0);  // would wait for a writer
  for (const char* directory :
       {"Folder", "a.b/Folder", "Thing.apps", "Thing.ap", "Spell.service", "Odd.app", "Piped.app"}) {
    SCOPED_TRACE(directory);
    Found found = open(at(directory));
    EXPECT_FALSE(found.text);
    EXPECT_FALSE(found.isBundle);
  }
}

// A plain file is read whole, its providerDir is the directory that holds it, and providerRunnable
// keeps its default of true.
TEST_F(OpenStreamOnServicesTest, PlainFilesAreReadWhole) {
  tree.write("Services/Tool", "Message: m\n", 0644);
  Found found = open(at("Services/Tool"));
  EXPECT_EQ(found.text, "Message: m\n");
  EXPECT_FALSE(found.isBundle);
  EXPECT_TRUE(found.providerRunnable);
  EXPECT_EQ(found.providerDir, at("Services"));

  // A missing path and an empty file are both expected to give no stream.
  EXPECT_FALSE(open(at("Services/Missing")).text);
  tree.write("Services/Empty", "");
  EXPECT_FALSE(open(at("Services/Empty")).text);
  // A named pipe is no file to read: opening it would wait for a writer.
  ASSERT_EQ(::mkfifo(at("Services/Pipe").c_str(), 0644), 0);
  EXPECT_FALSE(open(at("Services/Pipe")).text);
}

// The provider's file, opened once by the search, is what the request text
// is read from: the path is not looked up again.
TEST_F(OpenStreamOnServicesTest, AFileOpenedAlreadyIsReadThroughItsDescriptor) {
  tree.write("Services/Tool", "Message: first\n", 0644);
  ProviderFile opened = openProvider(TPString::stringWithCString(at("Services/Tool")));
  ASSERT_TRUE(opened.file);
  // The file is removed and recreated after it was opened, so only the held descriptor still
  // reaches the first contents; a fresh lookup of the path would read the second.
  ASSERT_EQ(std::remove(at("Services/Tool").c_str()), 0);
  tree.write("Services/Tool", "Message: second\n", 0644);
  Found found = ::found(opened);
  EXPECT_EQ(found.text, "Message: first\n");
  EXPECT_FALSE(found.isBundle);
  EXPECT_TRUE(found.providerRunnable);

  // An executable of an application bundle without a section still falls
  // back to its bundle, which is looked up afresh.
  tree.write("Mail.app/services", "mail text");
  tree.write("Mail.app/Mail", script, 0755);
  // Even with the executable already open, the lack of a section sends openStreamOnServices back
  // through openProvider on the bundle path.
  ProviderFile executable = openProvider(TPString::stringWithCString(at("Mail.app/Mail")));
  ASSERT_TRUE(executable.file);
  found = ::found(executable);
  EXPECT_EQ(found.text, "mail text");
  EXPECT_TRUE(found.isBundle);
  EXPECT_EQ(found.providerDir, at("Mail.app"));
}

TEST_F(OpenStreamOnServicesTest, AnExecutableInsideAnAppBundleFallsBackToItsBundle) {
  tree.write("Mail.app/services", "bundle text");
  // Mode 0644: the bundle's text is still read, but the bundle's executable counts as not
  // runnable.
  tree.write("Mail.app/Mail", script, 0644);
  Found found = open(at("Mail.app/Mail"));
  EXPECT_EQ(found.text, "bundle text");
  EXPECT_TRUE(found.isBundle);
  EXPECT_FALSE(found.providerRunnable) << "the bundle's executable is judged";
  EXPECT_EQ(found.providerDir, at("Mail.app")) << "relative names resolve inside the bundle";

  // Bare.app has no services file, so the bundle lookup gives an empty result and that is returned
  // as it is, without mapping the executable.
  tree.write("Bare.app/Bare", script, 0755);
  found = open(at("Bare.app/Bare"));
  EXPECT_FALSE(found.text) << "the executable itself is not read as text";
}

// An ELF tool with a request section, made from a copy of a system tool.
bool makeToolWithSection(const std::string& tool, const std::string& section, const std::string& text,
                         const TempTree& tree) {
  // Without objcopy the helper reports failure and the test skips instead of failing.
  if (std::system("command -v objcopy >/dev/null 2>&1") != 0) return false;
  std::string textFile = tree.write("section.txt", text);
  // Copies /bin/true and adds the text file as a section with the given name; the paths are
  // single-quoted for the shell.
  std::string command = "cp /bin/true '" + tool + "' && objcopy --add-section " + section + "='" + textFile + "' '" +
                        tool + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// bin/Tool carries only __services, the name tried second, and Tools.app/Tools carries __request,
// the name tried first.
TEST_F(OpenStreamOnServicesTest, ExecutablesAreReadThroughTheirRequestSection) {
  tree.mkdir("bin");
  tree.mkdir("Tools.app");
  tree.write("Tools.app/services", "bundle text");
  if (!makeToolWithSection(at("bin/Tool"), "__services", "Message: tool\n", tree) ||
      !makeToolWithSection(at("Tools.app/Tools"), "__request", "Message: inside\n", tree)) {
    GTEST_SKIP() << "objcopy is not available";
  }
  Found found = open(at("bin/Tool"));
  EXPECT_EQ(found.text, "Message: tool\n");
  EXPECT_FALSE(found.isBundle);
  EXPECT_TRUE(found.providerRunnable);

  // Inside a bundle the executable's own section comes before the bundle's services file, and
  // providerDir is the directory holding the executable, which here is the bundle.
  found = open(at("Tools.app/Tools"));
  EXPECT_EQ(found.text, "Message: inside\n") << "a section comes before the bundle's file";
  EXPECT_FALSE(found.isBundle);
  EXPECT_EQ(found.providerDir, at("Tools.app"));

  // A copy of /bin/true with no added section shows the bundle fallback for a real object file.
  ASSERT_EQ(std::system(("cp /bin/true '" + at("Tools.app/Plain") + "'").c_str()), 0);
  found = open(at("Tools.app/Plain"));
  EXPECT_EQ(found.text, "bundle text") << "an executable without a section falls back to its bundle";
  EXPECT_TRUE(found.isBundle);
}

}  // namespace
