// SPDX-License-Identifier: MIT
#include "entries/run_state.h"

TRStringTable* sTable = nullptr;
bool inServicesDir = false;
