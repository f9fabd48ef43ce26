/*
 * Decides whether a path can be started: it must be executable, a regular file of two bytes or
 * more, and either start with "#!" or have a text section.
 */
#include "plist/file_tests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tr_memory_stream.h"
#include "platform/tr_object_sections.h"

bool isRunnable(const char* path) {
  if (!path || ::access(path, X_OK) != 0) return false;
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat status;
  unsigned char magic[2];
  // Both magic bytes are filled only when this holds.
  bool readable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 1 &&
                  ::read(fd, magic, sizeof magic) == static_cast<ssize_t>(sizeof magic);
  ::close(fd);
  if (!readable) return false;
  if (magic[0] == '#' && magic[1] == '!') return true;
  TRMemoryStream* text = TRGetStreamOnSection(path, "__TEXT", "__text");
  if (!text) return false;
  // The stream only proves that the section exists, so it is closed unused.
  TRCloseMemory(text, 0);
  return true;
}
