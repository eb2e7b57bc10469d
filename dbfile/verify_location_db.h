// Verifying a location database: everything the program and the batch
// lookup rely on, each check made or the file refused.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dbfile {

// Checks SQLite's integrity check, the format, the password, the row count,
// every place's area and t, the index look-up of the program's statement,
// the lookup image (checksum, and every block against the table), the
// triggers that keep the two in step, an open and look-ups through the
// program's own data-access layer with the program's connection text, and
// an open and look-ups through the library (for the program's password; the
// summary says when that check could not be made).
struct Verified {
  std::int64_t rows = 0;
  std::string data_version;
  std::string summary;  // the file in one line
};
bool VerifyLocationDb(const std::filesystem::path& path, std::string_view password,
                      Verified* verified, std::string* error);

// The plan SQLite gives for "select * from Mobile where num='<block>'", one
// detail line per step; empty with *error set when it cannot be prepared.
std::vector<std::string> ProgramQueryPlan(sqlite3* db, std::string_view block, std::string* error);

}  // namespace dbfile
