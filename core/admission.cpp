#include "core/admission.h"

#include "core/file_format.h"
#include "core/sqlite_handles.h"

namespace core {
namespace {

// A failure of SQLite's while reading the keys. That the file could not be
// read, or memory ran out, says nothing of the file; any other failure
// (SQLITE_NOTADB, SQLITE_CORRUPT ...) says it is not ours.
Admission SqliteFailure(sqlite3* db, int rc) {
  Admission admission;
  admission.sqlite_code = rc & 0xFF;
  switch (admission.sqlite_code) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      admission.outcome = Admission::kUnreadable;
      break;
    default:
      admission.outcome = Admission::kNotOurs;
  }
  admission.reason = sqlite3_errmsg(db);
  return admission;
}

}  // namespace

Admission AdmitDatabase(sqlite3* db, std::string_view password) {
  // A scan that loads a value only for the keys the check needs: the table
  // may hold large values besides (the lookup image), and both a plain scan
  // and a search by key would read those whole.
  using namespace file_format;
  const std::string query = MetaScanQuery({kFormatKey, kSaltKey, kIterationsKey, kVerifierKey});
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, query.c_str(), -1, &raw, nullptr);
  const Statement statement(raw);
  if (rc != SQLITE_OK) return SqliteFailure(db, rc);

  bool format_ok = false;
  PasswordVerifier stored;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const std::string_view key = ColumnText(statement.get(), 0);
    const int type = sqlite3_column_type(statement.get(), 1);
    if (key == kFormatKey && type == SQLITE_TEXT) {
      format_ok = ColumnText(statement.get(), 1) == kFormat;
    } else if (key == kIterationsKey && type == SQLITE_INTEGER) {
      const sqlite3_int64 iterations = sqlite3_column_int64(statement.get(), 1);
      if (iterations > 0 && iterations <= kMaxIterations) {
        stored.iterations = static_cast<int>(iterations);
      }
    } else if (key == kSaltKey && type == SQLITE_BLOB) {
      stored.salt = ColumnBlob(statement.get(), 1);
    } else if (key == kVerifierKey && type == SQLITE_BLOB) {
      stored.verifier = ColumnBlob(statement.get(), 1);
    }
  }
  if (rc != SQLITE_DONE) return SqliteFailure(db, rc);
  Admission admission;
  if (!format_ok) {
    admission.reason = "no format \"" + std::string(kFormat) + "\"";
    return admission;
  }
  if (stored.iterations == 0 || stored.salt.empty() || stored.verifier.size() != kVerifierBytes) {
    admission.reason = "no valid password verifier";
    return admission;
  }
  admission.outcome =
      CheckPassword(stored, password) ? Admission::kAdmitted : Admission::kWrongPassword;
  return admission;
}

}  // namespace core
