// SPDX-License-Identifier: MIT
// Finding a provider's request text: a bundle's "services" file, a section
// of an executable, or a whole plain file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "entries/provider_file.h"
#include "platform/tr_memory_stream.h"

/// The longest provider path read through its request text, and the longest
/// path of a bundle's "services" file or executable, in bytes: a longer one
/// is skipped, never cut.
inline constexpr std::size_t requestPathMaxLength = 1023;

struct RequestStreamCloser {
  void operator()(TRMemoryStream* stream) const { TRCloseMemory(stream, 0); }
};
using RequestStream = std::unique_ptr<TRMemoryStream, RequestStreamCloser>;

/// A provider's request text and what its reading needs besides.
struct RequestText {
  /// None when the provider has no request text.
  RequestStream stream;
  /// Where relative executables and translations are looked up: the bundle
  /// the text came from, else the directory that holds the provider.
  std::string providerDir;
  bool fromBundle = false;
  bool providerRunnable = true;
  /// How the text was found (a route name of the search report).
  const char* route = nullptr;
};

/// The request text of the provider: a bundle's "services" file, the request
/// section of an object file, or the whole regular file; an executable inside
/// an ".app" bundle that carries no section is described by its bundle.
RequestText openStreamOnServices(const ProviderFile& provider);
