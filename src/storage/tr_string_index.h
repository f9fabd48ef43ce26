// SPDX-License-Identifier: MIT
// The uniquing index of a string table: the offsets of the stored strings,
// found by their contents. It keeps offsets, not pointers, so an arena that
// moves leaves it valid, and a slot takes eight bytes, of which a probe for
// a new string reads four: the part a run reads stays small enough for the
// processor's caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct TRStringIndex;

/// The hash the index files a string under; taken once by a caller that
/// looks a string up and then adds it.
std::size_t TRStringIndexHash(std::string_view string);

TRStringIndex* TRCreateStringIndex();
void TRFreeStringIndex(TRStringIndex* index);
/// The offset of the stored string equal to string (zero-terminated; hash
/// is its TRStringIndexHash), or none. base is the strings' arena.
std::optional<uint32_t> TRStringIndexFind(const TRStringIndex* index, const char* base, const char* string,
                                          std::size_t hash);
/// Files the zero-terminated string at base + offset, which the index does
/// not yet hold.
void TRStringIndexAdd(TRStringIndex* index, uint32_t offset, std::size_t hash);
/// Takes out the string at base + offset when the index files that copy.
void TRStringIndexRemove(TRStringIndex* index, const char* base, uint32_t offset);
