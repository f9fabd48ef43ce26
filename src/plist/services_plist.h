// SPDX-License-Identifier: MIT
// Finding a provider's services property list: the "TPServices" value of a
// bundle's information property list or of a plain property-list file.
#pragma once

#include <optional>

#include "entries/provider_file.h"
#include "platform/tp_bundle.h"
#include "platform/tp_object.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_string.h"

/// A provider's "TPServices" value (none when it has none) and whether the
/// provider counts as runnable: false for a bundle with services whose
/// executable exists and cannot run.
struct ServicesList {
  TPObjectRef services;
  bool runnable = true;
};

/// The provider's services: a directory's as a bundle; a path with ".app/"
/// in it, its bundle's; else, in a search directory, those of the open file
/// read as a property list.
ServicesList servicesPLForProvider(const ProviderFile& provider);

/// The bundle's services; judges the executable named by "TPExecutable"
/// (joined to the bundle path) or else defaultExecutable.
ServicesList servicesPLForBundlePath(const std::optional<TPBundle>& bundle, const TPString& defaultExecutable);

/// The file's contents as a property-list dictionary, or none. Only a file
/// with "{" among its first 1024 bytes is parsed; a parse error is silent.
/// Raises TPFileTooLarge for a file above TPFileSizeLimit. path names the
/// file in messages.
TPObjectRef dictPLForFile(const TPRegularFile& file, const TPString& path);
