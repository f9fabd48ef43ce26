// SPDX-License-Identifier: MIT
// Ends the run from deep inside the search: thrown past every per-provider
// guard and caught by the run driver, which cleans up and exits.
#pragma once

class RunAborted {
 public:
  explicit RunAborted(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};
