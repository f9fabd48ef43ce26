// SPDX-License-Identifier: MIT
// A run that follows another in the same process builds what a fresh
// process builds: nothing of the earlier run's tables, caches of file tests
// and translations, or "cache full" state reaches the later one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/request_data.h"
#include "platform/tp_autorelease_pool.h"
#include "platform/tp_data.h"
#include "run_helper.h"
#include "strings_file_bytes.h"

namespace {

struct TreeKind {
  const char* name;
  std::function<void(const TempTree&)> fill;
};

void bundleWithTranslations(const TempTree& tree) {
  const std::string bundle = "home/Library/Services/Open.app";
  tree.write(bundle + "/Info.plist",
             "{ TPServices = ({ TPMessage = open; TPPortName = Open; TPSendTypes = (s, t); "
             "TPMenuItem = { default = Ouvrir; }; TPKeyEquivalent = { default = F; }; }); }");
  tree.write(bundle + "/French.lproj/ServicesMenu.strings",
             utf16File(u"\"Ouvrir\" = \"Ouvrir (fr)\";\n\"F\" = \"R\";\n"));
  tree.write(bundle + "/German.lproj/ServicesMenu.strings",
             "\"Ouvrir\" = \"\xD6"
             "ffnen\";\n");
}

void requestTextTool(const TempTree& tree) {
  tree.write("home/Library/Services/Mailer",
             "Message: send\nPort: TRUNIXSTDIO\nExecutable: Mailer\nSend Type: text\nReturn Type: text\n"
             "Menu Item: Mail/Send\nKey Equivalent: M\n\nFilter: convert\nPort: TRMAPFILE\n"
             "Send Type: a\nReturn Type: b\n",
             0755);
  tree.write("home/Library/Services/French.lproj/ServicesMenu.strings", "\"Mail/Send\" = \"Courrier/Envoyer\";\n");
}

// Services whose type lists share nothing: the list area passes the format's
// limit before the last of them, and the rest are dropped.
void treeThatFillsTheCache(const TempTree& tree) {
  std::string text;
  for (int service = 0; service < 140; ++service) {
    text += "Message: m" + std::to_string(service) + "\nPort: P\nMenu Item: Item " + std::to_string(service) + "\n";
    for (int type = service; type < service + 500; ++type) text += "Send Type: T" + std::to_string(type) + "\n";
    text += "\n";
  }
  tree.write("home/Library/Services/Many", text);
}

const TreeKind trees[] = {
    {"bundle with translations", bundleWithTranslations},
    {"request-text tool", requestTextTool},
    {"tree that fills the cache", treeThatFillsTheCache},
};

// Sets HOME and TARN_ROOT for the search in this process; puts them back.
class SearchEnvironment {
 public:
  SearchEnvironment() : home_(saved("HOME")), root_(saved("TARN_ROOT")) {}
  ~SearchEnvironment() {
    restore("HOME", home_);
    restore("TARN_ROOT", root_);
  }
  void use(const TempTree& tree) const {
    ::setenv("HOME", tree.home().c_str(), 1);
    ::setenv("TARN_ROOT", tree.root().c_str(), 1);
  }

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> home_, root_;
};

// The image this process builds from the tree, as the file holds it.
std::string imageInThisProcess(const SearchEnvironment& environment, const TempTree& tree) {
  environment.use(tree);
  TPAutoreleasePool pool;
  TPMutableData image;
  testing::internal::CaptureStderr();
  processRequestData(nullptr, 0, {}, {}, image, false);
  testing::internal::GetCapturedStderr();
  return std::string(reinterpret_cast<const char*>(image.bytes()), image.length());
}

TEST(RunRestart, ASecondSearchBuildsWhatAFreshProcessBuilds) {
  SearchEnvironment environment;
  for (const TreeKind& second : trees) {
    TempTree b;
    second.fill(b);
    ASSERT_EQ(runOfferscanBinary(b, {}).status, 0) << second.name;
    const std::string fresh = readFile(b.cachePath());
    ASSERT_FALSE(fresh.empty()) << second.name;
    for (const TreeKind& first : trees) {
      SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
      TempTree a;
      first.fill(a);
      imageInThisProcess(environment, a);
      EXPECT_EQ(imageInThisProcess(environment, b), fresh);
    }
  }
}

}  // namespace
