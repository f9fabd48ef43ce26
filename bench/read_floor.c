/* SPDX-License-Identifier: MIT */
/* The least a run over a tree can cost: every directory listed once, every
 * regular file opened, measured, read whole once and closed (openat, fstat,
 * read, close), nothing else. bench/run_bench.py sets offerscan beside it.
 *
 *   usage: read_floor DIR...
 *
 * Built with -DINTERN_FLOOR it is the intern floor: the same walk, and each
 * file's text split into tokens (quoted strings, and runs of characters
 * other than white space and quotes), every token interned in one
 * open-addressing table. That is the least any builder of a uniqued string
 * table from these files does; a run that costs little more than it has
 * little left to gain inside its own code.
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

#ifdef INTERN_FLOOR
/* The interned tokens: their bytes in one arena, each slot of the table an
 * offset into it (0: empty) and the token's hash; linear probing, at most
 * three quarters full. */
struct slot {
  uint32_t hash;
  uint32_t offset;
};
static struct slot* slots;
static size_t slotCount, used;
static char* arena;
static size_t arenaLength = 1, arenaCapacity;
static unsigned long long tokens;

static void* grown(void* old, size_t size) {
  void* block = realloc(old, size);
  if (block == NULL) {
    perror("intern_floor");
    exit(1);
  }
  return block;
}

static uint32_t hashOf(const char* text, size_t length) {
  uint32_t hash = 2166136261u; /* FNV-1a */
  for (size_t i = 0; i < length; i++) hash = (hash ^ (unsigned char)text[i]) * 16777619u;
  return hash;
}

static void place(uint32_t hash, uint32_t offset) {
  size_t at = hash & (slotCount - 1);
  while (slots[at].offset != 0) at = (at + 1) & (slotCount - 1);
  slots[at].hash = hash;
  slots[at].offset = offset;
}

static void growTable(void) {
  struct slot* old = slots;
  size_t oldCount = slotCount;
  slotCount = slotCount ? slotCount * 2 : 1024;
  slots = calloc(slotCount, sizeof *slots);
  if (slots == NULL) {
    perror("intern_floor");
    exit(1);
  }
  for (size_t i = 0; i < oldCount; i++)
    if (old[i].offset != 0) place(old[i].hash, old[i].offset);
  free(old);
}

/* Each token is stored once, as a 4-byte length and its bytes. */
static void intern(const char* text, size_t length) {
  tokens++;
  uint32_t hash = hashOf(text, length);
  if (4 * (used + 1) > 3 * slotCount) growTable();
  size_t at = hash & (slotCount - 1);
  for (; slots[at].offset != 0; at = (at + 1) & (slotCount - 1)) {
    if (slots[at].hash != hash) continue;
    uint32_t stored;
    memcpy(&stored, arena + slots[at].offset, sizeof stored);
    if (stored == length && memcmp(arena + slots[at].offset + 4, text, length) == 0) return;
  }
  if (arenaLength + 4 + length > arenaCapacity) {
    while (arenaLength + 4 + length > arenaCapacity) arenaCapacity = arenaCapacity ? arenaCapacity * 2 : 65536;
    arena = grown(arena, arenaCapacity);
  }
  uint32_t stored = (uint32_t)length;
  memcpy(arena + arenaLength, &stored, sizeof stored);
  memcpy(arena + arenaLength + 4, text, length);
  slots[at].hash = hash;
  slots[at].offset = (uint32_t)arenaLength;
  arenaLength += 4 + length;
  used++;
}

static int isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

static void internTokens(const char* text, size_t length) {
  size_t at = 0;
  while (at < length) {
    if (isSpace(text[at])) {
      at++;
    } else if (text[at] == '"') {
      size_t start = ++at;
      while (at < length && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
      if (at > length) at = length;
      intern(text + start, at - start);
      at++;
    } else {
      size_t start = at;
      while (at < length && !isSpace(text[at]) && text[at] != '"') at++;
      intern(text + start, at - start);
    }
  }
}
#endif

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
#ifdef INTERN_FLOOR
    internTokens(buffer, got);
#endif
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
#ifdef INTERN_FLOOR
  if (verbose) fprintf(stderr, "%llu tokens, %zu distinct\n", tokens, used);
#endif
  return 0;
}
