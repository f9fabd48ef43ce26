// SPDX-License-Identifier: MIT
// Tables keyed by strings that are looked up by any view of the characters,
// so that a lookup makes no string of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

template <typename Char>
struct TPViewHash {
  using is_transparent = void;
  std::size_t operator()(std::basic_string_view<Char> text) const {
    return std::hash<std::basic_string_view<Char>>()(text);
  }
};

/// A map from strings of Char to Value, found by views.
template <typename Char, typename Value>
using TPViewKeyedMap = std::unordered_map<std::basic_string<Char>, Value, TPViewHash<Char>, std::equal_to<>>;
