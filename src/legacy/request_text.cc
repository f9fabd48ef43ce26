// SPDX-License-Identifier: MIT
#include "legacy/request_text.h"

#include "legacy/request_parser.h"

namespace {

// Where a run of getAttribute calls must stop: no text, the text's NUL or
// end, or the opening line of an entry.
bool atStop(const char* p, const char* end, int startSeen) {
  return p == nullptr || p >= end || *p == '\0' || startSeen != 0;
}

}  // namespace

void processRequestText(const char* data, std::size_t length, const char* providerDir, bool providerRunnable,
                        RequestEntrySink sink) {
  if (data == nullptr || length == 0 || data[0] == '\0') return;
  const char* end = data + length;
  const char* p = data;
  while (p < end) {
    TRRMEntry entry;
    prepareNewEntry(&entry);
    int startSeen = 0;
    // Lines up to and including the first opening line; lines before it
    // belong to this entry too.
    do {
      p = getAttribute(p, end, &entry, &startSeen, 1, providerDir);
    } while (!atStop(p, end, startSeen));
    // The body, up to the line that opens the following entry, which
    // getAttribute leaves unread.
    if (startSeen) {
      do {
        p = getAttribute(p, end, &entry, &startSeen, 0, providerDir);
      } while (!atStop(p, end, startSeen));
    }
    // Every entry goes on, with or without an opening line: addNewEntry
    // judges it.
    sink(&entry, providerRunnable);
    if (p == nullptr || p >= end || *p == '\0') break;
  }
}
