// SQLite's handles, owned and closed on every path, and a column's text or
// bytes read without a second copy where it can be: the one way the parts
// that speak to SQLite directly (the engine, the data-access layer, the
// database tool) hold them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace core {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// A text column of the current row, valid until the next step; empty for NULL.
inline std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

inline std::vector<std::uint8_t> ColumnBlob(sqlite3_stmt* statement, int column) {
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
  return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size)
                          : std::vector<std::uint8_t>();
}

}  // namespace core
