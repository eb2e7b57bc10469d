// The location database file: what the program reads from it, that a write
// replaces the old file only when complete, and that verify finds damage.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/utf.h"
#include "dbfile/location_db.h"
#include "dbfile/table_io.h"
#include "dbfile/verify_location_db.h"
#include "os/os.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"
#include "tests/tools/db_fixtures.h"

namespace {

namespace fs = std::filesystem;
using zorvane_test::TempDir;

dbfile::BlockTable SmallTable() {
  dbfile::BlockTable table;
  std::string error;
  // On a parse failure this records a non-fatal failure and still returns the table as far as it
  // was filled, so the test goes on and its own checks show what differs.
  if (!dbfile::ParseTable(db_test::kSmallTsv, dbfile::TableFormat::kTsv, &table, &error)) {
    ADD_FAILURE() << error;
  }
  return table;
}

// Every file written here holds the small table with data version "2025-02-01". A failed
// ASSERT_TRUE returns only from this helper, so the calling test keeps running and fails at its
// own checks.
void Write(const fs::path& file, std::string_view password = ado::kDatabasePassword) {
  std::string error;
  ASSERT_TRUE(
      dbfile::WriteLocationDb(SmallTable(), {std::string(password), "2025-02-01"}, file, &error))
      << error;
}

// Runs SQL on a database file, as a damaged or hand-edited file would be.
void Edit(const fs::path& file, const std::string& sql) {
  // The file is opened read-write without SQLITE_OPEN_CREATE, so it must already exist;
  // sqlite3_exec runs every statement of a semicolon-separated script, which the tamperings that
  // drop a trigger and then update rely on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(os::Utf8FromPath(file).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  // Closed whether or not the script succeeded, so a failed edit leaves no open handle on the
  // file.
  sqlite3_close(db);
}

std::u16string Utf16(std::string_view utf8) { return base::Utf8ToUtf16(utf8); }

class LocationDbFile : public testing::Test {
 protected:
  // Each test starts from a fresh file written with the program's own password.
  void SetUp() override { Write(file_); }

  TempDir dir_;
  // Declared after dir_ because its initializer uses dir_, and members are built in declaration
  // order.
  fs::path file_ = dir_ / "Mobile_DB.dat";
};

TEST_F(LocationDbFile, TableRoundTripsThroughTheFile) {
  dbfile::LocationDb db;
  std::string error;
  ASSERT_TRUE(dbfile::ReadLocationDb(file_, ado::kDatabasePassword, &db, &error)) << error;
  EXPECT_EQ(db.data_version, "2025-02-01");
  // Ten is the number of blocks in kSmallTsv, stored in the metadata by the writer.
  EXPECT_EQ(db.row_count, 10);
  EXPECT_EQ(dbfile::FormatTable(db.table, dbfile::TableFormat::kTsv), db_test::kSmallTsv);
  // Only the target is left in the folder: the writer leaves no temporary or journal file behind.
  EXPECT_EQ(db_test::FilesIn(dir_.path()), std::vector<std::string>{"Mobile_DB.dat"});
}

// Rows of a query on the file, each row's columns joined by "|".
std::vector<std::string> Rows(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot return from a function that
  // returns a value.
  EXPECT_EQ(sqlite3_open_v2(os::Utf8FromPath(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // A failed prepare leaves statement null, and the loop then yields no rows; sqlite3_finalize
  // accepts a null statement.
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      if (c > 0) row += '|';
      // A NULL column gives no text and adds nothing, so the row keeps its separators: a NULL
      // third column reads "area_codes|text|".
      if (const unsigned char* text = sqlite3_column_text(statement, c)) {
        row += reinterpret_cast<const char*>(text);
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// The schema and the metadata's keys and types, written out here as the
// files in use hold them: SQLite keeps each CREATE statement's text, so any
// change to how the writer makes them changes every new file.
TEST_F(LocationDbFile, TheSchemaAndMetadataAreThoseOfEveryFile) {
  // The shared body of all six triggers: any insert, update or delete on blocks or places removes
  // the lookup image and area codes from the metadata.
  const std::string drops =
      " BEGIN DELETE FROM zorvane_meta WHERE key IN ('lookup_image', "
      "'area_codes'); END";
  // The long statements are split over lines, which the missing-comma check
  // takes for a forgotten comma.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const std::vector<std::string> schema = {
      "table|zorvane_meta|CREATE TABLE zorvane_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID",
      "table|places|CREATE TABLE places(\n  id INTEGER PRIMARY KEY,\n  area TEXT NOT NULL,\n"
      "  t TEXT NOT NULL,\n  province TEXT NOT NULL,\n  city TEXT NOT NULL,\n"
      "  zip TEXT NOT NULL,\n  code TEXT NOT NULL)",
      "table|blocks|CREATE TABLE blocks(num INTEGER PRIMARY KEY, place INTEGER NOT NULL)",
      "view|Mobile|CREATE VIEW Mobile AS\n"
      "  SELECT b.num AS num, p.area AS area, p.t AS t, p.zip AS zip, p.code AS code,\n"
      "         p.province AS province, p.city AS city\n"
      "  FROM blocks b JOIN places p ON p.id = b.place",
      "trigger|blocks_insert_drops_image|CREATE TRIGGER blocks_insert_drops_image AFTER INSERT "
      "ON blocks" +
          drops,
      "trigger|blocks_update_drops_image|CREATE TRIGGER blocks_update_drops_image AFTER UPDATE "
      "ON blocks" +
          drops,
      "trigger|blocks_delete_drops_image|CREATE TRIGGER blocks_delete_drops_image AFTER DELETE "
      "ON blocks" +
          drops,
      "trigger|places_insert_drops_image|CREATE TRIGGER places_insert_drops_image AFTER INSERT "
      "ON places" +
          drops,
      "trigger|places_update_drops_image|CREATE TRIGGER places_update_drops_image AFTER UPDATE "
      "ON places" +
          drops,
      "trigger|places_delete_drops_image|CREATE TRIGGER places_delete_drops_image AFTER DELETE "
      "ON places" +
          drops,
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  EXPECT_EQ(Rows(file_,
                 "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL "
                 "ORDER BY rowid"),
            schema);
  // The third column is the value for text and integers, the byte length for blobs, and empty for
  // the image and area codes, whose contents vary with the data.
  const std::vector<std::string> meta = {
      "area_codes|text|",
      "data_version|text|2025-02-01",
      "format|text|zorvane-location-db 1",
      "lookup_image|blob|",
      "password_iterations|integer|3000",
      "password_salt|blob|16",
      "password_verifier|blob|32",
      "row_count|integer|10",
  };
  EXPECT_EQ(Rows(file_,
                 "SELECT key, typeof(value), CASE WHEN key IN ('lookup_image', 'area_codes') "
                 "THEN NULL WHEN typeof(value) = 'blob' THEN length(value) ELSE value END "
                 "FROM zorvane_meta ORDER BY key"),
            meta);
  // The page size is part of the fixed file layout checked here.
  EXPECT_EQ(Rows(file_, "PRAGMA page_size"), std::vector<std::string>{"4096"});
}

TEST_F(LocationDbFile, TheProgramsStatementIsARowidSearch) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(os::Utf8FromPath(file_).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  std::string error;
  // The plan of the program's statement for block "1380013"; error is only filled on failure, and
  // the size check prints it.
  const std::vector<std::string> plan = dbfile::ProgramQueryPlan(db, "1380013", &error);
  // Closed before the checks, so a failing ASSERT does not leave the handle open.
  sqlite3_close(db);
  ASSERT_EQ(plan.size(), 2u) << error;
  // One plan row per table of the Mobile view, aliases b and p: both must be primary-key look-ups,
  // not scans.
  EXPECT_TRUE(plan[0].starts_with("SEARCH b USING INTEGER PRIMARY KEY (rowid=?)")) << plan[0];
  EXPECT_TRUE(plan[1].starts_with("SEARCH p USING INTEGER PRIMARY KEY (rowid=?)")) << plan[1];
}

// Through the program's own data-access layer, with its connection text and
// statements: the quoted block finds its row; texts that the decomposition
// makes of bad input find none.
TEST_F(LocationDbFile, TheProgramReadsAreaAndCarrier) {
  ado::Initialize();
  ado::Connection connection;
  // The connection text is put together by hand here, with semicolons between its key=value parts.
  const std::u16string text = u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" +
                              file_.u16string() + u";Jet OLEDB:Database Password=" +
                              Utf16(ado::kDatabasePassword) + u";";
  ASSERT_TRUE(connection.Open(text, u"", u"", -1));
  struct Case {
    std::string block;
    std::string area;  // empty: no row
    std::string t;
  };
  // The first four blocks are in kSmallTsv; the last four, including 1380012 just below a listed
  // block, must find no row.
  const Case cases[] = {
      {"1380013", "北京", "中国移动"},
      {"1300000", "山东 济南", "中国联通"},
      {"1700000", "广东 广州", "中国移动(虚拟运营商)"},
      {"1678306", "重庆", "未知"},
      {"1380012", "", ""},
      {"0000000", "", ""},
      {"-1-2-4-9-1-1-2", "", ""},
      {"10000000", "", ""},
  };
  for (const Case& c : cases) {
    ado::Recordset rs;
    // The block is quoted as text while num comes from an INTEGER column; the TextBlock tampering
    // below shows that a text-typed num makes verify reject the statement as no longer an index
    // look-up.
    ASSERT_TRUE(rs.Open(Utf16("select * from Mobile where num='" + c.block + "'"), &connection, 3,
                        3, ado::kCmdText))
        << c.block;
    if (c.area.empty()) {
      // An empty area marks a case that must find no row.
      EXPECT_TRUE(rs.Eof()) << c.block;
      continue;
    }
    ASSERT_FALSE(rs.Eof()) << c.block;
    ado::Variant area, t;
    ASSERT_TRUE(rs.Collect(u"area", &area));
    ASSERT_TRUE(rs.Collect(u"t", &t));
    // The area must come back as a string variant, not just compare equal as text.
    EXPECT_EQ(area.vt, ado::kVtBstr);
    EXPECT_EQ(area.text, Utf16(c.area)) << c.block;
    EXPECT_EQ(t.text, Utf16(c.t)) << c.block;
  }
}

TEST_F(LocationDbFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  // The file's exact bytes, to show that none of the refused writes below touched it.
  const std::string before = db_test::ReadBytes(file_);
  dbfile::BlockTable other = SmallTable();
  // One block fewer than the file holds, so any write that reached the file would change its
  // bytes.
  other.blocks.pop_back();
  std::string error;

  // Refused before anything is written.
  EXPECT_FALSE(dbfile::WriteLocationDb(other, {"pass\tword", "v1"}, file_, &error));
  EXPECT_EQ(error, "the password contains a control character");
  // A blank in the data version is refused as well; the message is not checked here.
  EXPECT_FALSE(dbfile::WriteLocationDb(other, {"password", "2025 02"}, file_, &error));

  // Refused: the target is a folder, which a rename would not replace.
  fs::create_directory(dir_ / "folder.dat");
  // The folder is not empty, so it could not simply be removed either.
  db_test::WriteText(dir_ / "folder.dat" / "inside", "x");
  EXPECT_FALSE(dbfile::WriteLocationDb(other, {"password", "v1"}, dir_ / "folder.dat", &error));
  EXPECT_EQ(error,
            (dir_ / "folder.dat").string() + " exists and is not a regular file; not replacing it");

  EXPECT_EQ(db_test::ReadBytes(file_), before);
  // Neither refused write left a temporary file next to its target.
  EXPECT_EQ(db_test::FilesIn(dir_.path()),
            (std::vector<std::string>{"Mobile_DB.dat", "folder.dat"}));
}

TEST_F(LocationDbFile, ASuccessfulWriteReplacesTheFileAndKeepsItsPermissions) {
  // Modes are set and checked only where kFileModes says the file system keeps them.
  if (zorvane_test::kFileModes) {
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  dbfile::BlockTable smaller = SmallTable();
  // Three blocks instead of ten, so a file that was not replaced would show ten.
  smaller.blocks.resize(3);
  std::string error;
  ASSERT_TRUE(
      dbfile::WriteLocationDb(smaller, {ado::kDatabasePassword, "2025-03-01"}, file_, &error))
      << error;
  dbfile::LocationDb db;
  ASSERT_TRUE(dbfile::ReadLocationDb(file_, ado::kDatabasePassword, &db, &error)) << error;
  EXPECT_EQ(db.table.blocks.size(), 3u);
  EXPECT_EQ(db.data_version, "2025-03-01");
  if (zorvane_test::kFileModes) {
    // The replacement keeps the mode set above, not one of its own.
    EXPECT_EQ(fs::status(file_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  EXPECT_EQ(db_test::FilesIn(dir_.path()), std::vector<std::string>{"Mobile_DB.dat"});
}

TEST_F(LocationDbFile, AnotherPasswordLocksOutTheProgramsOwn) {
  // Overwrites the fixture's file with the same table under another password.
  Write(file_, "an0ther-Passw0rd");
  dbfile::LocationDb db;
  std::string error;
  EXPECT_FALSE(dbfile::ReadLocationDb(file_, ado::kDatabasePassword, &db, &error));
  // The refusal names the file and nothing of the password tried.
  EXPECT_EQ(error, "the password does not open " + file_.string());
  EXPECT_TRUE(dbfile::ReadLocationDb(file_, "an0ther-Passw0rd", &db, &error)) << error;

  ado::Initialize();
  ado::Connection connection;
  const std::u16string head = u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" +
                              file_.u16string() + u";Jet OLEDB:Database Password=";
  // The program's connection, with its built-in password in the text, is refused; the same text
  // with the other password opens the file.
  EXPECT_FALSE(connection.Open(head + Utf16(ado::kDatabasePassword) + u";", u"", u"", -1));
  EXPECT_TRUE(connection.Open(head + u"an0ther-Passw0rd;", u"", u"", -1));
}

TEST(DatabasePassword, AnyTextAPersonCanTypeIsTakenAndOpensTheFile) {
  // Semicolons, leading and trailing blanks, quotes and "=" are all characters the connection text
  // itself uses; each must be accepted, and FileConnectionText must carry it so that the file
  // opens.
  for (const char* password : {"a;b", " ab", "ab ", "\"quoted\"", "'x", "密码=1"}) {
    SCOPED_TRACE(password);
    // An empty result means the password is accepted.
    EXPECT_EQ(dbfile::CheckDatabasePassword(password), "");
    TempDir dir;
    Write(dir / "m.dat", password);
    ado::Connection connection;
    EXPECT_TRUE(
        connection.Open(ado::FileConnectionText((dir / "m.dat").string(), password), u"", u"", -1));
  }
  for (const char* password : {"", "a\tb", "a\nb", "\x7F", "\xFF\xFE"}) {
    // Refused: the empty password, tab, newline, DEL and bytes that are not valid UTF-8.
    EXPECT_NE(dbfile::CheckDatabasePassword(password), "") << password;
  }
}

struct Tampering {
  const char* name;
  std::string sql;
  // The expected message, which the check prefixes with the file path and ": ".
  std::string error;  // after "<file>: "
};

class VerifyFindsDamage : public testing::TestWithParam<Tampering> {};

TEST_P(VerifyFindsDamage, AndSaysWhat) {
  TempDir dir;
  const fs::path file = dir / "m.dat";
  Write(file);
  dbfile::Verified verified;
  std::string error;
  // The untouched file passes first, so the failure after the edit comes from the edit alone.
  ASSERT_TRUE(dbfile::VerifyLocationDb(file, ado::kDatabasePassword, &verified, &error)) << error;
  EXPECT_EQ(verified.rows, 10);

  Edit(file, GetParam().sql);
  EXPECT_FALSE(dbfile::VerifyLocationDb(file, ado::kDatabasePassword, &verified, &error));
  // The message names the file first, then the one problem found.
  EXPECT_EQ(error, file.string() + ": " + GetParam().error);
}

// ImageBit trace: for an image of length L it keeps bytes 1 to L-33, puts a zero byte in place of
// byte L-32 and keeps bytes L-31 to L, so the length stays L; with L = 100, byte 68 is replaced
// and bytes 69 to 100, the last 32, are untouched.
INSTANTIATE_TEST_SUITE_P(
    Files, VerifyFindsDamage,
    testing::Values(
        // One bit of the image's string pool (its last bytes before the checksum).
        Tampering{"ImageBit",
                  "UPDATE zorvane_meta SET value = CAST(substr(value, 1, length(value) - 33) || "
                  "x'00' || substr(value, length(value) - 31) AS BLOB) WHERE key = 'lookup_image'",
                  "lookup image: checksum mismatch (the image is damaged)"},
        Tampering{"ImageMissing", "DELETE FROM zorvane_meta WHERE key = 'lookup_image'",
                  "the file has no lookup image"},
        Tampering{"RowCount", "UPDATE zorvane_meta SET value = 11 WHERE key = 'row_count'",
                  "the metadata says 11 rows, Mobile has 10, of which 10 are distinct blocks"},
        Tampering{"RowRemoved", "DELETE FROM blocks WHERE num = 1380013",
                  "the metadata says 10 rows, Mobile has 9, of which 9 are distinct blocks"},
        // An edit of the tables drops the image, so that no reader answers
        // from it; verify wants it back.
        Tampering{"RowChanged",
                  "UPDATE blocks SET place = (SELECT place FROM blocks WHERE num = 1300000) "
                  "WHERE num = 1380013",
                  "the file has no lookup image"},
        // Without its trigger the image still says 1380013 is 北京 中国移动.
        Tampering{"RowChangedWithoutTrigger",
                  "DROP TRIGGER blocks_update_drops_image; "
                  "UPDATE blocks SET place = (SELECT place FROM blocks WHERE num = 1300000) "
                  "WHERE num = 1380013",
                  "lookup image: block 1380013 differs from the table"},
        Tampering{"TriggerDropped", "DROP TRIGGER places_delete_drops_image",
                  "the trigger places_delete_drops_image that keeps the lookup image in step is "
                  "missing"},
        Tampering{"AreaNotFormed", "UPDATE places SET area = '北京 北京' WHERE area = '北京'",
                  "block 1380013: area \"北京 北京\" should be \"北京\""},
        Tampering{"UnknownCarrier", "UPDATE places SET t = '中国铁通' WHERE t = '中国广电'",
                  "block 1920000: unknown carrier \"中国铁通\""},
        Tampering{"TextBlock",
                  "DROP VIEW Mobile; CREATE VIEW Mobile AS SELECT CAST(b.num AS TEXT) "
                  "AS num, p.area AS area, p.t AS t FROM blocks b JOIN places p "
                  "ON p.id = b.place",
                  "the program's statement is not an index look-up"}),
    [](const testing::TestParamInfo<Tampering>& param_info) {
      // Each case's name becomes the test's name suffix, so names must be unique and made only of
      // letters, digits and underscores.
      return std::string(param_info.param.name);
    });

TEST(VerifyRefuses, FilesThatAreNotLocationDatabases) {
  TempDir dir;
  // Plain text, not an SQLite file.
  db_test::WriteText(dir / "text.dat", "not a database at all, just text that is long enough....");
  // A real SQLite file with a Mobile table but no zorvane_meta, which verify reports by SQLite's
  // own error.
  zorvane_test::WriteSqliteDb(dir / "plain.dat",
                              "CREATE TABLE Mobile(num TEXT, area TEXT, t TEXT)");
  dbfile::Verified verified;
  std::string error;
  EXPECT_FALSE(
      dbfile::VerifyLocationDb(dir / "missing.dat", ado::kDatabasePassword, &verified, &error));
  // The system's own words for a missing file.
  os::Error missing;
  // Opening the missing file fills missing with the system's message, so the check does not
  // hard-code text that differs from one system to another.
  os::File::OpenPath(dir / "missing.dat", os::File::Open::kRead, &missing);
  EXPECT_EQ(error, "cannot read " + (dir / "missing.dat").string() + ": " + missing.text);
  EXPECT_FALSE(
      dbfile::VerifyLocationDb(dir / "text.dat", ado::kDatabasePassword, &verified, &error));
  // Only the start is checked; the rest of the message comes from SQLite.
  EXPECT_TRUE(error.starts_with((dir / "text.dat").string() + " is not a location database"))
      << error;
  EXPECT_FALSE(
      dbfile::VerifyLocationDb(dir / "plain.dat", ado::kDatabasePassword, &verified, &error));
  EXPECT_EQ(error, (dir / "plain.dat").string() +
                       " is not a location database (no such table: zorvane_meta)");
}

}  // namespace
