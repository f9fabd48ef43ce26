// SPDX-License-Identifier: MIT
#include "entries/provider_file.h"

#include "platform/tp_file_manager.h"

ProviderFile openProvider(const TPString& path) {
  ProviderFile provider{path, ProviderKind::other, std::nullopt};
  std::optional<TPFileAttributes> attributes = TPFileManager::defaultManager().fileAttributesAtPath(path, true);
  if (!attributes) return provider;
  if (attributes->fileType == TPFileType::directory) {
    provider.kind = ProviderKind::directory;
  } else if (attributes->fileType == TPFileType::regular) {
    provider.kind = ProviderKind::regularFile;
    provider.file = TPRegularFile::openAtPath(path);
  }
  return provider;
}
