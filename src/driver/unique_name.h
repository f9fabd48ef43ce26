// SPDX-License-Identifier: MIT
// Names beside a file that no other run picks: for the files a run makes
// in the services directory that other runs must never open by name.
#pragma once

#include <string>

/// path followed by "." and a part made of this process's id and random
/// bits, so that runs on other machines sharing the directory differ too.
std::string uniqueNameBeside(const std::string& path);
