#include "entries/file_tests.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "platform/tp_file_manager.h"
#include "platform/tp_regular_file.h"
#include "platform/tr_memory_stream.h"
#include "platform/tr_object_sections.h"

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

namespace {

// Many services name the same executable: judge each path once per run.
std::unordered_map<std::string, bool> runnableByPath;

bool judgeRunnable(const char* path) {
  if (::access(path, X_OK) != 0) return false;
  // Non-blocking (an executable named pipe must not hang the run), and one
  // open for both the script mark and the object file's text section.
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  if (!file || file->size() < 2) return false;
  std::optional<std::vector<uint8_t>> magic = file->readAt(0, 2);
  if (!magic || magic->size() != 2) return false;
  if ((*magic)[0] == '#' && (*magic)[1] == '!') return true;
  std::optional<TPData> object = TRReadObjectFile(*file);
  TRMemoryStream* text = object ? TRGetStreamOnSectionOfData(*object, "__TEXT", "__text") : nullptr;
  if (!text) return false;
  TRCloseMemory(text, 0);
  return true;
}

}  // namespace

bool isRunnable(const char* path) {
  if (!path) return false;
  auto [slot, inserted] = runnableByPath.try_emplace(path, false);
  if (inserted) slot->second = judgeRunnable(path);
  return slot->second;
}

void resetFileTests() { runnableByPath.clear(); }
