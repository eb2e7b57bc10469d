// The location database file that the program reads, written and read by
// the database tool. An SQLite file:
//
//   zorvane_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID
//     format, data_version, row_count, password_salt, password_iterations,
//     password_verifier, lookup_image (see lookup_image.h), area_codes
//     (see area_codes.h)
//   places(id INTEGER PRIMARY KEY, area, t, province, city, zip, code)
//     the distinct places, a few thousand rows
//   blocks(num INTEGER PRIMARY KEY, place INTEGER NOT NULL)
//     one row per block, about ten bytes each
//   VIEW Mobile(num, area, t, zip, code, province, city): blocks joined
//     with places
//   triggers on blocks and places (kImageGuards) that delete the lookup
//     image on any insert, update or delete
//
// blocks.num is the rowid, so it stores no key of its own: a text table keyed
// by num would be half as large again. The program's statement compares num
// with a quoted text ('1380013'); integer affinity turns the text into a
// number, and SQLite answers with a rowid search.
//
// The lookup image repeats the tables in another form, so the two must never
// disagree. The tool writes both from one table in memory, and the triggers
// make any later change to the tables, by any SQLite client, drop the image:
// a reader then answers from the tables, never from a stale image.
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

// Metadata rows of the tool's own (the provider's are in provider_file.h).
inline constexpr std::string_view kDataVersionKey = "data_version";  // TEXT
inline constexpr std::string_view kRowCountKey = "row_count";        // INTEGER

// The triggers that drop the lookup image when the tables change: one per
// table and kind of change, named <table>_<change>_drops_image.
inline constexpr std::string_view kGuardedTables[] = {"blocks", "places"};
inline constexpr std::string_view kGuardedChanges[] = {"insert", "update", "delete"};
std::string ImageGuardName(std::string_view table, std::string_view change);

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
  std::vector<std::uint8_t> image;  // empty when the file has no lookup image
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
