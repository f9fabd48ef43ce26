// SPDX-License-Identifier: MIT
#include "entries/run_state.h"

#include "storage/tr_stack.h"

TRStringTable* sTable = nullptr;
bool inServicesDir = false;

bool startRunState() {
  // Called first, so a second start frees the previous table rather than leaving it allocated.
  resetRunState();
  sTable = TRCreateStringTable(stackHeap, 1024, 65536, 0);
  if (!sTable) return false;
  TRStringTableInsert(sTable, "", nullptr);
  return true;
}

void resetRunState() {
  TRDestroyStringTable(sTable);
  sTable = nullptr;
  inServicesDir = false;
}
