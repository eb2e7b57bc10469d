// The admission of a database file: whether an open SQLite database is one of
// ours and the program's password opens it. The one rule for every reader of
// the file: the window's data-access layer, the library and the database
// tool. The file's keys, the verifier and their limits are the file format's
// (core/file_format.h).
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace core {

// The password every copy of the program opens its database with.
inline constexpr char kDatabasePassword[] = "Rk#5pLx%qN2*zVm8^";

struct Admission {
  enum Outcome { kAdmitted, kNotOurs, kWrongPassword, kUnreadable };
  Outcome outcome = kNotOurs;
  // SQLite's primary result code when SQLite failed (SQLITE_NOMEM,
  // SQLITE_IOERR, SQLITE_NOTADB ...), else 0: callers tell out of memory
  // by this, never by the message's words.
  int sqlite_code = 0;
  std::string reason;  // English: why not ours, or SQLite's message
};

// Checks the file's format and the password (UTF-8) against the file's
// verifier.
Admission AdmitDatabase(sqlite3* db, std::string_view password);

}  // namespace core
