// SPDX-License-Identifier: MIT
// Whether this build runs under AddressSanitizer, whose own memory makes a
// tight "ulimit -v" meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underSanitizer = true;
#else
inline constexpr bool underSanitizer = false;
#endif
#else
inline constexpr bool underSanitizer = false;
#endif
