// The work a read may do. A file can be made so that the program's statement
// never ends (a view over an endless recursive query); such a read stops with
// an error instead of hanging the program.
#pragma once

#include "platform/ado/status.h"

struct sqlite3;

namespace ado {

// Counts the work of every statement of the connection against the budget
// of the current read.
void WatchReads(sqlite3* db);
// A fresh budget for the read that starts now, on this thread: a connection
// and its results belong to one thread.
void NewReadBudget();
// The failure of a step: the budget spent, or SQLite's reason.
Status StepFailed(sqlite3* db);

}  // namespace ado
