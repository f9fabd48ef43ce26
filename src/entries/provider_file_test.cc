// SPDX-License-Identifier: MIT
#include "entries/provider_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <optional>
#include <string>

#include "run_helper.h"

namespace {

// What a listing said and what the name is by the time it is opened: a
// listing is only a hint, and a name that changed since is examined afresh.
TEST(OpenProvider, TheListedKindIsTrustedOnlyWhereItHolds) {
  TempTree tree;
  tree.write("Tool", "Message: m\n");
  tree.mkdir("Mail.app");
  EXPECT_EQ(::symlink("Tool", (tree.path() + "/Link").c_str()), 0);
  struct Case {
    const char* name;
    std::optional<TPFileType> listed;
    ProviderKind kind;
    bool open;
  };
  const Case cases[] = {
      {"Tool", TPFileType::regular, ProviderKind::regularFile, true},
      {"Tool", std::nullopt, ProviderKind::regularFile, true},
      {"Mail.app", TPFileType::directory, ProviderKind::directory, false},
      {"Mail.app", std::nullopt, ProviderKind::directory, false},
      {"Link", std::nullopt, ProviderKind::regularFile, true},
      // Replaced by a directory since the listing.
      {"Mail.app", TPFileType::regular, ProviderKind::directory, false},
      // Gone since the listing.
      {"Gone", TPFileType::regular, ProviderKind::other, false},
  };
  for (const Case& c : cases) {
    ProviderFile provider = openProvider(TPString::stringWithCString(tree.path() + "/" + c.name), c.listed);
    EXPECT_EQ(provider.kind, c.kind) << c.name;
    EXPECT_EQ(provider.file.has_value(), c.open) << c.name;
  }
}

}  // namespace
