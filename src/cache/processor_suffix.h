// SPDX-License-Identifier: MIT
// The suffix that tells one processor's cache and application list from
// another's, fixed when the program is built.
#pragma once

#if defined(__x86_64__)
inline constexpr const char* processorSuffix = ".x86_64";
#elif defined(__i386__)
inline constexpr const char* processorSuffix = ".i386";
#elif defined(__aarch64__)
inline constexpr const char* processorSuffix = ".arm64";
#elif defined(__sparc__)
inline constexpr const char* processorSuffix = ".sparc";
#elif defined(__m68k__)
inline constexpr const char* processorSuffix = "";
#else
// Any other processor: "." and its lower-case name as the build reports it.
inline constexpr const char* processorSuffix = OFFERSCAN_PROCESSOR_SUFFIX;
#endif
