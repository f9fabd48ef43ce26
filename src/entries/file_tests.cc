// SPDX-License-Identifier: MIT
#include "entries/file_tests.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tp_file_manager.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_view_hash.h"
#include "platform/tr_object_sections.h"

bool isADirectory(const TPString& path) {
  std::optional<TPFileAttributes> attributes = TPFileManager::defaultManager().fileAttributesAtPath(path, true);
  return attributes && attributes->fileType == TPFileType::directory;
}

TPString mungePathForEXE(const TPString& path, bool* exists) {
  TPFileManager& manager = TPFileManager::defaultManager();
  bool found = manager.fileExistsAtPath(path);
  if (exists != nullptr) *exists = found;
  if (found) return path;
  TPString withExtension = path.stringByAppendingPathExtension("exe");
  found = manager.fileExistsAtPath(withExtension);
  if (exists != nullptr) *exists = found;
  return found ? withExtension : path;
}

namespace {

// Many services name the same executable: judge each path once per run.
// Found by a view of the path, so that a known one costs no copy.
TPViewKeyedMap<char, bool> runnableByPath;

bool isExecutable(const char* path) { return TPFileManager::defaultManager().isExecutableFileAtPath(path); }

// Whether the open file is a script or an object file with a text section.
bool isScriptOrProgram(const TPRegularFile& file) {
  if (file.size() < 2) return false;
  std::optional<std::string_view> magic = file.viewAt(0, 2);
  if (!magic || magic->size() != 2) return false;
  if ((*magic)[0] == '#' && (*magic)[1] == '!') return true;
  // The text section's place is enough: its bytes are never read.
  return TRFindSectionOfFile(file, "__TEXT", "__text").has_value();
}

bool judgeRunnable(const char* path) {
  if (!isExecutable(path)) return false;
  // Non-blocking (an executable named pipe must not hang the run), and one
  // open for both the script mark and the object file's text section.
  std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
  return file && isScriptOrProgram(*file);
}

}  // namespace

bool isRunnable(const char* path) {
  if (!path) return false;
  const std::string_view key(path);
  if (auto known = runnableByPath.find(key); known != runnableByPath.end()) return known->second;
  // Judged before it is remembered: a judgement that raises (no descriptor
  // left, a read that fails) leaves no answer behind.
  bool runnable = judgeRunnable(path);
  runnableByPath.emplace(key, runnable);
  return runnable;
}

void judgeRunnableFile(const TPRegularFile& file) {
  std::string path = file.path().fileSystemRepresentation();
  if (runnableByPath.contains(path)) return;
  // Judged before it is remembered: a read that fails raises and leaves no
  // answer behind.
  bool runnable = isExecutable(path.c_str()) && isScriptOrProgram(file);
  runnableByPath.emplace(std::move(path), runnable);
}

void resetFileTests() { runnableByPath.clear(); }
