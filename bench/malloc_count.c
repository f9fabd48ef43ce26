// SPDX-License-Identifier: MIT
// Counts a program's calls of malloc, for comparing builds: preload it and
// the count is written to standard error at exit.
//   cc -O2 -shared -fPIC -o malloc_count.so bench/malloc_count.c
//   LD_PRELOAD=./malloc_count.so build/offerscan
#include <stddef.h>
#include <stdio.h>

extern void* __libc_malloc(size_t size);

static unsigned long calls;

void* malloc(size_t size) {
  ++calls;
  return __libc_malloc(size);
}

__attribute__((destructor)) static void report(void) { fprintf(stderr, "malloc calls: %lu\n", calls); }
