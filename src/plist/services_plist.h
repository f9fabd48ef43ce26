// SPDX-License-Identifier: MIT
// Finding a provider's services property list: the "TPServices" value of a
// bundle's information property list or of a plain property-list file.
#pragma once

#include <optional>

#include "platform/tp_bundle.h"
#include "platform/tp_object.h"
#include "platform/tp_regular_file.h"
#include "platform/tp_string.h"

/// The provider's "TPServices" value, or none. runnable is set to true,
/// then to false when the provider is a bundle with services whose
/// executable exists and cannot run. isDirectory (optional) is set to
/// whether path, following links, named a directory: a bundle. plainFile
/// (optional) receives path's open file when it was read as a plain file,
/// so that a reading of its request text need not open it again.
TPObjectRef servicesPLForFile(const TPString& path, bool& runnable, bool* isDirectory = nullptr,
                              std::optional<TPRegularFile>* plainFile = nullptr);

/// The bundle's "TPServices" value, or none; judges the executable named by
/// "TPExecutable" (joined to the bundle path) or else defaultExecutable.
TPObjectRef servicesPLForBundlePath(const std::optional<TPBundle>& bundle, const TPString& defaultExecutable,
                                    bool& runnable);

/// The file's contents as a property-list dictionary, or none. Only a file
/// with "{" among its first 1024 bytes is parsed; a parse error is silent.
/// Raises TPFileTooLargeException for a file above TPFileSizeLimit. opened
/// (optional) receives the file once it is open, whatever it holds.
TPObjectRef dictPLForFile(const TPString& path, std::optional<TPRegularFile>* opened = nullptr);
