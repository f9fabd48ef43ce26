// SPDX-License-Identifier: MIT
// What the fuzz targets do with one input. The corpus replay test runs the
// same functions, so the seeds are exercised by every build, not only by the
// clang fuzzing build.
#pragma once

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/tp_exception.h"
#include "platform/tp_property_list.h"
#include "platform/tp_text_file.h"
#include "platform/tr_byte_cursor.h"
#include "platform/tr_memory_stream.h"
#include "platform/tr_object_file.h"

enum class FuzzOutcome { undecodable, parsed, parseError };

/// Reads every value of a parsed list the ways the program does (members,
/// pairs, each key looked up again), so that the sanitizer sees any read
/// outside the arena. A key that does not find its own value is a fault.
inline void walkPropertyList(const TPObject& value) {
  if (value.isString()) {
    (void)value.text();
  } else if (value.isData()) {
    (void)value.dataBytes();
  } else if (value.isArray()) {
    for (TPObject member : value.objectEnumerator()) walkPropertyList(member);
  } else {
    std::size_t pairs = 0;
    for (TPPair pair : value.pairs()) {
      TPObjectRef found = value.objectForKey(pair.key.text());
      if (!found || found->isString() != pair.value.isString()) std::abort();
      walkPropertyList(pair.value);
      ++pairs;
    }
    if (pairs != value.count()) std::abort();
  }
}

/// Decodes bytes as a text file would be and parses them. Anything but a
/// value or a TPParseErrorException naming its line is a fault: it aborts,
/// or the exception escapes.
inline FuzzOutcome fuzzPropertyListText(std::string_view bytes, bool stringsFile) {
  std::optional<TPText> text = TPTextFromFileContents(bytes);
  if (!text) return FuzzOutcome::undecodable;
  try {
    TPObject value = stringsFile ? TPPropertyListFromStringsFileFormat(std::move(*text))
                                 : TPPropertyListFromString(std::move(*text));
    if (stringsFile && !value.isDictionary()) std::abort();
    walkPropertyList(value);
    return FuzzOutcome::parsed;
  } catch (const TPException& e) {
    if (e.name() != TPString(TPParseErrorException) || !e.reason().hasPrefix("line ")) std::abort();
    return FuzzOutcome::parseError;
  }
}

/// Looks for the sections the program asks for (through the same piecewise
/// reads a file gets). A range outside the input or an empty one is a fault; every byte of a range found is read, so
/// that the sanitizer sees any overrun. Returns how many sections were found.
inline int fuzzObjectFile(std::string_view bytes) {
  static constexpr std::string_view names[][2] = {
      {"__TEXT", "__text"}, {"__ICON", "__services"}, {"__ICON", "__request"}, {"__DATA", "__bss"}};
  int found = 0;
  for (const auto& name : names) {
    std::optional<TRFileRange> range = TRFindObjectFileSection(bytes, name[0], name[1]);
    if (!range) continue;
    if (range->length == 0 || !TRRangeFits(bytes.size(), range->offset, range->length)) std::abort();
    TPData copy(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    TRMemoryStream* stream = TRMemoryStreamOverData(copy, range->offset, range->length);
    if (stream == nullptr) std::abort();
    const char* data = nullptr;
    int length = 0;
    TRGetMemoryBuffer(stream, &data, &length, nullptr);
    unsigned sum = 0;
    for (int i = 0; i < length; ++i) sum += static_cast<unsigned char>(data[i]);
    volatile unsigned sink = sum;  // keeps the reads
    (void)sink;
    TRCloseMemory(stream, 0);
    ++found;
  }
  return found;
}
