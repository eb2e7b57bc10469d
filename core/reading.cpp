#include "core/reading.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace core {
namespace {

// More than any file it reads, so that a look-up reads the pages of an
// in-memory copy in place rather than copying them again into a page cache.
constexpr std::int64_t kMmapBytes = kMaxFileBytes;

// No value a statement reads or makes may grow past this (SQLite's own bound
// is a gigabyte), and no statement text past the next.
constexpr int kMaxValueBytes = 64 << 20;
constexpr int kMaxStatementBytes = 1 << 20;

// The budget is counted in ticks of kOpsPerTick virtual-machine operations.
constexpr int kOpsPerTick = 1000;
constexpr long kTicksPerRead = 50000;  // 50 million operations
thread_local long ticks_left = kTicksPerRead;

int OnProgress(void*) { return --ticks_left < 0 ? 1 : 0; }

}  // namespace

void GuardDeliveredData(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxStatementBytes);
  sqlite3_progress_handler(db, kOpsPerTick, OnProgress, nullptr);
  NewReadBudget();
  const std::string mmap = "PRAGMA mmap_size=" + std::to_string(kMmapBytes);
  sqlite3_exec(db, mmap.c_str(), nullptr, nullptr, nullptr);
}

void NewReadBudget() { ticks_left = kTicksPerRead; }

bool OverBudget(sqlite3* db) { return sqlite3_errcode(db) == SQLITE_INTERRUPT; }

}  // namespace core
