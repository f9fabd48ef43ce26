// SPDX-License-Identifier: MIT
// offerscan, stopped (SIGSTOP) before each call of the system-call table, so
// that a test can continue two or three runs one call at a time, step
// against step. Before it stops, the run appends the call it is about to
// make to TRACE_FILE, one line a call. A test tool: never installed.
//
// usage: offerscan_stepped TRACE_FILE [offerscan arguments ...]
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/tp_system_calls.h"

namespace {

int traceFd = -1;
TPSystemCalls real;

// The last component of a path, which is what tells the files apart.
const char* name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void stopBefore(const std::string& call) {
  std::string line = call + "\n";
  if (::write(traceFd, line.data(), line.size()) < 0) std::_Exit(120);
  ::raise(SIGSTOP);
}

std::string descriptor(int fd) { return std::to_string(fd); }

int steppedOpen(const char* path, int flags, mode_t mode) {
  stopBefore(std::string("open ") + name(path) + ((flags & O_CREAT) ? " create" : ""));
  return real.open(path, flags, mode);
}
ssize_t steppedWrite(int fd, const void* bytes, std::size_t length) {
  stopBefore("write " + descriptor(fd));
  return real.write(fd, bytes, length);
}
int steppedFsync(int fd) {
  stopBefore("fsync " + descriptor(fd));
  return real.fsync(fd);
}
int steppedClose(int fd) {
  stopBefore("close " + descriptor(fd));
  return real.close(fd);
}
int steppedRename(const char* from, const char* to) {
  stopBefore(std::string("rename ") + name(from) + " " + name(to));
  return real.rename(from, to);
}
int steppedLink(const char* from, const char* to) {
  stopBefore(std::string("link ") + name(from) + " " + name(to));
  return real.link(from, to);
}
int steppedUnlink(const char* path) {
  stopBefore(std::string("unlink ") + name(path));
  return real.unlink(path);
}
int steppedRmdir(const char* path) {
  stopBefore(std::string("rmdir ") + name(path));
  return real.rmdir(path);
}
// Stopped after it too: what a run does to a directory it has just made
// (its mode) must hold when another user swaps the directory meanwhile.
int steppedMkdir(const char* path, mode_t mode) {
  stopBefore(std::string("mkdir ") + name(path));
  int made = real.mkdir(path, mode);
  int error = errno;
  stopBefore(std::string("after mkdir ") + name(path));
  errno = error;
  return made;
}
int steppedLstat(const char* path, struct stat* info) {
  stopBefore(std::string("lstat ") + name(path));
  return real.lstat(path, info);
}
int steppedFstat(int fd, struct stat* info) {
  stopBefore("fstat " + descriptor(fd));
  return real.fstat(fd, info);
}

// The name of the file an flock is on ("services" for the directory,
// ".lock" for a lock), and whether it is taken shared or exclusive.
int steppedFlock(int fd, int operation) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = ::readlink(link, target, sizeof target - 1);
  target[length < 0 ? 0 : length] = '\0';
  stopBefore(std::string("flock ") + name(target) + ((operation & LOCK_SH) ? " shared" : " exclusive"));
  return real.flock(fd, operation);
}

// Another run's step, not time, is what a waiting run waits for here.
int steppedNanosleep(const struct timespec* /*duration*/, struct timespec* /*remaining*/) {
  stopBefore("nanosleep");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: offerscan_stepped TRACE_FILE [offerscan arguments ...]\n");
    return 2;
  }
  traceFd = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (traceFd < 0) return 2;
  real = TPSystemCallTable();
  // Listing directories and reading providers touch nothing other runs
  // share: they go on without a stop.
  TPSystemCallTable() = {steppedOpen,  steppedWrite,     steppedFsync, steppedClose,    steppedRename,
                         steppedLink,  steppedUnlink,    steppedRmdir, steppedMkdir,    steppedLstat,
                         steppedFstat, steppedNanosleep, steppedFlock, real.getdents64, real.pread};
  std::vector<TPString> arguments = {TPString::stringWithCString(argv[0])};
  for (int i = 2; i < argc; ++i) arguments.push_back(TPString::stringWithCString(argv[i]));
  int status = runOfferscan(arguments);
  std::fflush(stdout);
  std::exit(status);
}
