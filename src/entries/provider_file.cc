// SPDX-License-Identifier: MIT
#include "entries/provider_file.h"

ProviderFile openProvider(const TPString& path, std::optional<TPFileType> listedType) {
  ProviderFile provider{path, ProviderKind::other, std::nullopt};
  if (listedType == TPFileType::directory) {
    provider.kind = ProviderKind::directory;
    return provider;
  }
  if (listedType == TPFileType::regular) {
    // The open examines the file anyway; only a file that changed or
    // vanished since it was listed is looked at again below.
    provider.file = TPRegularFile::openAtPath(path);
    if (provider.file) {
      provider.kind = ProviderKind::regularFile;
      return provider;
    }
  }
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
