// Field values: what a column's declared type asks for (Access type names,
// as a converted Jet file declares them), and the value of one column of the
// current row as the data-access layer's Variant.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ado/variant.h"

struct sqlite3_stmt;

namespace ado {

// What a column's declared type asks for, by the type name's first word.
enum class Declared {
  kNone,
  kBool,
  kByte,
  kShort,
  kLong,
  kSingle,
  kDouble,
  kCurrency,
  kDate,
  kText,
  kBinary
};

// The kind for a declared type name (sqlite3_column_decltype; null: none).
Declared DeclaredKind(const char* declared_type);

// The value of one column of the statement's current row. A declared type
// applies when the stored value can be read as that type without loss;
// otherwise the value keeps its own kind rather than be shown wrong.
Variant ColumnValue(sqlite3_stmt* statement, int column, Declared declared);

// Days since 1899-12-30 of "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" (or with a T).
std::optional<double> DateFromText(std::string_view text);

}  // namespace ado
