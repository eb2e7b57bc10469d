// A value stored in the database as its readers see it: the kind SQLite's
// value takes given its column's declared type (Access type names, as a
// converted Jet file declares them), and the text the window shows for it.
// The window's data-access layer and the library read the file by these
// same rules, so that both answer alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace core {

// Value kinds with the type codes of the data-access layer.
enum VarType : std::uint16_t {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtR4 = 4,
  kVtR8 = 5,
  kVtCurrency = 6,
  kVtDate = 7,
  kVtBstr = 8,
  kVtBool = 11,
  kVtDecimal = 14,
  kVtI1 = 16,
  kVtUI1 = 17,
  kVtUI2 = 18,
  kVtUI4 = 19,
  kVtI8 = 20,
  kVtUI8 = 21,
  kVtInt = 22,
  kVtUInt = 23,
  kVtVoid = 24,
  kVtLpStr = 30,
  kVtLpWStr = 31,
  kVtBlob = 65,
  kVtBlobObject = 70,
  kVtArrayUI1 = 0x2011,  // an array (0x2000) of unsigned bytes (17)
};

// One field value, tagged with its type code. Which member holds it follows
// from vt:
//   integer: every integer kind and boolean (non-zero is true; the provider
//            gives -1 for true, as Jet does), the 32-bit
//            word of kVtVoid, currency in units of 1/10000;
//   real:    kVtR4 (already rounded to 4-byte precision), kVtR8, kVtDecimal,
//            kVtDate (days since 1899-12-30, the fraction being the time);
//   text:    kVtBstr and kVtLpWStr;  narrow: kVtLpStr;
//   bytes:   kVtBlob, kVtBlobObject, kVtArrayUI1.
struct Value {
  std::uint16_t vt = kVtEmpty;
  std::int64_t integer = 0;
  double real = 0;
  std::u16string text;
  std::string narrow;
  std::vector<std::uint8_t> bytes;
};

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
Value ColumnValue(sqlite3_stmt* statement, int column, Declared declared);

// Days since 1899-12-30 of "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" (or with a T).
std::optional<double> DateFromText(std::string_view text);

// What a value holds in memory, as far as it grows with the data.
std::size_t HeldBytes(const Value& value);

// A value as the window shows it, by the value's kind, in the program's GBK:
// numbers in C's formats, dates as "YYYY-MM-DD HH:MM:SS", booleans as
// TRUE/FALSE, bytes as [BLOB], nothing for NULL.
std::string ValueText(const Value& value);

}  // namespace core
