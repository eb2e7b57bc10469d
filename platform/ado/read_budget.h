// The work a read may do (core/reading.h), and the failure of a step as the
// data-access layer tells it.
#pragma once

#include "core/reading.h"
#include "platform/ado/status.h"

struct sqlite3;

namespace ado {

using core::NewReadBudget;
// The failure of a step: the budget spent, or SQLite's reason.
Status StepFailed(sqlite3* db);

}  // namespace ado
