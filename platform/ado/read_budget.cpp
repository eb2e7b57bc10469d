/*
 * Turns a failed step into a Status: a spent read budget gets its own description, and otherwise
 * SQLite's message is given, with memory shortage told apart.
 */
#include "platform/ado/read_budget.h"

#include <sqlite3.h>

#include <string>

#include "platform/ado/descriptions.h"

namespace ado {

Status StepFailed(sqlite3* db) {
  if (core::OverBudget(db)) {
    return Status::Fail(kOverBudget, Cause::kOther, std::string(core::kOverBudgetReason));
  }
  return Status::Fail(Concat({u"读取记录时出错（", SqliteMessage(db), u"）。"}),
                      sqlite3_errcode(db) == SQLITE_NOMEM ? Cause::kOutOfMemory : Cause::kOther,
                      sqlite3_errmsg(db));
}

}  // namespace ado
