/*
 * Runs one read-only statement, or all rows of a table, on a connection's SQLite handle. A
 * client-side text may run from the connection's cache of prepared shapes with its literals bound;
 * otherwise Open prepares the text itself and demands one read-only statement. A client-side
 * Result reads every row into one flat vector and lets go of the connection. A server-side one
 * keeps the statement and a share of the handle, and steps once per MoveNext.
 */
#include "platform/ado/recordset.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "core/reading.h"
#include "core/stored_value.h"
#include "platform/ado/descriptions.h"
#include "platform/ado/names.h"
#include "platform/ado/read_budget.h"
#include "platform/ado/statement_cache.h"
#include "platform/ado/values.h"

namespace ado {
namespace {

// A client-side result is held whole in memory; past this many bytes it is
// refused (a server-side cursor reads any number of rows).
constexpr std::size_t kMaxClientBytes = core::kMaxResultBytes;

}  // namespace

struct Recordset::Result {
  std::vector<std::u16string> names;
  std::vector<Declared> declared;

  // Client-side: every row, row after row; the current one is `row`.
  std::vector<Variant> cells;
  std::size_t rows = 0;
  std::size_t row = 0;
  std::size_t held_bytes = 0;

  // Server-side: the statement stays on the current row, which is copied to
  // `current`. The handle outlives the statement (members end in reverse).
  bool streaming = false;
  std::shared_ptr<sqlite3> db;
  Statement statement;
  sqlite3_stmt* stepping = nullptr;  // `statement`, or one the connection keeps
  std::vector<Variant> current;
  bool at_end = false;

  // An empty client-side result has rows 0 and row 0, so it is at its end at once.
  bool Eof() const { return streaming ? at_end : row >= rows; }

  // Cells are row-major: with 3 columns, row 2 column 1 is cells[7]. Callers check Eof first and
  // pass a column below names.size().
  const Variant& Cell(std::size_t column) const {
    return streaming ? current[column] : cells[row * names.size() + column];
  }

  // Appends one value per column, converted by that column's declared kind; stepping must stand on
  // a row.
  void CopyRow(std::vector<Variant>* out) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      out->push_back(ColumnValue(stepping, static_cast<int>(i), declared[i]));
    }
  }

  // Moves the statement to its next row.
  Status Step() {
    if (streaming) NewReadBudget();  // each row of a server-side read has its own
    const int rc = sqlite3_step(stepping);
    if (rc == SQLITE_ROW) {
      if (streaming) {
        current.clear();
        CopyRow(&current);
      } else {
        const std::size_t first = cells.size();
        CopyRow(&cells);
        for (std::size_t i = first; i < cells.size(); ++i) held_bytes += core::HeldBytes(cells[i]);
        ++rows;
        // The row that crosses the bound is still counted before the read fails, and Open then
        // drops the whole result.
        if (held_bytes > kMaxClientBytes) {
          at_end = true;
          return Status::Fail(kResultTooLarge, Cause::kOther,
                              std::string(core::kResultTooLargeReason));
        }
      }
      return Status::Ok();
    }
    // Done or failed, the statement is never stepped again, so later moves report no current row.
    at_end = true;
    return rc == SQLITE_DONE ? Status::Ok() : StepFailed(sqlite3_db_handle(stepping));
  }

  // One budget covers a whole client-side read, which stops at the end or at the first failing
  // step.
  Status ReadAll() {
    NewReadBudget();
    while (!at_end) {
      if (Status stepped = Step(); !stepped) return stepped;
    }
    return Status::Ok();
  }
};

// Defined here, where Result is complete, since a unique_ptr needs its type complete where it is
// destroyed.
Recordset::Recordset() = default;
Recordset::~Recordset() = default;

Status Recordset::SetCursorLocation(std::int32_t location) {
  // Only 1 to 3 are taken; on failure the location stays as it was.
  if (location < kUseNone || location > kUseClient) return Status::Fail(kBadArgument);
  cursor_location_ = location;
  return Status::Ok();
}

Status Recordset::Open(std::u16string_view source, Connection* active_connection,
                       std::int32_t /*cursor_type*/, std::int32_t /*lock_type*/,
                       std::int32_t options) {
  if (open_) return Status::Fail(kObjectOpen);
  if (active_connection == nullptr || !active_connection->db_)
    return Status::Fail(kConnectionUnusable);
  if (Trim(source).empty()) return Status::Fail(kNoCommandText);

  std::u16string sql;
  if (options == kCmdText || options == kCmdUnspecified) {
    sql = source;
  } else if (options == kCmdTable) {
    // A quoted identifier: any table name, and never more than a name.
    sql = u"SELECT * FROM \"";
    // The trimmed name is wrapped in double quotes with each inner quote doubled: a"b becomes
    // "a""b".
    for (char16_t c : Trim(source)) {
      sql += c;
      if (c == u'"') sql += c;
    }
    sql += u'"';
  } else {
    return Status::Fail(kBadArgument);
  }

  auto result = std::make_unique<Result>();
  sqlite3* db = active_connection->db_.get();

  // A client-side statement runs from the connection's prepared shapes.
  Connection::StatementCache* cache = active_connection->statements_.get();
  std::optional<Shape> shape;
  // Only client-side text commands are shaped; table commands, server-side reads and a text
  // ShapeOf cannot read skip the cache.
  if (cursor_location_ == kUseClient && options != kCmdTable && cache != nullptr) {
    shape = ShapeOf(sql);
  }
  // A null entry means the shape is refused or cannot be shaped, and the text is prepared as
  // written below.
  if (Connection::StatementCache::Entry* entry = shape ? cache->Find(db, sql, *shape) : nullptr) {
    sqlite3_stmt* prepared = entry->statement.get();
    for (std::size_t k = 0; k < shape->literals.size(); ++k) {
      const std::u16string& literal = shape->literals[k];
      // Literal k binds parameter k+1; the length is in bytes, and SQLITE_TRANSIENT has SQLite
      // copy the text.
      sqlite3_bind_text16(prepared, static_cast<int>(k + 1), literal.data(),
                          static_cast<int>(literal.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    result->names = entry->names;
    result->declared = entry->declared;
    result->stepping = prepared;
    Status read = result->ReadAll();
    // Reset and unbound even after a failed read, so the cached statement is ready and holds no
    // old literal for the next Find.
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    result->stepping = nullptr;
    if (!read) return read;
    result_ = std::move(result);
    open_ = true;
    return Status::Ok();
  }

  result->db = active_connection->db_;
  sqlite3_stmt* raw = nullptr;
  const void* tail = nullptr;
  const int rc = sqlite3_prepare16_v2(db, sql.data(),
                                      static_cast<int>(sql.size() * sizeof(char16_t)), &raw, &tail);
  result->statement.reset(raw);
  if (rc != SQLITE_OK) {
    return Status::Fail(Concat({u"数据库引擎无法执行该语句（", SqliteMessage(db), u"）。"}),
                        rc == SQLITE_NOMEM ? Cause::kOutOfMemory : Cause::kOther,
                        sqlite3_errmsg(db));
  }
  if (!result->statement) return Status::Fail(kNoCommandText);  // only blanks or comments

  // One statement only: what follows it may be blanks, semicolons or comments.
  const auto* rest = static_cast<const char16_t*>(tail);
  const auto* end = sql.data() + sql.size();
  while (rest != end && (IsBlank(*rest) || *rest == u';')) ++rest;
  // Anything left after the first statement must prepare to nothing: "SELECT 1; -- note" passes,
  // while "SELECT 1; SELECT 2" or an error is refused.
  if (rest != end) {
    sqlite3_stmt* next = nullptr;
    const int next_rc = sqlite3_prepare16_v2(
        db, rest, static_cast<int>((end - rest) * sizeof(char16_t)), &next, nullptr);
    sqlite3_finalize(next);
    if (next_rc != SQLITE_OK || next != nullptr) return Status::Fail(kTextAfterStatement);
  }
  if (!sqlite3_stmt_readonly(result->statement.get())) return Status::Fail(kNotReadOnly);

  result->stepping = result->statement.get();
  DescribeColumns(result->stepping, &result->names, &result->declared);

  if (cursor_location_ == kUseClient) {
    if (Status read = result->ReadAll(); !read) return read;
    // Nothing of the connection stays with a client-side result.
    result->stepping = nullptr;
    // The statement goes before the shared handle it was prepared on.
    result->statement.reset();
    result->db.reset();
  } else {
    result->streaming = true;
    // The first row is fetched now so that Eof and Collect answer at once.
    if (Status stepped = result->Step(); !stepped) return stepped;
  }
  result_ = std::move(result);
  open_ = true;
  return Status::Ok();
}

Status Recordset::Close() {
  // Always succeeds; a server-side result gives up its statement and its share of the handle here.
  result_.reset();
  open_ = false;
  return Status::Ok();
}

bool Recordset::Eof() const { return !open_ || result_->Eof(); }

Status Recordset::MoveNext() {
  if (!open_) return Status::Fail(kObjectClosed);
  if (result_->Eof()) return Status::Fail(kNoCurrentRow);
  // Client-side moves only the index; server-side steps the statement, and a failed step leaves it
  // at its end.
  if (!result_->streaming) {
    ++result_->row;
    return Status::Ok();
  }
  return result_->Step();
}

Status Recordset::Collect(std::u16string_view field, Variant* value) const {
  if (!open_) return Status::Fail(kObjectClosed);
  if (result_->Eof()) return Status::Fail(kNoCurrentRow);
  // The first column whose name matches without ASCII case wins, so of two equal names only the
  // first is reachable.
  for (std::size_t i = 0; i < result_->names.size(); ++i) {
    if (EqualsIgnoreCase(result_->names[i], field)) {
      *value = result_->Cell(i);
      return Status::Ok();
    }
  }
  return Status::Fail(kNoSuchField);
}

Status Recordset::SetFilter(std::u16string_view filter) {
  // A blank filter changes nothing; any other is refused.
  if (Trim(filter).empty()) return Status::Ok();
  return Status::Fail(kNoFilter);
}

}  // namespace ado
