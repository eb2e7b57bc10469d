#include "platform/ado/read_budget.h"

#include <sqlite3.h>

#include "platform/ado/descriptions.h"

namespace ado {
namespace {

// The budget is counted in ticks of kOpsPerTick virtual-machine operations.
constexpr int kOpsPerTick = 1000;
constexpr long kTicksPerRead = 50000;  // 50 million operations
thread_local long ticks_left = kTicksPerRead;

int OnProgress(void*) { return --ticks_left < 0 ? 1 : 0; }

}  // namespace

void WatchReads(sqlite3* db) { sqlite3_progress_handler(db, kOpsPerTick, OnProgress, nullptr); }

void NewReadBudget() { ticks_left = kTicksPerRead; }

Status StepFailed(sqlite3* db) {
  if (sqlite3_errcode(db) == SQLITE_INTERRUPT) {
    return Status::Fail(kOverBudget, Cause::kOther, "the statement took more work than allowed");
  }
  return Status::Fail(Concat({u"读取记录时出错（", SqliteMessage(db), u"）。"}),
                      sqlite3_errcode(db) == SQLITE_NOMEM ? Cause::kOutOfMemory : Cause::kOther,
                      sqlite3_errmsg(db));
}

}  // namespace ado
