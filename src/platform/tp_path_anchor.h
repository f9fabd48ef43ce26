// SPDX-License-Identifier: MIT
// Looking paths up from the directory a walk is in. While an anchor lives,
// a path below its directory is looked up from the directory's descriptor,
// so the kernel walks only the components below it rather than the whole
// path each time: a provider's files are opened and examined several times
// under a search directory that lies many components deep. What a lookup
// answers is the same; only a directory replaced by another while it is
// anchored would be seen as it was.
#pragma once

#include <cstdint>
#include <string>

class TPPathAnchor {
 public:
  /// Anchors at directory (its file system representation) until this
  /// object goes. A directory that cannot be opened anchors nothing: its
  /// paths are looked up whole, as without an anchor.
  explicit TPPathAnchor(std::string directory);
  ~TPPathAnchor();
  TPPathAnchor(const TPPathAnchor&) = delete;
  TPPathAnchor& operator=(const TPPathAnchor&) = delete;

 private:
  uint64_t id_ = 0;  // 0: nothing anchored
};

/// Closes every anchor's descriptor; lookups start from the root again.
void TPResetPathAnchors();
