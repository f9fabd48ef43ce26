// SPDX-License-Identifier: MIT
#include "legacy/run_start.h"

#include "entries/file_tests.h"
#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "menutext/lproj_strings.h"
#include "platform/tp_path_anchor.h"
#include "platform/tp_regular_file.h"
#include "plist/pasteboard_types.h"
#include "plist/service_translation.h"

bool startRun() {
  // Releasing first means a second start frees what the previous run still holds before the new
  // string table is made.
  releaseRun();
  return startRunState();
}

void releaseRun() {
  resetServiceEntries();
  resetIndirectLists();
  resetFileTests();
  resetMenuText();
  resetPasteboardTypes();
  resetServiceKeys();
  TPResetPathAnchors();
  TPEndReadingBudget();
  // The run state is reset last, after the modules whose tables, lists and caches are cleared
  // above.
  resetRunState();
}
