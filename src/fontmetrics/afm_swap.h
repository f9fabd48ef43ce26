// SPDX-License-Identifier: MIT
// A font-metrics record turned into one self-contained block in the opposite
// byte order: the global information block followed by the selected
// sections, with the section offsets rewritten to match.
#pragma once

#include <cstdint>

#include "storage/tr_stack.h"

/// Groups of sections to copy (afmInfoHandle::parts).
enum : uint8_t {
  afmPartCodeTables = 0x02,
  afmPartAllMetrics = 0x04,  // both metrics groups
  afmPartAuxiliary = 0x08,
  afmPartMetrics = 0x10,  // the first metrics group only
};

/// A font-metrics record in memory: its global information block, and the
/// three arenas that hold its sections at the offsets the block gives.
struct afmInfoHandle {
  const uint8_t* globalInfo;
  const TRStack* codeTablesStack;
  const TRStack* metricsStack;
  const TRStack* auxStack;
  uint8_t parts;
};

/// Builds the opposite-byte-order copy of the record: a zero-filled block,
/// owned by the caller (release it with free), holding the global block
/// and the selected groups in the order code tables, metrics, auxiliary.
/// Stores the block, the header size and, for each selected group only, its
/// start and size in bytes from the block's start; section offsets in the copy
/// count from their group's start. When the record's sections do not lie
/// within their arenas, or the block cannot be allocated, the block is null
/// and nothing else is stored.
void _TRGetSwappedAFMInfo(const afmInfoHandle* handle, uint8_t** block, uint32_t* headerSize, uint32_t* codeTablesStart,
                          uint32_t* codeTablesSize, uint32_t* metricsStart, uint32_t* metricsSize, uint32_t* auxStart,
                          uint32_t* auxSize);
