/*
 * Checks a written location database from end to end and stops at the first failure, prefixing the
 * reason with the path. On its own read-only handle it runs SQLite's integrity check and reads the
 * contents through the builder. It then checks the data version, the row counts, the zips, the
 * plan of the program's statement, the lookup image, the guard triggers and the stored area codes.
 * Next it closes that handle and opens the file twice more, as the program's data-access layer and
 * as the library would, reading the first, middle and last block through each. On success it fills
 * the summary.
 */
#include "dbfile/verify_location_db.h"
#include "os/os.h"

#include <algorithm>

#include "base/utf.h"
#include "core/area_codes.h"
#include "core/file_format.h"
#include "core/lookup_image.h"
#include "dbfile/location_db.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"
#include "zorvane/database.h"

namespace dbfile {
namespace {

bool CheckIntegrity(sqlite3* db, std::string* error) {
  Stmt s = Prepare(db, "PRAGMA integrity_check", error);
  if (!s) return false;
  std::string problems;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    const std::string_view line = ColumnText(s.get(), 0);
    if (line == "ok") return true;
    if (problems.empty()) problems = line;
  }
  *error = "integrity check failed: " + (problems.empty() ? Message(db) : problems);
  return false;
}

// Passes only when some step of the program's plan searches table b by its integer primary key,
// which is a direct look-up rather than a scan.
bool CheckPlan(sqlite3* db, std::uint32_t block, std::string* error) {
  const std::vector<std::string> plan = ProgramQueryPlan(db, std::to_string(block), error);
  for (const std::string& step : plan) {
    if (step.starts_with("SEARCH b USING INTEGER PRIMARY KEY")) return true;
  }
  // An error already set came from preparing the plan; an empty one means the plan was read but
  // has no such step.
  if (error->empty()) *error = "the program's statement is not an index look-up";
  return false;
}

bool CheckImage(const LocationDb& db, std::string* error) {
  if (db.image.empty()) return *error = "the file has no lookup image", false;
  zorvane::LookupImage image;
  if (!zorvane::LookupImage::Open(db.image, &image, error)) return false;
  if (image.data_version() != db.data_version) {
    *error = "lookup image: data version " + std::string(image.data_version()) +
             " differs from the file's " + db.data_version;
    return false;
  }
  if (image.row_count() != db.table.blocks.size()) {
    *error = "lookup image: " + std::to_string(image.row_count()) + " rows, the table has " +
             std::to_string(db.table.blocks.size());
    return false;
  }
  // Equal row counts and every table row found means no extra rows either.
  for (const Block& b : db.table.blocks) {
    const Place& p = db.table.PlaceOf(b);
    // PlaceId gives 0 for a block the image does not hold, and that counts as a difference.
    const std::uint16_t id = image.PlaceId(b.num);
    using zorvane::Field;
    // Each of the six texts the program shows must be equal, area and t included.
    const bool same = id != 0 && image.Text(id, zorvane::Field::kArea) == p.Area() &&
                      image.Text(id, zorvane::Field::kT) == p.T() &&
                      image.Text(id, zorvane::Field::kProvince) == p.province &&
                      image.Text(id, zorvane::Field::kCity) == p.city &&
                      image.Text(id, zorvane::Field::kZip) == p.zip &&
                      image.Text(id, zorvane::Field::kCode) == p.code;
    if (!same) {
      *error = "lookup image: block " + std::to_string(b.num) + " differs from the table";
      return false;
    }
  }
  return true;
}

// Every block's postal code has its six digits (reading back takes any
// digits, so that a file made before the rule was kept can be exported).
bool CheckZips(const BlockTable& table, std::string* error) {
  for (const Block& b : table.blocks) {
    if (std::string reason = CheckZip(table.PlaceOf(b).zip); !reason.empty()) {
      *error = "block " + std::to_string(b.num) + ": " + reason;
      return false;
    }
  }
  return true;
}

// The stored area-code table: there, and the very table the blocks give.
bool CheckAreaCodes(const LocationDb& db, std::string* error) {
  if (!db.area_codes) return *error = "the file has no area-code table", false;
  std::vector<zorvane::City> rows;
  // The table is parsed first, so that a malformed one reports the parser's reason. After that it
  // must equal, byte for byte, the text AreaCodeTable makes from the blocks.
  if (!zorvane::ParseAreaCodes(*db.area_codes, &rows, error)) return false;
  if (*db.area_codes != AreaCodeTable(db.table)) {
    *error = "the area-code table differs from the one the blocks give";
    return false;
  }
  return true;
}

// Opens the file as the program does, through the data-access layer with the
// program's connection text and statement, and reads a few blocks back.
bool CheckProgramOpens(const std::filesystem::path& path, std::string_view password,
                       const BlockTable& table, std::string* error) {
  const std::u16string connection =
      ado::FileConnectionText(os::Utf8FromPath(std::filesystem::absolute(path)), password);
  ado::Connection conn;
  const std::string fail = "the program's data-access layer cannot use the file: ";
  if (ado::Status s = conn.Open(connection, u"", u"", -1); !s) {
    *error = fail + base::Utf16ToUtf8(s.description());
    return false;
  }
  // The table is never empty after reading, so the first, middle and last blocks exist; with one
  // block, the same block is read three times.
  for (const Block* b :
       {&table.blocks.front(), &table.blocks[table.blocks.size() / 2], &table.blocks.back()}) {
    const Place& place = table.PlaceOf(*b);
    const std::u16string statement =
        base::Utf8ToUtf16(file_format::MobileQuery(std::to_string(b->num)));
    ado::Recordset rs;
    ado::Variant area, t;
    // A row must come back with area and t as strings equal to the place's texts. An empty
    // recordset, a missing column or another value type fails.
    if (!rs.Open(statement, &conn, 3, 3, ado::kCmdText) || rs.Eof() ||
        !rs.Collect(u"area", &area) || !rs.Collect(u"t", &t) || area.vt != ado::kVtBstr ||
        t.vt != ado::kVtBstr || area.text != base::Utf8ToUtf16(place.Area()) ||
        t.text != base::Utf8ToUtf16(place.T())) {
      *error = fail + "block " + std::to_string(b->num) + " does not read back as written";
      return false;
    }
  }
  return true;
}

// Opens the file as the library opens it (and with it the batch lookup), and
// looks the same blocks up as whole numbers: the answers come from the
// lookup image and agree with the table.
bool CheckLibraryAnswers(const std::filesystem::path& path, const BlockTable& table,
                         std::string* error) {
  std::string reason;
  const std::unique_ptr<zorvane::Database> library =
      zorvane::Database::Open(os::Utf8FromPath(path), &reason);
  const std::string fail = "the library cannot use the file: ";
  if (!library) {
    *error = fail + reason;
    return false;
  }
  // Any notice, whether about the database or about its area codes, counts as a failure.
  if (!library->notice().empty() || !library->area_codes_notice().empty()) {
    *error = fail + library->notice() + library->area_codes_notice();
    return false;
  }
  if (library->row_count() != table.blocks.size()) {
    *error = fail + "it counts " + std::to_string(library->row_count()) + " rows";
    return false;
  }
  for (const Block* b :
       {&table.blocks.front(), &table.blocks[table.blocks.size() / 2], &table.blocks.back()}) {
    const Place& p = table.PlaceOf(*b);
    // A block is the first seven digits of a number, so appending "0000" makes a whole
    // eleven-digit one: 1380013 becomes 13800130000.
    const zorvane::Record r = library->Lookup(std::to_string(b->num) + "0000");
    if (r.status != zorvane::Status::kOk || r.carrier != p.T() || r.area != p.Area() ||
        r.province != p.province || r.city != p.city || r.zip != p.zip || r.area_code != p.code) {
      *error = fail + "block " + std::to_string(b->num) + " does not read back as written";
      return false;
    }
  }
  return true;
}

// The triggers that drop the image when the tables change: without them an
// edit of the tables would leave the image answering differently.
bool CheckImageGuards(sqlite3* db, std::string* error) {
  Stmt s = Prepare(db, "SELECT name FROM sqlite_schema WHERE type = 'trigger'", error);
  if (!s) return false;
  std::vector<std::string> present;
  while (sqlite3_step(s.get()) == SQLITE_ROW) present.emplace_back(ColumnText(s.get(), 0));
  // Every guarded table must have a trigger for every guarded kind of change, under the name
  // ImageGuardName gives.
  for (std::string_view table : file_format::kGuardedTables) {
    for (std::string_view change : file_format::kGuardedChanges) {
      const std::string name = file_format::ImageGuardName(table, change);
      if (std::find(present.begin(), present.end(), name) == present.end()) {
        *error = "the trigger " + name + " that keeps the lookup image in step is missing";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool VerifyLocationDb(const std::filesystem::path& path, std::string_view password,
                      Verified* verified, std::string* error) {
  Db handle = OpenLocationDb(path, password, error);
  if (!handle) return false;
  std::string reason;
  const auto fail = [&] {
    *error = os::Utf8FromPath(path) + ": " + reason;
    return false;
  };
  // The integrity check comes before any read, so a damaged file is reported as damage rather than
  // as bad rows.
  if (!CheckIntegrity(handle.get(), &reason)) return fail();
  LocationDb db;
  if (!ReadContents(handle.get(), &db, &reason)) return fail();
  if (!zorvane::IsValidDataVersion(db.data_version)) {
    reason = "bad data version \"" + db.data_version + "\"";
    return fail();
  }

  Stmt count = Prepare(handle.get(),
                       "SELECT count(*) FROM " + std::string(file_format::kMobileView), &reason);
  if (!count || sqlite3_step(count.get()) != SQLITE_ROW) return fail();
  const std::int64_t rows = sqlite3_column_int64(count.get(), 0);
  // Three counts must agree: the metadata's, the Mobile view's and the number of distinct blocks
  // read. For example, a metadata count of 500000 with 499999 blocks fails.
  if (rows != db.row_count || rows != static_cast<std::int64_t>(db.table.blocks.size())) {
    reason = "the metadata says " + std::to_string(db.row_count) + " rows, Mobile has " +
             std::to_string(rows) + ", of which " + std::to_string(db.table.blocks.size()) +
             " are distinct blocks";
    return fail();
  }
  // Reading back accepted any digits, but a written file must have six.
  if (!CheckZips(db.table, &reason)) return fail();
  // front() exists because Finish refused an empty table.
  if (!CheckPlan(handle.get(), db.table.blocks.front().num, &reason)) return fail();
  if (!CheckImage(db, &reason) || !CheckImageGuards(handle.get(), &reason) ||
      !CheckAreaCodes(db, &reason)) {
    return fail();
  }
  // The tool's own connection is closed before the program's layer and the library open the file.
  handle.reset();
  if (!CheckProgramOpens(path, password, db.table, &reason)) return fail();
  // The library opens only what the program opens: a file with another
  // password is one it cannot check, and the summary says so.
  const bool programs_password = password == ado::kDatabasePassword;
  if (programs_password && !CheckLibraryAnswers(path, db.table, &reason)) return fail();

  verified->rows = rows;
  verified->data_version = db.data_version;
  // *db.area_codes holds a value here, because CheckAreaCodes refused any file without one.
  verified->summary =
      os::Utf8FromPath(path) + ": ok, " + std::to_string(rows) + " rows, data version " +
      db.data_version + ", " + std::to_string(db.table.places.size()) + " places, lookup image " +
      std::to_string(db.image.size()) + " bytes, " + zorvane::AreaCodeSummary(*db.area_codes);
  if (!programs_password) {
    verified->summary +=
        "; not checked through the library, which opens the program's password only";
  }
  return true;
}

// Column 3 of EXPLAIN QUERY PLAN is the detail text of each step. When preparing fails, the plan
// comes back empty and *error is set.
std::vector<std::string> ProgramQueryPlan(sqlite3* db, std::string_view block, std::string* error) {
  const std::string sql = "EXPLAIN QUERY PLAN " + file_format::MobileQuery(block);
  std::vector<std::string> plan;
  Stmt s = Prepare(db, sql, error);
  if (!s) return plan;
  while (sqlite3_step(s.get()) == SQLITE_ROW) plan.emplace_back(ColumnText(s.get(), 3));
  return plan;
}

}  // namespace dbfile
