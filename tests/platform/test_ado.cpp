// The data-access layer against fixture database files: connection text,
// the failure table, value kinds, cursors, and that the file stays untouched.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/fsuid.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "os/os.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "tests/support/fixture_db.h"

namespace {

namespace fs = std::filesystem;
using zorvane_test::TempDir;
using zorvane_test::WriteProviderDb;
using zorvane_test::WriteSqliteDb;

// The narrow and wide forms must hold the same characters: the narrow one goes to the fixture
// writer, the wide one into connection texts.
constexpr char kPassword[] = "Rk#5pLx%qN2*zVm8^";
constexpr char16_t kPassword16[] = u"Rk#5pLx%qN2*zVm8^";

// The first row is complete; the second has NULL area, zip and code, which the null tests read.
constexpr char kMobileTable[] =
    "CREATE TABLE Mobile(num TEXT, area TEXT, t TEXT, zip TEXT, code TEXT);"
    "CREATE UNIQUE INDEX mobile_num ON Mobile(num);"
    "INSERT INTO Mobile VALUES ('1380013', '北京', '中国移动', '100000', '010'),"
    "  ('1300000', NULL, '中国联通', NULL, NULL);";

// An empty password leaves the password item out entirely; the open then reports a wrong password,
// as one case below expects.
std::u16string ConnectionText(const fs::path& file, std::u16string_view password = kPassword16) {
  std::u16string text = u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + file.u16string();
  if (!password.empty()) {
    text += u";Jet OLEDB:Database Password=";
    text += password;
    text += u";";
  }
  return text;
}

// The user and password arguments are empty, so only the connection text decides the outcome.
ado::Status Open(ado::Connection& connection, std::u16string_view text) {
  return connection.Open(text, u"", u"", ado::kCmdUnspecified);
}

// Widens each byte to one char16_t, which is only correct for ASCII; it is used for digits and
// fixed English text.
std::u16string Ascii(std::string_view text) { return {text.begin(), text.end()}; }

// The text of one field of the current row, or the description of the failure.
std::u16string FieldText(const ado::Recordset& recordset, std::u16string_view field) {
  ado::Variant value;
  // A failed Collect is turned into text with an "error: " prefix, so tests can compare failures
  // and values in one EXPECT_EQ.
  ado::Status status = recordset.Collect(field, &value);
  if (!status) return u"error: " + status.description();
  return value.text;
}

// Changes the current directory for one test.
class ScopedCurrentDirectory {
 public:
  // Saves the current folder before changing it and restores it in the destructor, so relative
  // Data Source values resolve against the temporary folder only for that test.
  explicit ScopedCurrentDirectory(const fs::path& to) : before_(fs::current_path()) {
    fs::current_path(to);
  }
  ~ScopedCurrentDirectory() { fs::current_path(before_); }

 private:
  fs::path before_;
};

class AdoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // db_ lives in Source, and the relative-path cases name "Source\\Mobile_DB.dat", so the folder
    // must exist first.
    fs::create_directory(dir_ / "Source");
    WriteProviderDb(db_, kPassword, kMobileTable);
  }

  ado::Status OpenDb(ado::Connection& connection) { return Open(connection, ConnectionText(db_)); }

  ado::Status Query(ado::Recordset& recordset, ado::Connection& connection, std::u16string_view sql,
                    std::int32_t options = ado::kCmdText) {
    // Passes fixed values 3 and 3 for the two middle arguments; the options default to kCmdText,
    // so the text is run as SQL.
    return recordset.Open(sql, &connection, 3, 3, options);
  }

  // Declared before db_ because members are initialized in declaration order, and db_'s
  // initializer uses dir_.
  TempDir dir_;
  fs::path db_ = dir_ / "Source" / "Mobile_DB.dat";
};

// ---- Connection text ----

TEST_F(AdoTest, ConnectionTextIsParsedAsTheProviderReadsIt) {
  // The password holds a semicolon and a single quote, so it opens only when the connection text
  // quotes it correctly.
  WriteProviderDb(dir_ / "quoted.dat", "p;w'd");
  // Relative Data Source values resolve against the current folder, so it is moved into the
  // temporary folder for the cases.
  ScopedCurrentDirectory here(dir_.path());
  const std::u16string abs = db_.u16string();
  struct Case {
    std::u16string text;
    std::u16string error;  // empty: opens
  } cases[] = {
      {ConnectionText(db_), u""},
      {u"  provider = microsoft.jet.oledb.4.0 ;DATA SOURCE =  " + abs +
           u"  ; jet oledb:database password =  Rk#5pLx%qN2*zVm8^  ",
       u""},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Source\\Mobile_DB.dat;"
       u"Jet OLEDB:Database Password=Rk#5pLx%qN2*zVm8^",
       u""},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=.\\Source/Mobile_DB.dat;"
       u"Jet OLEDB:Database Password=Rk#5pLx%qN2*zVm8^;;",
       u""},
      {u";Persist Security Info=False; Mode = Read ;Provider=Microsoft.Jet.OLEDB.4.0;"
       u"Data Source=" +
           abs + u";Jet OLEDB:Database Password=Rk#5pLx%qN2*zVm8^;",
       u""},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=quoted.dat;"
       u"Jet OLEDB:Database Password=\"p;w'd\"",
       u""},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source='quoted.dat' ;"
       u"Jet OLEDB:Database Password='p;w''d';",
       u""},
      // A semicolon that is not quoted ends the value.
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=quoted.dat;"
       u"Jet OLEDB:Database Password=p;w'd;",
       u"连接字符串的格式不正确：每一项都应为“名称=值”，引号必须成对。"},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=quoted.dat;"
       u"Jet OLEDB:Database Password=\"p;w'd",
       u"连接字符串的格式不正确：每一项都应为“名称=值”，引号必须成对。"},
      {u"Provider=SQLOLEDB; Data Source=" + abs,
       u"未找到提供程序“SQLOLEDB”。该程序可能未正确安装。"},
      {u"Provider=Microsoft.Jet.OLEDB.3.51; Data Source=" + abs,
       u"未找到提供程序“Microsoft.Jet.OLEDB.3.51”。该程序可能未正确安装。"},
      {u"Data Source=" + abs, u"连接字符串中没有指定提供程序（Provider）。"},
      {u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source= ;",
       u"连接字符串中没有指定数据源（Data Source）。"},
  };
  for (const Case& c : cases) {
    // Going through fs::path turns the UTF-16 text into printable narrow text for the trace.
    SCOPED_TRACE(fs::path(c.text).string());
    ado::Connection connection;
    ado::Status status = Open(connection, c.text);
    EXPECT_EQ(status.description(), c.error);
    // The connection must be open exactly when no error was expected.
    EXPECT_EQ(connection.IsOpen(), c.error.empty());
  }
}

TEST_F(AdoTest, PathWithCharactersSpecialInUrisOpensThatFile) {
  // Were the path not escaped, "%41" would name "A" and "?" would start the
  // URI's parameters (which Windows does not allow in a name).
#ifdef _WIN32
  const fs::path folder = dir_.path() / u8"数据 #%41&=+[]'";
  const fs::path file = folder / "a%20b#x.dat";
#else
  // "?" can only be tested on POSIX, and "%41" must not be taken as an escape, so the file is
  // found only if the path reaches SQLite unaltered.
  const fs::path folder = dir_.path() / u8"数据 ?#%41&=+[]'";
  const fs::path file = folder / "a%20b?x.dat";
#endif
  fs::create_directory(folder);
  WriteProviderDb(file, kPassword, kMobileTable);
  ado::Connection connection;
  ado::Status status =
      Open(connection, u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + file.u16string() +
                           u"\";Jet OLEDB:Database Password=" + kPassword16);
  // The description is converted through fs::path so a failure prints readably.
  ASSERT_TRUE(status) << fs::path(status.description()).string();
  ado::Recordset recordset;
  ASSERT_TRUE(recordset.Open(u"select * from Mobile where num='1380013'", &connection, 3, 3, 1));
  EXPECT_EQ(FieldText(recordset, u"area"), u"北京");
}

// The program builds its connection texts, with every value inserted as it
// is; only a value the grammar would read otherwise is quoted.
TEST(ConnectionTextMaking, EveryValueReadsBackExactly) {
  const std::u16string values[] = {
      u"Source\\Mobile_DB.dat",
      u"Rk#5pLx%qN2*zVm8^",
      u"a;b",
      u" lead",
      u"trail ",
      u"\"q\"",
      u"'s",
      u"x\"y'z",
      u"k=v",
      u"数据库.dat",
      u"",
  };
  // Each value is tried both as path and as password, giving 11 × 11 = 121 texts, including the
  // empty value and values with semicolons, blanks, both quote kinds and "=".
  for (const std::u16string& path : values) {
    for (const std::u16string& password : values) {
      const std::u16string text = ado::MakeConnectionText(path, password);
      ado::ConnectionSettings settings;
      ASSERT_TRUE(ado::ParseConnectionText(text, &settings)) << fs::path(text).string();
      EXPECT_EQ(settings.provider, u"Microsoft.Jet.OLEDB.4.0");
      EXPECT_EQ(settings.data_source, path) << fs::path(text).string();
      EXPECT_EQ(settings.password, password) << fs::path(text).string();
    }
  }
  // What needs no quotes goes in as it is.
  EXPECT_EQ(ado::MakeConnectionText(u"Source\\Mobile_DB.dat", u"Rk#5pLx%qN2*zVm8^"),
            u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=Source\\Mobile_DB.dat;"
            u"Jet OLEDB:Database Password=Rk#5pLx%qN2*zVm8^;");
  // With an empty password there is no password item and no trailing semicolon.
  EXPECT_EQ(ado::MakeConnectionText(u"a.dat", u""),
            u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=a.dat");
}

// A path is bytes: whatever bytes name a file, the connection opens that file.
TEST(ConnectionTextMaking, AnyPathTravelsAsItsBytes) {
  const std::string paths[] = {
      "/tmp/plain.dat",
      "/tmp/f\xC3\xB6n.dat" /* ö */,
      "/tmp/\xF0\x9F\x98\x80.dat" /* an emoji */,
      "/tmp/bad\xFF\xFEutf8.dat",
      "/tmp/back\\slash.dat",
      "/tmp/\xED\xB2\x80.dat" /* a surrogate */,
      "relative/\x80.dat",
  };
  for (const std::string& path : paths) {
    // The bytes must survive a round trip even when they are not valid UTF-8, as with the FF FE
    // and the encoded surrogate; a backslash in a POSIX name stays a backslash.
    EXPECT_EQ(ado::PathOfDataSource(ado::DataSourceOfPath(path)), path) << path;
  }
  // A backslash the program writes itself is a folder separator.
  EXPECT_EQ(ado::PathOfDataSource(u"Source\\Mobile_DB.dat"),
            "Source" + std::string(1, fs::path::preferred_separator) + "Mobile_DB.dat");
}

TEST_F(AdoTest, FilesWithAnyNameOpenThroughTheirPath) {
  for (const char* name : {
           "semi;colon.dat",
           " leading blank",
           "f\xC3\xB6n.dat",
           "\xF0\x9F\x98\x80",
           "\xE5\x8F\xB7\xE6\xAE\xB5 \xE6\x95\xB0\xE6\x8D\xAE.dat" /* 号段 数据 */,
#ifndef _WIN32  // names Windows does not allow
           "trailing blank ",
           "\"quoted\"",
           "bad\xFF\xFE.dat",
           "back\\slash",
#endif
       }) {
    // The name is given as UTF-8 bytes, and the connection text is built from the path's own
    // bytes, so names that cannot be written in a plain connection text are still reachable.
    const fs::path file = dir_.path() / os::PathFromUtf8(name);
    WriteProviderDb(file, kPassword, kMobileTable);
    ado::Connection connection;
    ado::Status status =
        Open(connection, ado::FileConnectionText(os::Utf8FromPath(file), kPassword));
    ASSERT_TRUE(status) << name << ": " << fs::path(status.description()).string();
    ado::Recordset recordset;
    ASSERT_TRUE(recordset.Open(u"select * from Mobile where num='1380013'", &connection, 3, 3, 1));
    EXPECT_EQ(FieldText(recordset, u"area"), u"北京") << name;
  }
}

// ---- Failures at open ----

TEST_F(AdoTest, OpenFailsWithADescriptionNamingTheCause) {
  const fs::path missing = dir_ / "Source" / "missing.dat";
  const fs::path empty = dir_ / "empty.dat";
  const fs::path noise = dir_ / "noise.dat";
  const fs::path text = dir_ / "text.dat";
  const fs::path other = dir_ / "other.dat";
  const fs::path wrong_format = dir_ / "wrong_format.dat";
  const fs::path no_verifier = dir_ / "no_verifier.dat";
  // An empty file, random bytes, a short text file, a plain SQLite file and two provider files
  // with a broken meta table must all fail with the same "not ours" description.
  std::ofstream(empty, std::ios::binary).flush();
  {
    // A fixed seed makes the noise file identical on every run.
    std::mt19937 random(7);
    std::ofstream out(noise, std::ios::binary);
    for (int i = 0; i < 8192; ++i) out.put(static_cast<char>(random()));
  }
  std::ofstream(text) << "Standard Jet DB\n";
  WriteSqliteDb(other, kMobileTable);
  WriteProviderDb(wrong_format, kPassword,
                  "UPDATE zorvane_meta SET value = 'zorvane-location-db 2' WHERE key = 'format'");
  WriteProviderDb(no_verifier, kPassword,
                  "DELETE FROM zorvane_meta WHERE key = 'password_verifier'");
  // Found by the database fuzzer: the count is read before the password is
  // checked, and this one would keep the open deriving for many minutes.
  const fs::path endless = dir_ / "endless.dat";
  // An iteration count this large must be refused before deriving begins, so the open fails
  // quickly as "not ours".
  WriteProviderDb(endless, kPassword,
                  "UPDATE zorvane_meta SET value = 2147483647 WHERE key = 'password_iterations'");

  // Builds the expected description for a file that is not in the provider's format, with the path
  // in it.
  auto not_ours = [](const fs::path& p) {
    return u"无法识别的数据库格式“" + p.u16string() + u"”。";
  };
  struct Case {
    std::u16string text;
    std::u16string error;
  } cases[] = {
      {ConnectionText(missing), u"找不到文件“" + missing.u16string() + u"”。"},
      {ConnectionText(dir_ / "nowhere" / "x.dat"),
       u"找不到文件“" + (dir_ / "nowhere" / "x.dat").u16string() + u"”。"},
      {ConnectionText(empty), not_ours(empty)},
      {ConnectionText(noise), not_ours(noise)},
      {ConnectionText(text), not_ours(text)},
      {ConnectionText(dir_ / "Source"), not_ours(dir_ / "Source")},
      {ConnectionText(other), not_ours(other)},
      {ConnectionText(wrong_format), not_ours(wrong_format)},
      {ConnectionText(no_verifier), not_ours(no_verifier)},
      {ConnectionText(endless), not_ours(endless)},
      {ConnectionText(db_, u"Rk#5pLx%qN2*zVm8"), u"不是有效的密码。"},
      {ConnectionText(db_, u"rk#5plx%qn2*zvm8^"), u"不是有效的密码。"},
      {ConnectionText(db_, u""), u"不是有效的密码。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.text).string());
    ado::Connection connection;
    EXPECT_EQ(Open(connection, c.text).description(), c.error);
    EXPECT_FALSE(connection.IsOpen());
  }
  // Opening a missing file must not leave a new empty file behind.
  EXPECT_FALSE(fs::exists(missing)) << "a failed open must not create the file";
}

#ifndef _WIN32  // POSIX permissions and file-system user ids
TEST_F(AdoTest, UnreadableFileIsReportedAsSuch) {
  // With no permissions, only root could still read the file.
  fs::permissions(db_, fs::perms::none);
  // Root reads every file; drop to another user's file access for the open.
  const bool root = geteuid() == 0;
  // setfsuid changes only the id used for file access checks, so root's open fails the way another
  // user's would.
  if (root) setfsuid(65534);
  ado::Connection connection;
  ado::Status status = Open(connection, ConnectionText(db_));
  // Restored before the checks, so later file work in the test and its cleanup runs with root's
  // access again.
  if (root) setfsuid(0);
  EXPECT_EQ(status.description(), u"无法打开文件“" + db_.u16string() + u"”：没有读取它的权限。");
  EXPECT_FALSE(connection.IsOpen());
}
#endif

TEST_F(AdoTest, ConnectionOpensOnceAndClosesAnyNumberOfTimes) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  // A second Open while open fails and leaves the first connection open.
  EXPECT_EQ(OpenDb(connection).description(), u"对象打开时，不允许操作。");
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_TRUE(connection.Close());
  EXPECT_FALSE(connection.IsOpen());
  // Closing an already closed connection succeeds.
  EXPECT_TRUE(connection.Close());
  EXPECT_TRUE(OpenDb(connection));
  EXPECT_TRUE(connection.IsOpen());
}

// ---- Record set ----

TEST_F(AdoTest, LookupReadsTheRowOfTheBlock) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  ado::Recordset recordset;
  ASSERT_TRUE(Query(recordset, connection, u"select * from Mobile where num='1380013'"));
  EXPECT_FALSE(recordset.Eof());
  EXPECT_EQ(FieldText(recordset, u"area"), u"北京");
  // Field names match regardless of case: "T" finds column t and "Area" finds area.
  EXPECT_EQ(FieldText(recordset, u"T"), u"中国移动");
  EXPECT_EQ(FieldText(recordset, u"Area"), u"北京");
  ado::Variant null_area;
  // The same record set is reused after Close for the second query.
  ASSERT_TRUE(recordset.Close());
  ASSERT_TRUE(Query(recordset, connection, u"select * from Mobile where num='1300000'"));
  ASSERT_TRUE(recordset.Collect(u"area", &null_area));
  // A NULL column comes back with kind kVtNull rather than as an empty text.
  EXPECT_EQ(null_area.vt, ado::kVtNull);
  EXPECT_EQ(FieldText(recordset, u"t"), u"中国联通");
}

// Statements that differ only in their literals share one prepared shape; the
// literals must still reach the statement exactly, and texts the shape cannot
// carry must still run as written.
TEST_F(AdoTest, LiteralsReachTheStatementWhetherOrNotItsShapeIsKept) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  struct {
    std::u16string_view sql;
    std::optional<std::u16string_view> first_field;  // of the only row; nothing: no row
  } const cases[] = {
      {u"select * from Mobile where num='1380013'", u"1380013"},
      {u"select * from Mobile where num='1300000'", u"1300000"},
      {u"select * from Mobile where num='1999999'", std::nullopt},
      {u"select * from Mobile where num='1380013' -- it's a comment", u"1380013"},
      {u"select * from Mobile /* 'x' */ where num='1300000';", u"1300000"},
      {u"select 'it''s' as num", u"it's"},
      {u"select '' as num", u""},
      {u"select \"num\" from Mobile where \"num\"='1380013'", u"1380013"},
      {u"select hex(X'4142') as num", u"4142"},
      {u"select 'a' || ? as num", u""},  // a parameter of its own, unbound: null
      {u"select name as num from pragma_table_info('Mobile') where cid=0", u"num"},
      {u"select * from 'Mobile' where num='1380013'", u"1380013"},  // a string as a name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sql.begin(), c.sql.end()));
    ado::Recordset recordset;
    ASSERT_TRUE(Query(recordset, connection, c.sql));
    ASSERT_EQ(recordset.Eof(), !c.first_field.has_value());
    if (!c.first_field) continue;
    ado::Variant value;
    ASSERT_TRUE(recordset.Collect(u"num", &value));
    // A null, such as the unbound parameter's result, is compared as empty text.
    EXPECT_EQ(value.vt == ado::kVtNull ? u"" : value.text, *c.first_field);
  }
}

TEST_F(AdoTest, ManyShapesInTurnStayCorrect) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  // The second round asks again for shapes the first round pushed out, so they must be rebuilt
  // correctly.
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 40; ++k) {
      // Forty shapes, more than a connection keeps.
      std::u16string sql =
          u"select num, " + Ascii(std::to_string(k)) + u" as k from Mobile where num='1380013'";
      ado::Recordset recordset;
      ASSERT_TRUE(Query(recordset, connection, sql));
      ado::Variant value;
      ASSERT_TRUE(recordset.Collect(u"k", &value));
      // k differs in each statement, so a stale statement would show up here as a wrong number.
      EXPECT_EQ(value.integer, k);
    }
  }
}

// A file made so that the program's statement never ends: the read stops
// with a description instead of hanging the program.
TEST_F(AdoTest, AStatementThatNeverEndsIsStopped) {
  const fs::path endless = dir_ / "endless.dat";
  // The recursive part has no end condition, so the view yields rows without end.
  WriteProviderDb(endless, kPassword,
                  "CREATE VIEW Mobile AS WITH RECURSIVE c(x) AS "
                  "(SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS num, 'a' AS area, "
                  "'t' AS t FROM c;");
  ado::Connection connection;
  ASSERT_TRUE(Open(connection, ConnectionText(endless)));
  // The stop must happen for both cursor locations, and the record set must stay closed
  // afterwards.
  for (std::int32_t location : {ado::kUseClient, ado::kUseServer}) {
    ado::Recordset recordset;
    ASSERT_TRUE(recordset.SetCursorLocation(location));
    const ado::Status status =
        Query(recordset, connection, u"select * from Mobile where num='1380013'");
    EXPECT_FALSE(status) << location;
    // Only a word of the description is checked, not its full text.
    EXPECT_NE(status.description().find(u"工作量"), std::u16string::npos) << location;
    EXPECT_FALSE(recordset.IsOpen());
  }
  // The connection still answers an ordinary statement.
  ado::Recordset recordset;
  // A stopped statement must not leave the connection unusable.
  EXPECT_TRUE(Query(recordset, connection, u"select * from Mobile limit 3"));
}

TEST_F(AdoTest, EmptyResultIsAtItsEndAtOnce) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  // Every cursor location must open an empty result and report Eof at once.
  for (std::int32_t location : {ado::kUseNone, ado::kUseServer, ado::kUseClient}) {
    ado::Recordset recordset;
    ASSERT_TRUE(recordset.SetCursorLocation(location));
    ASSERT_TRUE(Query(recordset, connection, u"select * from Mobile where num='0000000'"));
    EXPECT_TRUE(recordset.IsOpen());
    EXPECT_TRUE(recordset.Eof());
    const std::u16string no_row =
        u"BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。";
    // Collect and MoveNext both fail with the no-current-record description, Collect's with
    // FieldText's prefix.
    EXPECT_EQ(FieldText(recordset, u"area"), u"error: " + no_row);
    EXPECT_EQ(recordset.MoveNext().description(), no_row);
  }
}

TEST_F(AdoTest, RecordSetFailuresCarryADescription) {
  WriteProviderDb(dir_ / "no_mobile.dat", kPassword, "CREATE TABLE Other(num TEXT)");
  ado::Connection without_mobile;
  ASSERT_TRUE(Open(without_mobile, ConnectionText(dir_ / "no_mobile.dat")));
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  // Never opened, so it counts as unusable, the same as a null connection.
  ado::Connection closed;

  const std::u16string unusable = u"连接无法用于执行此操作。在此上下文中它可能已被关闭或无效。";
  const std::u16string rejected = u"数据库引擎无法执行该语句（";
  struct Case {
    ado::Connection* connection;
    std::u16string source;
    std::int32_t options;
    // Options 1 run the source as SQL, 2 read it as a table name, and 4 is refused as a bad
    // argument.
    std::u16string error;  // the description, or its beginning when it ends in "（"
  } cases[] = {
      {nullptr, u"select * from Mobile", 1, unusable},
      {&closed, u"select * from Mobile", 1, unusable},
      {&without_mobile, u"select * from Mobile where num='1380013'", 1,
       rejected + u"no such table: Mobile）。"},
      {&without_mobile, u"Mobile", 2, rejected + u"no such table: Mobile）。"},
      {&connection, u"select * from Mobile where number='1380013'", 1,
       rejected + u"no such column: number）。"},
      {&connection, u"selec * from Mobile", 1, rejected},
      {&connection, u"Mobile; DROP TABLE Mobile", 2,
       rejected + u"no such table: Mobile; DROP TABLE Mobile）。"},
      {&connection, u"select * from Mobile; delete from Mobile", 1,
       u"在 SQL 语句结尾之后找到字符。"},
      {&connection, u"delete from Mobile", 1, u"数据库以只读方式打开，不能执行修改数据的语句。"},
      {&connection, u"", 1, u"没有为记录集指定命令文本或表名。"},
      {&connection, u"  -- nothing", 1, u"没有为记录集指定命令文本或表名。"},
      {&connection, u"Mobile", 4, u"参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.source).string());
    ado::Recordset recordset;
    ado::Status status = recordset.Open(c.source, c.connection, 3, 3, c.options);
    // Descriptions that end in the opening bracket are only prefixes, since the engine's own
    // message follows them.
    if (c.error.ends_with(u"（")) {
      EXPECT_TRUE(status.description().starts_with(c.error))
          << fs::path(status.description()).string();
    } else {
      EXPECT_EQ(status.description(), c.error);
    }
    EXPECT_FALSE(recordset.IsOpen());
    // A failed open leaves the record set closed and at its end.
    EXPECT_TRUE(recordset.Eof());
  }
}

TEST_F(AdoTest, RecordSetStateRules) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  ado::Recordset recordset;
  const std::u16string closed = u"对象关闭时，不允许操作。";
  EXPECT_EQ(FieldText(recordset, u"area"), u"error: " + closed);
  EXPECT_EQ(recordset.MoveNext().description(), closed);
  EXPECT_TRUE(recordset.Close());

  // Values outside 1 to 3 are refused and leave the location at its default, kUseClient.
  for (std::int32_t bad : {0, 4, -1}) EXPECT_FALSE(recordset.SetCursorLocation(bad));
  EXPECT_EQ(recordset.cursor_location(), ado::kUseClient);
  EXPECT_TRUE(recordset.SetCursorLocation(ado::kUseServer));
  EXPECT_EQ(recordset.cursor_location(), ado::kUseServer);

  // A trailing semicolon and blanks after the one statement are accepted.
  ASSERT_TRUE(Query(recordset, connection, u"select * from Mobile where num='1380013';  "));
  EXPECT_EQ(Query(recordset, connection, u"select 1").description(), u"对象打开时，不允许操作。");
  EXPECT_EQ(FieldText(recordset, u"province"),
            u"error: 在对应所需名称或序数的集合中，未找到项目。");
  // An empty filter is accepted and a real one refused; either way the current row stays as it
  // was, as the next check shows.
  EXPECT_TRUE(recordset.SetFilter(u""));
  EXPECT_FALSE(recordset.SetFilter(u"num = '1380013'"));
  EXPECT_EQ(FieldText(recordset, u"area"), u"北京");
  EXPECT_TRUE(recordset.Close());
  EXPECT_FALSE(recordset.IsOpen());
  // Close on a closed record set succeeds, like Connection::Close.
  EXPECT_TRUE(recordset.Close());
}

TEST_F(AdoTest, TableSourceReadsEveryRowOfThatTableOnly) {
  // Replaces the fixture with a table whose name holds a double quote, plus an empty Mobile table.
  WriteProviderDb(
      db_, kPassword,
      "CREATE TABLE \"we\"\"ird\"(x TEXT); INSERT INTO \"we\"\"ird\" VALUES ('a'), ('b');"
      "CREATE TABLE Mobile(num TEXT)");
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  ado::Recordset recordset;
  // The name is passed as it is, with its quote, and the result must be that table's two rows.
  ASSERT_TRUE(Query(recordset, connection, u"we\"ird", ado::kCmdTable));
  std::u16string seen;
  while (!recordset.Eof()) {
    seen += FieldText(recordset, u"x");
    ASSERT_TRUE(recordset.MoveNext());
  }
  EXPECT_EQ(seen, u"ab");
}

// ---- Values ----

struct ValueCase {
  const char* declared;  // the column's declared type; "" for none
  const char* stored;    // an SQL literal
  std::uint16_t vt;
  std::int64_t integer = 0;
  double real = 0;
  std::u16string text = {};
  std::vector<std::uint8_t> bytes = {};
};

TEST_F(AdoTest, ValuesTakeTheKindOfTheDeclaredTypeOrTheirOwn) {
  // BYTE 300, SMALLINT 40000 and LONG 4294967296 do not fit their types and widen to the next kind
  // that holds them. SINGLE 0.1 keeps float precision, and 1e300 becomes R8. CURRENCY is scaled by
  // 10000: 12.34 → 123400. DATETIME counts days from 1899-12-30: 2011-05-03 is 40666, and 14:07:09
  // adds 50829/86400. '1899-12-29 06:00:00' is −1 day and 6 hours, so −1.25. An impossible date
  // and plain words stay text.
  const ValueCase cases[] = {
      {"YESNO", "1", ado::kVtBool, -1},
      {"YESNO", "0", ado::kVtBool, 0},
      {"BIT", "-1", ado::kVtBool, -1},
      {"BYTE", "200", ado::kVtUI1, 200},
      {"BYTE", "300", ado::kVtI4, 300},  // too large for the type: kept as it is
      {"SHORT", "-5", ado::kVtI2, -5},
      {"SMALLINT", "40000", ado::kVtI4, 40000},
      {"LONG", "2147483647", ado::kVtI4, 2147483647},
      {"LONG", "4294967296", ado::kVtI8, 4294967296},
      {"INTEGER", "-7", ado::kVtI4, -7},
      {"SINGLE", "2.5", ado::kVtR4, 0, 2.5},
      {"SINGLE", "0.1", ado::kVtR4, 0, static_cast<double>(0.1f)},
      {"SINGLE", "1e300", ado::kVtR8, 0, 1e300},
      {"DOUBLE", "2.5", ado::kVtR8, 0, 2.5},
      {"FLOAT", "3", ado::kVtR8, 0, 3.0},
      {"CURRENCY", "12.34", ado::kVtCurrency, 123400},
      {"CURRENCY", "-5", ado::kVtCurrency, -50000},
      {"DATETIME", "'2011-05-03 14:07:09'", ado::kVtDate, 0, 40666 + 50829.0 / 86400},
      {"DATETIME", "'2011-05-03'", ado::kVtDate, 0, 40666},
      {"DATETIME", "'1899-12-29 06:00:00'", ado::kVtDate, 0, -1.25},
      {"DATETIME", "40666.5", ado::kVtDate, 0, 40666.5},
      {"DATETIME", "'2011-02-30 00:00:00'", ado::kVtBstr, 0, 0, u"2011-02-30 00:00:00"},
      {"DATETIME", "'soon'", ado::kVtBstr, 0, 0, u"soon"},
      {"TEXT", "'北京'", ado::kVtBstr, 0, 0, u"北京"},
      {"MEMO", "'备注'", ado::kVtBstr, 0, 0, u"备注"},
      {"VARCHAR(255)", "'0123'", ado::kVtBstr, 0, 0, u"0123"},
      {"MEMO", "12", ado::kVtBstr, 0, 0, u"12"},
      {"LONGBINARY", "x'0001FF'", ado::kVtArrayUI1, 0, 0, u"", {0, 1, 255}},
      {"OLEOBJECT", "x''", ado::kVtArrayUI1},
      {"LONG", "NULL", ado::kVtNull},
      {"TEXT", "NULL", ado::kVtNull},
      {"", "7", ado::kVtI4, 7},
      {"", "-5000000000", ado::kVtI8, -5000000000},
      {"", "1.5", ado::kVtR8, 0, 1.5},
      {"", "'abc'", ado::kVtBstr, 0, 0, u"abc"},
      {"", "x'01'", ado::kVtArrayUI1, 0, 0, u"", {1}},
      {"", "NULL", ado::kVtNull},
      {"UNSIGNED BIG INT", "9", ado::kVtI4, 9},
  };
  std::string columns;
  std::string values;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Columns are named c0, c1, and so on; an empty declared type leaves the column with no type
    // at all.
    columns += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    values += (i ? ", " : "") + std::string(cases[i].stored);
  }
  WriteProviderDb(db_, kPassword,
                  "CREATE TABLE V(" + columns + "); INSERT INTO V VALUES (" + values + ");");

  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  // Both cursor locations must map every value to the same kind.
  for (std::int32_t location : {ado::kUseServer, ado::kUseClient}) {
    ado::Recordset recordset;
    ASSERT_TRUE(recordset.SetCursorLocation(location));
    ASSERT_TRUE(Query(recordset, connection, u"V", ado::kCmdTable));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const ValueCase& c = cases[i];
      SCOPED_TRACE(std::string(c.declared) + " " + c.stored);
      ado::Variant value;
      // Asked for as "C" plus the index, which relies on field names matching regardless of case.
      ASSERT_TRUE(recordset.Collect(Ascii("C" + std::to_string(i)), &value));
      EXPECT_EQ(value.vt, c.vt);
      EXPECT_EQ(value.integer, c.integer);
      // Reals are compared within 1e-9, since date fractions like 50829/86400 are not exact.
      EXPECT_NEAR(value.real, c.real, 1e-9);
      EXPECT_EQ(value.text, c.text);
      EXPECT_EQ(value.bytes, c.bytes);
    }
  }
}

TEST_F(AdoTest, ExpressionsAndViewsMapByTheirValues) {
  WriteProviderDb(db_, kPassword,
                  "CREATE TABLE T(n SHORT, s TEXT); INSERT INTO T VALUES (3, 'x');"
                  "CREATE VIEW W AS SELECT n, n * 2 AS twice, s || 'y' AS joined FROM T;");
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  ado::Recordset recordset;
  ASSERT_TRUE(Query(recordset, connection, u"select * from W"));
  ado::Variant n, twice, joined;
  ASSERT_TRUE(recordset.Collect(u"n", &n));
  ASSERT_TRUE(recordset.Collect(u"twice", &twice));
  ASSERT_TRUE(recordset.Collect(u"joined", &joined));
  EXPECT_EQ(n.vt, ado::kVtI2);  // a view column keeps its table's type
  // n * 2 has no declared type, so it takes the kind of its value.
  EXPECT_EQ(twice.vt, ado::kVtI4);
  EXPECT_EQ(twice.integer, 6);
  EXPECT_EQ(joined.vt, ado::kVtBstr);
  EXPECT_EQ(joined.text, u"xy");
}

// ---- Cursors ----

class CursorTest : public AdoTest, public ::testing::WithParamInterface<std::int32_t> {
 protected:
  static constexpr int kRows = 20000;
  void SetUp() override {
    fs::create_directory(dir_ / "Source");
    // Inserts rows 1 to kRows, each with s set to "row " and its number, so ReadAll can check
    // every row against its n.
    WriteProviderDb(db_, kPassword,
                    "CREATE TABLE Many(n LONG, s TEXT);"
                    "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < " +
                        std::to_string(kRows) + ") INSERT INTO Many SELECT n, 'row ' || n FROM k;");
  }

  // Reads the rest of the result, checking each row; the sum of n.
  static std::int64_t ReadAll(ado::Recordset& recordset, std::int64_t* count) {
    // count is added to, not reset, so a caller can count rows it read before.
    std::int64_t sum = 0;
    while (!recordset.Eof()) {
      ado::Variant n, s;
      EXPECT_TRUE(recordset.Collect(u"n", &n));
      EXPECT_TRUE(recordset.Collect(u"s", &s));
      EXPECT_EQ(s.text, Ascii("row " + std::to_string(n.integer)));
      sum += n.integer;
      ++*count;
      EXPECT_TRUE(recordset.MoveNext());
    }
    return sum;
  }
};

TEST_P(CursorTest, MoveNextVisitsEveryRowOnce) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  ado::Recordset recordset;
  ASSERT_TRUE(recordset.SetCursorLocation(GetParam()));
  ASSERT_TRUE(Query(recordset, connection, u"select n, s from Many order by n"));
  std::int64_t count = 0;
  // The sum of 1 to 20000 is 20000 × 20001 / 2 = 200010000, which can only be reached if no row is
  // skipped or read twice.
  EXPECT_EQ(ReadAll(recordset, &count), std::int64_t{kRows} * (kRows + 1) / 2);
  EXPECT_EQ(count, kRows);
  // MoveNext past the end fails.
  EXPECT_FALSE(recordset.MoveNext());
}

TEST_P(CursorTest, ResultOutlivesItsConnection) {
  auto connection = std::make_unique<ado::Connection>();
  ASSERT_TRUE(OpenDb(*connection));
  ado::Recordset recordset;
  ASSERT_TRUE(recordset.SetCursorLocation(GetParam()));
  ASSERT_TRUE(Query(recordset, *connection, u"select n, s from Many order by n"));
  std::int64_t count = 0;
  // Row 1 is passed over before the connection goes, so the rest sums to the total minus 1, and
  // count starts at 1.
  ASSERT_TRUE(recordset.MoveNext());
  ++count;
  // The connection is closed and destroyed while the result is still open; every later row must
  // still be readable.
  ASSERT_TRUE(connection->Close());
  connection.reset();
  EXPECT_EQ(ReadAll(recordset, &count), std::int64_t{kRows} * (kRows + 1) / 2 - 1);
  EXPECT_EQ(count, kRows);
}

// Each cursor test runs once for kUseNone, kUseServer and kUseClient.
INSTANTIATE_TEST_SUITE_P(EveryLocation, CursorTest,
                         ::testing::Values(ado::kUseNone, ado::kUseServer, ado::kUseClient));

// ---- The file is never written ----

struct FileState {
  std::string bytes;
  fs::file_time_type modified{};
  std::vector<std::string> folder;

  static FileState Of(const fs::path& file) {
    FileState state;
    std::ifstream in(file, std::ios::binary);
    state.bytes.assign(std::istreambuf_iterator<char>(in), {});
    // The error_code overload keeps a missing file from throwing.
    std::error_code missing;
    state.modified = fs::last_write_time(file, missing);
    // The folder listing catches any extra file left beside the database, such as a journal.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      state.folder.push_back(entry.path().filename().string());
    }
    std::sort(state.folder.begin(), state.folder.end());
    return state;
  }
  bool operator==(const FileState& other) const {
    return bytes == other.bytes && modified == other.modified && folder == other.folder;
  }
};

TEST_F(AdoTest, UseLeavesTheFileAndItsFolderUntouched) {
  const FileState before = FileState::Of(db_);
  ASSERT_EQ(before.folder, std::vector<std::string>{"Mobile_DB.dat"});
  {
    ado::Connection connection;
    ASSERT_TRUE(OpenDb(connection));
    // Apart from the first, each statement would change the file or its folder if it ran; none
    // may.
    for (const char16_t* sql : {u"select * from Mobile where num='1380013'", u"delete from Mobile",
                                u"insert into Mobile(num) values ('1')", u"PRAGMA user_version = 5",
                                u"CREATE TABLE x(y)", u"PRAGMA journal_mode = WAL", u"VACUUM"}) {
      for (std::int32_t location : {ado::kUseServer, ado::kUseClient}) {
        ado::Recordset recordset;
        ASSERT_TRUE(recordset.SetCursorLocation(location));
        (void)Query(recordset, connection, sql);
        // Checked after every statement in both cursor locations, and once more after the
        // connection closes.
        EXPECT_EQ(FileState::Of(db_), before) << fs::path(sql).string();
      }
    }
  }
  EXPECT_EQ(FileState::Of(db_), before);
}

// ---- Initialisation ----

// Each start is matched by one shut-down, so two users of the layer in one
// process cannot shut it down under each other. SQLite takes a new setting
// only while it is shut down.
TEST(AdoInitialize, OnlyTheLastUninitializeShutsDown) {
  // sqlite3_config succeeds only while SQLite is shut down, so a successful call shows the layer
  // really shut it.
  const auto shut_down = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; };
  ASSERT_TRUE(ado::Initialize());
  ASSERT_TRUE(ado::Initialize());
  ado::Uninitialize();
  EXPECT_FALSE(shut_down());
  ado::Uninitialize();
  EXPECT_TRUE(shut_down());
  ado::Uninitialize();  // one too many does nothing
  EXPECT_TRUE(ado::Initialize());
  // After a full shut-down, a new Initialize starts SQLite again.
  EXPECT_FALSE(shut_down());
  ado::Uninitialize();
}

// The file is untrusted: no statement may build a value or hold a result
// without bound.
TEST_F(AdoTest, ValuesAndClientResultsHaveABound) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  ado::Recordset big_value;
  // One value of 100,000,000 bytes is over the bound, and the error carries SQLite's own message.
  const ado::Status value = Query(big_value, connection, u"select zeroblob(100000000) as b");
  EXPECT_EQ(value.description(), u"读取记录时出错（string or blob too big）。");
  // Five values of 60 MB each: more than a client-side result may hold.
  ado::Recordset many;
  // 5 × 60,000,000 = 300,000,000 bytes. The default location is kUseClient, so the whole result
  // would have to be held and is refused.
  const ado::Status rows =
      Query(many, connection,
            u"with recursive k(n) as (select 1 union all select n + 1 from k where n < 5) "
            u"select zeroblob(60000000) as b from k");
  EXPECT_EQ(rows.description(), u"结果集太大，客户端游标无法容纳；请改用服务器端游标。");
  EXPECT_FALSE(many.IsOpen());
}

// A literal that becomes a parameter must not rename the column it names.
TEST_F(AdoTest, ColumnsNamedAfterALiteralKeepTheirName) {
  ado::Connection connection;
  ASSERT_TRUE(OpenDb(connection));
  // The two statements differ only in their literal. The second reuses the first's shape, yet its
  // column must still be named after its own literal.
  for (std::u16string_view literal : {u"'x'", u"'y'"}) {
    ado::Recordset recordset;
    ASSERT_TRUE(
        Query(recordset, connection,
              u"select num, " + std::u16string(literal) + u" from Mobile where num='1380013'"));
    // The column's name is the literal with its quotes, and its value is the letter inside them.
    EXPECT_EQ(FieldText(recordset, literal), literal.substr(1, 1));
    EXPECT_EQ(FieldText(recordset, u"num"), u"1380013");
  }
}

}  // namespace
