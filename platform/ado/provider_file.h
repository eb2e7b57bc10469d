// Where the program keeps its database and the password it opens it with,
// and the admission of a file: whether it is ours and the password opens it.
// The file's format, its keys, the verifier and their limits are the file
// format's (core/file_format.h).
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace ado {

// Where the program keeps its database, relative to its own folder, and the
// password every copy of the program opens it with.
inline constexpr char kDatabaseFile[] = "Source\\Mobile_DB.dat";
inline constexpr char kDatabasePassword[] = "Rk#5pLx%qN2*zVm8^";

// The database file of a program folder, as a file-system path.
std::string DatabaseFileIn(std::string_view program_folder);

// Whether an open SQLite database is one of ours that the password (UTF-8)
// opens. The one rule for every reader of the file, the provider's
// connection and the database tool alike.
struct Admission {
  enum Outcome { kAdmitted, kNotOurs, kWrongPassword, kUnreadable };
  Outcome outcome = kNotOurs;
  std::string reason;  // English, for the tool: why not ours, or SQLite's message
};
Admission AdmitDatabase(sqlite3* db, std::string_view password);

}  // namespace ado
