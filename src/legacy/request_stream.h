// SPDX-License-Identifier: MIT
// Finding a provider's request text: a bundle's "services" file, a section
// of an executable, or a whole plain file.
#pragma once

#include <cstddef>

#include "platform/tp_regular_file.h"
#include "platform/tr_memory_stream.h"

/// The size of the buffers that hold provider paths, NUL included; a path
/// that does not fit is skipped, never cut.
inline constexpr std::size_t requestPathBufferSize = 1024;

/// A stream over the request text of the provider at path, or none. path is
/// a writable buffer of requestPathBufferSize bytes: for an executable inside
/// an ".app" bundle that carries no request section it is shortened to name
/// the bundle. isBundle (optional) says whether the text came from a bundle's
/// "services" file; providerRunnable whether the provider counts as runnable.
/// opened (optional) is the regular file at path, opened already for an
/// earlier reading of the provider: it is read rather than opened again.
TRMemoryStream* openStreamOnServices(char* path, bool* isBundle, bool* providerRunnable,
                                     const char** route = nullptr, const TPRegularFile* opened = nullptr);
