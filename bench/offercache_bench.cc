// SPDX-License-Identifier: MIT
// liboffercache's costs on the largest cache the format allows: opening
// (map + one structural check) and answering queries, beside a scan of
// every entry answering the same queries, in one run. Also counts the
// allocations the queries make.
//
// Usage: offercache_bench [ENTRIES [GROUPS [QUERIES]]]  (32767 1024 10000)
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "cache/offercache.h"
#include "synthetic_cache.h"

namespace {

// Counts every call of the global operator new below, in the whole process. main reads it before
// and after the query loop, and the difference is the query allocations it prints.
std::atomic<long> allocations{0};

}  // namespace

// A zero-size request asks malloc for 1 byte, so that a non-null pointer can come back. Failure
// throws std::bad_alloc, as a replaced operator new must.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms free with std::free, to pair with the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values by copy and sorts them. With the 21 opening times, index 10 is the middle one.
// An empty vector is not allowed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Query {
  std::string send, back;
};

// The answer a reader without the groups would give: every entry judged.
std::size_t scan(const offercache* cache, const Query& q, std::size_t* found, std::size_t capacity) {
  // Judges every entry of the cache, and only message entries can match. An empty send or return
  // list accepts any type. Indices are stored while they fit in capacity, and every match is
  // counted even when it does not fit.
  std::size_t total = 0, count = offercache_entry_count(cache);
  for (std::size_t n = 0; n < count; ++n) {
    offercache_entry e;
    offercache_get_entry(cache, n, &e);
    if (e.kind != OFFERCACHE_MESSAGE) continue;
    bool sendOk = e.send_type_count == 0, backOk = e.return_type_count == 0;
    for (std::size_t i = 0; !sendOk && i < e.send_type_count; ++i) sendOk = q.send == offercache_send_type(cache, n, i);
    for (std::size_t i = 0; !backOk && i < e.return_type_count; ++i) {
      backOk = q.back == offercache_return_type(cache, n, i);
    }
    if (sendOk && backOk) {
      if (total < capacity) found[total] = n;
      ++total;
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments go through atoi with no checks. groups must be at least 2, because the query
  // loop takes a value modulo groups - 1.
  uint32_t entries = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 32767;
  uint32_t groups = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 1024;
  int queries = argc > 3 ? std::atoi(argv[3]) : 10000;
  std::vector<uint8_t> image = syntheticCache(entries, groups);
  // The process id in the name keeps runs that happen at the same time from writing the same file.
  std::string path = "/tmp/offercache_bench." + std::to_string(::getpid());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

  std::vector<double> opens;
  char message[512];
  // Each of the 21 rounds opens and closes the file afresh, so each timing covers the map and the
  // check.
  for (int i = 0; i < 21; ++i) {
    Clock::time_point start = Clock::now();
    offercache* cache = offercache_open(path.c_str(), message, sizeof message);
    opens.push_back(millisecondsSince(start));
    if (cache == nullptr) {
      fprintf(stderr, "offercache_bench: %s\n", message);
      return 1;
    }
    offercache_close(cache);
  }
  offercache* cache = offercache_open(path.c_str(), message, sizeof message);

  std::mt19937 random(1);
  std::vector<Query> asked;
  for (int i = 0; i < queries; ++i) {
    // Both numbers are drawn from 1 to groups - 1, and they are drawn separately. With the default
    // 1024 groups, a query could be "send17" with "return903".
    uint32_t g = 1 + random() % (groups - 1);
    asked.push_back({"send" + std::to_string(g), "return" + std::to_string(1 + random() % (groups - 1))});
  }
  std::vector<std::size_t> found(entries), scanned(entries);
  // All the query strings are built before this point. So the counted allocations are only those
  // made inside offercache_services.
  long before = allocations.load();
  std::size_t walkedTotal = 0;
  Clock::time_point start = Clock::now();
  for (const Query& q : asked) {
    const char* send[] = {q.send.c_str()};
    const char* back[] = {q.back.c_str()};
    walkedTotal += offercache_services(cache, send, 1, back, 1, found.data(), found.size());
  }
  double walkMs = millisecondsSince(start);
  long queryAllocations = allocations.load() - before;

  // The scan is slow: it answers the first tenth of the queries.
  std::size_t scanned_queries = std::max<std::size_t>(1, asked.size() / 10), scannedTotal = 0, walkedPart = 0;
  start = Clock::now();
  for (std::size_t i = 0; i < scanned_queries; ++i)
    scannedTotal += scan(cache, asked[i], scanned.data(), scanned.size());
  double scanMs = millisecondsSince(start);
  // Asks the same queries again with no buffer and capacity 0, so that only counts come back.
  // Their sum is compared with the scan's total at exit.
  for (std::size_t i = 0; i < scanned_queries; ++i) {
    const char* send[] = {asked[i].send.c_str()};
    const char* back[] = {asked[i].back.c_str()};
    walkedPart += offercache_services(cache, send, 1, back, 1, nullptr, 0);
  }

  printf("cache: %u entries in %u type groups, %zu bytes\n", entries, groups, image.size());
  printf("open and check: median %.3f ms of 21 (min %.3f, max %.3f)\n", median(opens),
         *std::min_element(opens.begin(), opens.end()), *std::max_element(opens.begin(), opens.end()));
  printf("%d service queries by the group walk: %.1f ms (%.2f us each), %zu services found, %ld allocations\n", queries,
         walkMs, 1000 * walkMs / queries, walkedTotal, queryAllocations);
  printf("the first %zu of them by a scan of every entry: %.1f ms (%.2f us each), %zu services found\n",
         scanned_queries, scanMs, 1000 * scanMs / scanned_queries, scannedTotal);
  printf("scan / group walk, per query: %.1f\n", (scanMs / scanned_queries) / (walkMs / queries));
  offercache_close(cache);
  ::unlink(path.c_str());
  // A nonzero exit status means the group walk and the scan disagreed on the queries both
  // answered.
  return walkedPart == scannedTotal ? 0 : 1;
}
