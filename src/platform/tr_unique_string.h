// SPDX-License-Identifier: MIT
// String interning: one pointer for all equal strings, valid until the
// process ends.
#pragma once

const char* TRUniqueString(const char* string);
/// The interned pointer for string when it has been interned; else null.
const char* TRExistingUniqueString(const char* string);
