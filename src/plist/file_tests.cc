#include "plist/file_tests.h"

#include <fcntl.h>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tp_file_manager.h"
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
  // Non-blocking: an executable named pipe must not hang the run.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  unsigned char magic[2];
  bool readable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 1 &&
                  ::read(fd, magic, sizeof magic) == static_cast<ssize_t>(sizeof magic);
  ::close(fd);
  if (!readable) return false;
  if (magic[0] == '#' && magic[1] == '!') return true;
  TRMemoryStream* text = TRGetStreamOnSection(path, "__TEXT", "__text");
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
