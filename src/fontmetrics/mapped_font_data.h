// SPDX-License-Identifier: MIT
// Font file contents that stay readable when the file lives on a network
// volume: pages mapped from such a file can vanish under the reader when the
// server goes away, so their contents are kept in ordinary memory instead.
#pragma once

#include <sys/stat.h>
#include <optional>

#include "platform/tp_data.h"
#include "platform/tp_string.h"
#include "platform/tr_vm.h"

/// The call that examines a font file; tests replace it to present a file on
/// a network volume.
using FontFileStatFunction = int (*)(const char* path, struct stat* info);
extern FontFileStatFunction fontFileStat;

/// Puts the module's statics back to their start state.
void resetAfmUtils();

/// True when the examined file lives on a network-mounted volume (major
/// device number 255).
bool isOnNetworkVolume(const struct stat& info);

/// For contents the caller mapped from the file at path: when the file lives
/// on a network volume, copies the length bytes at *address into fresh memory,
/// releases the *regionSize bytes of the old region, and stores the new
/// address and length. Otherwise, or when the copy cannot be made, changes
/// nothing.
void fixNFSData(const char* path, vm_address_t* address, const vm_size_t* length, vm_size_t* regionSize);

/// The file's contents as mutable data: mapped from a local volume, read into
/// memory from a network volume. None when the file cannot be examined or read.
std::optional<TPMutableData> safelyMappedMutableDataForFile(const TPString& path);
