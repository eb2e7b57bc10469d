// SQLite handles as the database-file library holds them: owned, closed on
// every path, with errors as English text for the tool's messages.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbfile {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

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

inline std::string_view ColumnText(sqlite3_stmt* s, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
              : std::string_view();
}

inline std::vector<std::uint8_t> ColumnBlob(sqlite3_stmt* s, int i) {
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
  return bytes ? std::vector<std::uint8_t>(bytes, bytes + sqlite3_column_bytes(s, i))
               : std::vector<std::uint8_t>();
}

}  // namespace dbfile
