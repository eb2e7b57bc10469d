// SQLite as the database-file library calls it: the data-access layer's
// owned handles, with errors as English text for the tool's messages.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sqlite_handles.h"

namespace dbfile {

using core::ColumnBlob;
using core::ColumnText;
using core::Db;
using Stmt = core::Statement;

inline std::string Message(sqlite3* db) { return sqlite3_errmsg(db); }

// One statement; null with *error set when it cannot be prepared.
inline Stmt Prepare(sqlite3* db, std::string_view sql, std::string* error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    *error = Message(db);
    return nullptr;
  }
  return Stmt(raw);
}

// Any number of statements.
inline bool Exec(sqlite3* db, std::string_view sql, std::string* error) {
  const std::string text(sql);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = Message(db);
    return false;
  }
  return true;
}

}  // namespace dbfile
