// The location database file that the program reads, written and read by
// the database tool. Its schema, metadata keys, triggers and limits are the
// file format's (core/file_format.h); this is the tool's side of it.
//
// The lookup image and the area-code table repeat the tables in other forms,
// so they must never disagree with them. The tool writes all of them from
// one table in memory, and the triggers make any later change to the tables,
// by any SQLite client, drop the image and the area codes: a reader then
// answers from the tables, never from a stale copy.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/block_table.h"
#include "dbfile/sqlite_calls.h"

namespace dbfile {

// Why the program could not use this database password, or empty.
std::string CheckDatabasePassword(std::string_view password);

struct WriteOptions {
  std::string password;
  std::string data_version;
};

// Writes the table as a location database in place of `out`: to a temporary
// file beside it, reopened and verified (as VerifyLocationDb), synced, then
// renamed over `out` (PendingFile::Commit). On failure `out` is untouched.
// *warning, when given, says what is in doubt about a file that was written.
bool WriteLocationDb(const BlockTable& table, const WriteOptions& options,
                     const std::filesystem::path& out, std::string* error,
                     std::string* warning = nullptr);

struct LocationDb {
  std::string data_version;
  std::int64_t row_count = 0;  // as the metadata states it
  BlockTable table;
  std::vector<std::uint8_t> image;        // empty when the file has no lookup image
  std::optional<std::string> area_codes;  // the stored area-code table, if any
};

// The area-code table of a block table, as the file stores it.
std::string AreaCodeTable(const BlockTable& table);

// Reads a whole location database, read-only, after checking that it is one
// and that the password opens it.
bool ReadLocationDb(const std::filesystem::path& path, std::string_view password, LocationDb* db,
                    std::string* error);

// The steps of reading, for the verifier: the file opened read-only and
// admitted with the password, then its metadata and its table.
Db OpenLocationDb(const std::filesystem::path& path, std::string_view password, std::string* error);
bool ReadContents(sqlite3* db, LocationDb* contents, std::string* error);

}  // namespace dbfile
