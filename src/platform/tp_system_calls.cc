#include "platform/tp_system_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

constexpr TPSystemCalls realCalls = {openFile, ::write, ::fsync, ::close, ::rename, ::unlink, ::mkdir};
TPSystemCalls table = realCalls;

}  // namespace

TPSystemCalls& TPSystemCallTable() { return table; }

void TPResetSystemCalls() { table = realCalls; }
