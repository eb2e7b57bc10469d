// How often the data-access layer prepares a statement: the program's
// look-up, run again and again with other literals, is prepared once per
// connection. SQLite's prepare calls are counted by functions of the same
// name here, which take the place of the shared library's and call it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "core/file_format.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"
#include "tests/support/fixture_db.h"

namespace {

int g_prepares = 0;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int sqlite3_prepare16_v2(sqlite3* db, const void* sql, int bytes, sqlite3_stmt** out,
                                    const void** tail) {
  ++g_prepares;
  using Function = int (*)(sqlite3*, const void*, int, sqlite3_stmt**, const void**);
  static const Function real = Real<Function>("sqlite3_prepare16_v2");
  return real(db, sql, bytes, out, tail);
}

extern "C" int sqlite3_prepare16_v3(sqlite3* db, const void* sql, int bytes, unsigned int flags,
                                    sqlite3_stmt** out, const void** tail) {
  ++g_prepares;
  using Function = int (*)(sqlite3*, const void*, int, unsigned int, sqlite3_stmt**, const void**);
  static const Function real = Real<Function>("sqlite3_prepare16_v3");
  return real(db, sql, bytes, flags, out, tail);
}

namespace {

std::u16string Ascii(std::string_view text) { return {text.begin(), text.end()}; }

class StatementCount : public testing::Test {
 protected:
  void SetUp() override {
    zorvane_test::WriteProviderDb(file_, ado::kDatabasePassword,
                                  "CREATE TABLE Mobile(num TEXT, area TEXT, t TEXT);"
                                  "CREATE UNIQUE INDEX mobile_num ON Mobile(num);"
                                  "INSERT INTO Mobile VALUES ('1380013', '北京', '中国移动');");
    ASSERT_TRUE(connection_.Open(ado::FileConnectionText(file_.string(), ado::kDatabasePassword),
                                 u"", u"", -1));
  }

  // The prepares of one Open of the statement.
  int PreparesOf(const std::string& sql, bool opens = true) {
    const int before = g_prepares;
    ado::Recordset recordset;
    EXPECT_EQ(bool(recordset.Open(Ascii(sql), &connection_, 3, 3, ado::kCmdText)), opens) << sql;
    return g_prepares - before;
  }

  const zorvane_test::TempDir dir_;
  const std::filesystem::path file_ = dir_ / "Mobile_DB.dat";
  ado::Connection connection_;
};

TEST_F(StatementCount, TheProgramsLookUpIsPreparedOncePerConnection) {
  const int first = PreparesOf(file_format::MobileQuery("1380013"));
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 2);  // its shape, and the text as written to compare the columns' names
  for (int i = 0; i < 50; ++i) {
    const std::string block = i % 2 == 0 ? "1380013" : std::to_string(1300000 + i);
    EXPECT_EQ(PreparesOf(file_format::MobileQuery(block)), 0) << block;
  }
}

// A text whose shape cannot be shared is prepared as written, once a call,
// and its shape is not tried again.
TEST_F(StatementCount, AShapeThatCannotBeSharedIsNotPreparedAgain) {
  const struct {
    const char* sql;
    bool opens;
  } cases[] = {
      {"select 'it''s'", true},          // a column named after its literal
      {"select 'a' || ? as num", true},  // a parameter of its own
      {"select * from NoSuchTable where num='1'", false},
      {"delete from Mobile where num='1380013'", false},  // not read-only
  };
  for (const auto& c : cases) {
    PreparesOf(c.sql, c.opens);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PreparesOf(c.sql, c.opens), 1) << c.sql;
  }
}

}  // namespace
