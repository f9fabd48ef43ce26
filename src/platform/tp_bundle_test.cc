// SPDX-License-Identifier: MIT
#include "platform/tp_bundle.h"

#include <gtest/gtest.h>

#include "platform/tp_character_set.h"
#include "run_helper.h"

namespace {

TPString path(const std::string& p) { return TPString::stringWithCString(p); }

TEST(TPBundle, InfoDictionaryComesFromTheFirstPlaceThatParses) {
  TempTree tree;
  struct Case {
    const char* resourcesPlist;  // nullptr: no such file
    const char* topPlist;
    const char* expectedKind;  // the value of key "Kind", "" for an empty dictionary
  };
  // Resources/Info.plist is tried first; a malformed, non-dictionary or undecodable one falls
  // through to Info.plist, and when both fail the result is an empty dictionary.
  const Case cases[] = {
      {"{ Kind = resources; }", "{ Kind = top; }", "resources"},
      {nullptr, "{ Kind = top; }", "top"},
      {"{ Kind = ", "{ Kind = top; }", "top"},            // malformed: the next place is tried
      {"( Kind, resources )", "{ Kind = top; }", "top"},  // not a dictionary
      {"\xFE\xFF\x00", "{ Kind = top; }", "top"},         // does not decode
      {"{ Kind = ", "not { a plist", ""},
      {nullptr, nullptr, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new directory per case, so no file of an earlier case is found.
    std::string bundle = tree.mkdir("Bundle" + std::to_string(n++) + ".app");
    // tree.write takes a path below the tree's root, so the root and its slash are cut from
    // mkdir's full path.
    if (c.resourcesPlist) tree.write(bundle.substr(tree.path().size() + 1) + "/Resources/Info.plist", c.resourcesPlist);
    if (c.topPlist) tree.write(bundle.substr(tree.path().size() + 1) + "/Info.plist", c.topPlist);
    std::optional<TPBundle> b = TPBundle::bundleWithPath(path(bundle));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bundlePath(), path(bundle));
    TPObject info = b->infoDictionary();
    ASSERT_TRUE(info.isDictionary()) << bundle;
    TPObjectRef kind = info.objectForKey("Kind");
    // An empty expectedKind means the empty dictionary.
    if (*c.expectedKind) {
      ASSERT_TRUE(kind) << bundle;
      EXPECT_EQ(kind->stringValue(), TPString(c.expectedKind)) << bundle;
    } else {
      EXPECT_EQ(info.count(), 0u) << bundle;
    }
  }
}

TEST(TPBundle, OnlyDirectoriesAreBundles) {
  TempTree tree;
  std::string file = tree.write("Tool", "#!/bin/sh\n");
  EXPECT_FALSE(TPBundle::bundleWithPath(path(file)));
  EXPECT_FALSE(TPBundle::bundleWithPath(path(tree.path() + "/missing.app")));
  std::string real = tree.mkdir("Real.app");
  tree.write("Real.app/Info.plist", "{ Kind = linked; }");
  std::string link = tree.path() + "/Link.app";
  // A link to a directory is a bundle, since bundleWithPath asks for attributes with links
  // followed.
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  std::optional<TPBundle> b = TPBundle::bundleWithPath(path(link));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->infoDictionary().objectForKey("Kind")->stringValue(), TPString("linked"));
}

TEST(TPCharacterSet, MembersAreTheStringsCodeUnits) {
  // '-' is a member itself, not a range between space and z, so 'b' is not; é and α are in, É and
  // Α are not.
  TPCharacterSet set = TPCharacterSet::characterSetWithCharactersInString(TPString(u"\t -z\u00E9\u03B1a"));
  for (char16_t c : std::u16string(u"\t -z\u00E9\u03B1a")) EXPECT_TRUE(set.characterIsMember(c)) << int(c);
  // The length 6 keeps the trailing 0 unit in the string, checking that 0 is not a member.
  for (char16_t c : std::u16string(u"\nbZ\u00C9\u0391\0", 6)) EXPECT_FALSE(set.characterIsMember(c)) << int(c);
  EXPECT_FALSE(TPCharacterSet::characterSetWithCharactersInString(TPString()).characterIsMember(u'a'));
}

}  // namespace
