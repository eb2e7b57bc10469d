// Statement shapes and the cache of prepared shapes a connection keeps.
//
// A client-side statement's single-quoted literals are made parameters, and
// the connection keeps the prepared shape for the next statement that
// differs only in its literals (as a server's simple parameterization does).
// The program runs one such statement per look-up, and preparing it costs
// more than running it.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/sqlite_handles.h"
#include "platform/ado/connection.h"
#include "platform/ado/values.h"

namespace ado {

using core::Statement;

// A statement's text with its single-quoted literals replaced by parameters,
// and the literals' values in order.
struct Shape {
  std::u16string text;
  std::vector<std::u16string> literals;
};

// Takes out every single-quoted literal that stands on its own: not a blob
// literal (X'..'), not inside a quoted identifier or a comment. Nothing for a
// text it cannot read whole; that is prepared as it stands.
std::optional<Shape> ShapeOf(std::u16string_view sql);

class Connection::StatementCache {
 public:
  struct Entry {
    Statement statement;
    std::vector<std::u16string> names;
    std::vector<Declared> declared;
  };

  // The prepared statement of the shape of `sql`, prepared now if need be.
  // Nothing when the shape is not one read-only statement with a parameter
  // for each of its literals, or when a result column is named after an
  // expression that holds a literal (SELECT 'x' names its column 'x', its
  // shape would name it ?); the text then goes its own way.
  Entry* Find(sqlite3* db, std::u16string_view sql, const Shape& shape);

 private:
  // Shapes that cannot be shared (or not prepared at all) keep an entry
  // without a statement: their texts go their own way, prepared as written.
  std::unordered_map<std::u16string, Entry> entries_;
};

// The names and declared kinds of a prepared statement's result columns.
void DescribeColumns(sqlite3_stmt* statement, std::vector<std::u16string>* names,
                     std::vector<Declared>* declared);

}  // namespace ado
