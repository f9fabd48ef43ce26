#include "plist/file_tests.h"

#include "platform/tp_file_manager.h"

bool isADirectory(const TPString& path) {
  std::optional<TPFileAttributes> attributes = TPFileManager::defaultManager().fileAttributesAtPath(path, true);
  return attributes && attributes->fileType == TPFileType::directory;
}

TPString mungePathForEXE(const TPString& path) {
  TPFileManager& manager = TPFileManager::defaultManager();
  if (manager.fileExistsAtPath(path)) return path;
  TPString withExtension = path.stringByAppendingPathExtension("exe");
  return manager.fileExistsAtPath(withExtension) ? withExtension : path;
}
