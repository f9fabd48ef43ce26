/* SPDX-License-Identifier: MIT */
/* The least a run over a tree can cost: every directory listed once, every
 * regular file opened, measured, read whole once and closed (openat, fstat,
 * read, close), nothing else. bench/run_bench.py sets offerscan beside it.
 *
 *   usage: read_floor DIR...
 *
 * Names are taken by the type the listing gives; only a file system that
 * gives none costs one fstatat for the name. Symbolic links are not
 * followed below the named directories. Prints the number of directories, files and bytes on stderr
 * with -v as the first argument.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static unsigned long directories, files;
static unsigned long long bytes;
static char* buffer;
static size_t capacity;

static void readFile(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    size_t size = (size_t)info.st_size;
    if (size > capacity) {
      free(buffer);
      capacity = size;
      buffer = malloc(capacity);
      if (buffer == NULL) {
        perror("read_floor");
        exit(1);
      }
    }
    /* Exactly the length fstat gave: no last read to find the end. */
    size_t got = 0;
    while (got < size) {
      ssize_t n = read(fd, buffer + got, size - got);
      if (n <= 0) break;
      got += (size_t)n;
    }
    files++;
    bytes += got;
  }
  close(fd);
}

static void readDirectory(int parent, const char* name, int follow) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return;
  directories++;
  char listing[32768];
  for (;;) {
    long n = syscall(SYS_getdents64, fd, listing, sizeof listing);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct linux_dirent64* entry = (struct linux_dirent64*)(listing + at);
      at += entry->d_reclen;
      const char* entryName = entry->d_name;
      if (strcmp(entryName, ".") == 0 || strcmp(entryName, "..") == 0) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info;
        if (fstatat(fd, entryName, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        readDirectory(fd, entryName, 0);
      } else if (type == DT_REG) {
        readFile(fd, entryName);
      }
    }
  }
  close(fd);
}

int main(int argc, char** argv) {
  int verbose = argc > 1 && strcmp(argv[1], "-v") == 0;
  if (argc < 2 + verbose) {
    fprintf(stderr, "usage: read_floor [-v] DIR...\n");
    return 2;
  }
  for (int i = 1 + verbose; i < argc; i++) readDirectory(AT_FDCWD, argv[i], 1);
  if (verbose) fprintf(stderr, "%lu directories, %lu files, %llu bytes\n", directories, files, bytes);
  return 0;
}
