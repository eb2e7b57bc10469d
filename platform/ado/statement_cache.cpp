/*
 * Turns a SQL text into its shape and keeps prepared shapes for reuse. ShapeOf scans the text
 * once, putting ? for each standalone single-quoted literal and keeping its value. Find looks the
 * shape text up, and on a miss keeps the prepared shape only if it is one read-only statement with
 * a parameter per literal and the column names of the text as written. Refused shapes are stored
 * without a statement, and the map is emptied whole once it holds 16.
 */
#include "platform/ado/statement_cache.h"

#include "platform/ado/names.h"

namespace ado {
namespace {

// The prepared shapes a connection keeps; a few suffice for a program that
// runs one statement again and again.
constexpr std::size_t kCachedStatements = 16;

// Prepared as one statement: nothing but blanks and semicolons may follow.
Statement PrepareOne(sqlite3* db, std::u16string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const void* tail = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and run many times.
  const int rc =
      sqlite3_prepare16_v3(db, sql.data(), static_cast<int>(sql.size() * sizeof(char16_t)),
                           SQLITE_PREPARE_PERSISTENT, &raw, &tail);
  Statement statement(raw);
  if (rc != SQLITE_OK || !statement) return nullptr;
  const auto* rest = static_cast<const char16_t*>(tail);
  // Unlike Open, a trailing comment refuses the text here: "SELECT 1; -- x" is not cached.
  for (const auto* end = sql.data() + sql.size(); rest != end; ++rest) {
    if (!IsBlank(*rest) && *rest != u';') return nullptr;
  }
  return statement;
}

// Every code unit from 0x80 up counts as a word character, so a quote after a non-ASCII letter is
// not taken out.
bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c >= 0x80;
}

}  // namespace

// Example: WHERE k = 'a' AND n = 'b' becomes WHERE k = ? AND n = ? with literals a and b.
std::optional<Shape> ShapeOf(std::u16string_view sql) {
  Shape shape;
  std::size_t i = 0;
  // Copies sql[i, end) unchanged and moves past it.
  auto copy_to = [&](std::size_t end) {
    shape.text.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < sql.size()) {
    const char16_t c = sql[i];
    const char16_t next = i + 1 < sql.size() ? sql[i + 1] : u'\0';
    if (c == u'\'') {
      std::u16string value;
      std::size_t j = i + 1;
      // A doubled quote is one quote of the value: 'it''s' gives it's; a literal with no closing
      // quote leaves the text unshaped.
      for (;; ++j) {
        if (j >= sql.size()) return std::nullopt;
        if (sql[j] != u'\'') {
          value += sql[j];
        } else if (j + 1 < sql.size() && sql[j + 1] == u'\'') {
          value += sql[++j];
        } else {
          break;
        }
      }
      // A quote right after a word character, as in X'0A', is copied as written.
      if (i > 0 && IsWordChar(sql[i - 1])) {
        copy_to(j + 1);
      } else {
        shape.text += u'?';
        shape.literals.push_back(std::move(value));
        i = j + 1;
      }
    } else if (c == u'"' || c == u'`' || c == u'[') {
      const std::size_t close = sql.find(c == u'[' ? u']' : c, i + 1);
      if (close == std::u16string_view::npos) return std::nullopt;
      copy_to(close + 1);
    } else if (c == u'-' && next == u'-') {
      const std::size_t line_end = sql.find(u'\n', i);
      copy_to(line_end == std::u16string_view::npos ? sql.size() : line_end);
    } else if (c == u'/' && next == u'*') {
      const std::size_t close = sql.find(u"*/", i + 2);
      if (close == std::u16string_view::npos) return std::nullopt;
      copy_to(close + 2);
    } else {
      shape.text += c;
      ++i;
    }
  }
  return shape;
}

void DescribeColumns(sqlite3_stmt* statement, std::vector<std::u16string>* names,
                     std::vector<Declared>* declared) {
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(statement, i));
    names->emplace_back(name != nullptr ? name : u"");
    declared->push_back(DeclaredKind(sqlite3_column_decltype(statement, i)));
  }
}

Connection::StatementCache::Entry* Connection::StatementCache::Find(sqlite3* db,
                                                                    std::u16string_view sql,
                                                                    const Shape& shape) {
  // A stored entry without a statement is a refused shape; null sends the caller to prepare its
  // text itself.
  if (auto it = entries_.find(shape.text); it != entries_.end()) {
    return it->second.statement ? &it->second : nullptr;
  }
  Entry entry;
  entry.statement = PrepareOne(db, shape.text);
  sqlite3_stmt* prepared = entry.statement.get();
  if (prepared == nullptr || !sqlite3_stmt_readonly(prepared) ||
      static_cast<std::size_t>(sqlite3_bind_parameter_count(prepared)) != shape.literals.size()) {
    // Kept too, without its statement, so that the shape is not prepared
    // again on every call only to be refused again.
    entry.statement.reset();
  } else {
    DescribeColumns(prepared, &entry.names, &entry.declared);
    if (!shape.literals.empty()) {
      // Column names are compared with the text as written; a text that fails to prepare yields no
      // names, and the shape is refused.
      const Statement as_written = PrepareOne(db, sql);
      std::vector<std::u16string> names;
      std::vector<Declared> declared;
      if (as_written) DescribeColumns(as_written.get(), &names, &declared);
      if (names != entry.names) entry.statement.reset();
    }
  }
  // Clearing destroys every kept entry, so an Entry pointer is good only until a later Find that
  // clears.
  if (entries_.size() >= kCachedStatements) entries_.clear();
  Entry& kept = entries_[shape.text] = std::move(entry);
  return kept.statement ? &kept : nullptr;
}

}  // namespace ado
