// String interning: one pointer for all equal strings, valid until the
// process ends.
#pragma once

const char* TRUniqueString(const char* string);
