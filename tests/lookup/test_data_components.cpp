// The two data components: how they connect, open and read, what each failure
// leaves behind, and how a field value becomes text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/stored_value.h"
#include "lookup/data_components.h"
#include "lookup/query_view.h"
#include "os/gbk.h"
#include "platform/ado/ado.h"
#include "platform/ado/provider_file.h"
#include "tests/lookup/mobile_fixture.h"

namespace {

using os::GbkToUtf8;

using os::Utf8ToGbk;

// Records each description passed to 显示错误框, converted from GBK to UTF-8, and shows nothing, so a
// test can count the error boxes a component raised and check what they say.
class ErrorBoxes : public 错误提示 {
 public:
  std::vector<std::string> shown;
  void 显示错误框(std::string_view description) override {
    shown.push_back(GbkToUtf8(description));
  }
};

// Path and password go in as they are, the password piece only when there
// is one; a value the text would read otherwise (a semicolon, a blank at an
// end) is quoted, so that such a path opens its own file and not another.
TEST(ConnectionText, IsBuiltWithThePasswordPieceOnlyWhenThereIsOne) {
  struct {
    const char* path;
    const char* password;
    const char* text;
  } const cases[] = {
      {"Source\\Mobile_DB.dat", "Rk#5pLx%qN2*zVm8^",
       "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=Source\\Mobile_DB.dat;Jet OLEDB:Database "
       "Password=Rk#5pLx%qN2*zVm8^;"},
      {"a.dat", "", "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=a.dat"},
      {"x;y.dat", "p;q",
       "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"x;y.dat\";Jet OLEDB:Database "
       "Password=\"p;q\";"},
      {"b.dat ", "", "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"b.dat \""},
  };
  // Called before any component is used; each fixture's SetUp and the type test call it again.
  ado::Initialize();
  for (const auto& c : cases) {
    数据库连接 connection;
    // None of these files is created, so each connect is expected to fail; the connection text is
    // checked afterwards, which shows it is built and kept even when the connect fails.
    EXPECT_FALSE(connection.连接数据库文件(c.path, c.password));
    EXPECT_EQ(connection.连接文本(), c.text);
  }
}

// Each test gets a fresh temporary Mobile table of four rows. Block 1500000 has two rows, for the
// first-row rule. Block 1390000 has a NULL area. Block 1999999 has no row.
class DataComponents : public testing::Test {
 protected:
  void SetUp() override {
    ado::Initialize();
    database_ = MakeDatabase(fixture_, "mobile.dat", R"sql(
      CREATE TABLE Mobile(num TEXT, area TEXT, t TEXT);
      INSERT INTO Mobile VALUES ('1380013', '北京', '中国移动');
      INSERT INTO Mobile VALUES ('1500000', '上海', '中国联通');
      INSERT INTO Mobile VALUES ('1500000', '天津', '中国电信');
      INSERT INTO Mobile VALUES ('1390000', NULL, '中国联通');
    )sql");
  }

  // The component takes paths in GBK, so the UTF-8 fixture path is converted first; the password
  // defaults to the program's own so a test can pass a wrong one.
  bool Connect(const std::string& password = ado::kDatabasePassword) {
    return connection_.连接数据库文件(Utf8ToGbk(database_), password);
  }
  // Binds before every open, so it works on a fresh recordset and on one already opened. The block
  // is placed between quotes as given. Source kind 1 is a statement; kind 2 is a table name.
  bool Query(const std::string& block) {
    recordset_.绑定连接(connection_);
    return recordset_.打开记录集("select * from Mobile where num='" + block + "'", 1);
  }
  // The text is seeded with "stale" so that a failed read is seen to clear it: every failure case
  // below expects "" and not "stale".
  std::string Read(const char* field, bool* ok) {
    std::string text = "stale";
    *ok = recordset_.读字段文本(field, text);
    return GbkToUtf8(text);
  }

  zorvane_test::TempDir fixture_;
  std::string database_;
  ErrorBoxes boxes_;
  数据库连接 connection_;
  // Built from boxes_, which is declared earlier and so exists when the recordset is constructed;
  // members are destroyed in reverse order, so the recordset goes before the connection and the
  // boxes.
  记录集 recordset_{boxes_};
};

TEST_F(DataComponents, AFoundBlockReadsBothFields) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Query("1380013"));
  bool ok = false;
  EXPECT_EQ(Read("area", &ok), "北京");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read("t", &ok), "中国移动");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(boxes_.shown.empty());
}

// ok starts true so that each EXPECT_FALSE is decided by the call and not by the initial value.
TEST_F(DataComponents, NoRowAnAbsentFieldAndANullEachLeaveTheEmptyText) {
  ASSERT_TRUE(Connect());
  bool ok = true;
  ASSERT_TRUE(Query("1999999"));
  EXPECT_EQ(Read("area", &ok), "");
  EXPECT_FALSE(ok) << "no row";
  EXPECT_EQ(Read("t", &ok), "");
  EXPECT_FALSE(ok);

  ASSERT_TRUE(Query("1380013"));
  EXPECT_EQ(Read("nosuchfield", &ok), "");
  EXPECT_FALSE(ok) << "absent field";
  EXPECT_EQ(Read("t", &ok), "中国移动") << "the other read is unaffected";

  ASSERT_TRUE(Query("1390000"));
  EXPECT_EQ(Read("area", &ok), "");
  // Failure is reserved for no row and an absent field; a NULL is a found value with empty text.
  EXPECT_TRUE(ok) << "a null reads as the empty text and succeeds";
  EXPECT_TRUE(boxes_.shown.empty());
}

// Block 1500000 matches two rows; both reads come from the first inserted (上海, 中国联通), never one
// field from each row.
TEST_F(DataComponents, TwoRowsForOneBlockGiveBothFieldsFromTheFirst) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Query("1500000"));
  bool ok = false;
  EXPECT_EQ(Read("area", &ok), "上海");
  EXPECT_EQ(Read("t", &ok), "中国联通");
}

// Three rounds alternate a found block and a missing one on one connection. If an open left the
// previous result in place, the read after the missing block would still return 北京.
TEST_F(DataComponents, SuccessiveOpensCloseThePreviousResultAndReuseTheConnection) {
  ASSERT_TRUE(Connect());
  bool ok = false;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Query("1380013"));
    EXPECT_EQ(Read("area", &ok), "北京");
    ASSERT_TRUE(Query("1999999"));
    EXPECT_EQ(Read("area", &ok), "");
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

// A wrong and an empty password both fail, and connecting shows no box. The single open on the
// unopened connection then shows exactly one box with a non-empty description, and the read after
// it fails and clears the text.
TEST_F(DataComponents, AWrongOrMissingPasswordKeepsTheConnectionClosedSilently) {
  EXPECT_FALSE(Connect("wrong"));
  EXPECT_FALSE(Connect(""));
  EXPECT_TRUE(boxes_.shown.empty()) << "connecting shows nothing";
  EXPECT_FALSE(Query("1380013"));
  ASSERT_EQ(boxes_.shown.size(), 1u) << "each open on a closed connection shows the error box";
  EXPECT_FALSE(boxes_.shown[0].empty());
  bool ok = true;
  EXPECT_EQ(Read("area", &ok), "");
  EXPECT_FALSE(ok);
}

// A missing table and a missing column each fail the open and each show their own box, so two
// boxes in all.
TEST_F(DataComponents, AStatementTheDatabaseRejectsShowsTheErrorBox) {
  ASSERT_TRUE(Connect());
  recordset_.绑定连接(connection_);
  EXPECT_FALSE(recordset_.打开记录集("select * from Nothing where num='1'", 1));
  EXPECT_FALSE(recordset_.打开记录集("select * from Mobile where nokey='1'", 1));
  EXPECT_EQ(boxes_.shown.size(), 2u);
}

TEST_F(DataComponents, BadArgumentsAndMissingObjectsFailWithoutShowingAnything) {
  ASSERT_TRUE(Connect());
  recordset_.绑定连接(connection_);
  // The third argument, cursor location, is accepted only from 1 to 3. Source kind 1 is a
  // statement and 2 is a table name. Rejected arguments fail before anything is shown.
  EXPECT_FALSE(recordset_.打开记录集("select 1", 1, 0)) << "cursor location below 1";
  EXPECT_FALSE(recordset_.打开记录集("select 1", 1, 4)) << "cursor location above 3";
  EXPECT_FALSE(recordset_.打开记录集("select 1", 3)) << "unknown source kind";
  EXPECT_TRUE(recordset_.打开记录集("Mobile", 2)) << "a table name opens all its rows";

  记录集 unbound(boxes_);
  EXPECT_FALSE(unbound.打开记录集("select 1", 1)) << "no connection bound";

  // Built with nullptr as its second argument: binding still succeeds, but the open fails and the
  // read fails with the text cleared to "".
  记录集 without_object(boxes_, nullptr);
  EXPECT_TRUE(without_object.绑定连接(connection_));
  EXPECT_FALSE(without_object.打开记录集("select 1", 1));
  std::string text = "stale";
  EXPECT_FALSE(without_object.读字段文本("area", text));
  EXPECT_EQ(text, "");

  数据库连接 no_connection_object(nullptr);
  EXPECT_FALSE(no_connection_object.连接数据库文件(Utf8ToGbk(database_), ado::kDatabasePassword));
  // Checked before the orphan below, whose failed open is not counted.
  EXPECT_TRUE(boxes_.shown.empty());

  // A bound component without a connection object: the open fails without harm.
  记录集 orphan(boxes_);
  orphan.绑定连接(no_connection_object);
  EXPECT_FALSE(orphan.打开记录集("select 1", 1));
}

// An empty source reopens the last one given, here the 1380013 statement, so the read finds 北京
// again.
TEST_F(DataComponents, AnEmptySourceReusesTheRememberedOne) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(Query("1380013"));
  EXPECT_TRUE(recordset_.打开记录集("", 1));
  bool ok = false;
  EXPECT_EQ(Read("area", &ok), "北京");
}

// Jet-style column types through a fixture, read as the program reads fields.
TEST(FieldValueText, JetColumnTypesReadAsText) {
  ado::Initialize();
  zorvane_test::TempDir dir;
  // Column u is declared without a type and holds 7; n is a TEXT column holding NULL.
  const std::string path = MakeDatabase(dir, "types.dat", R"sql(
    CREATE TABLE T(yes YESNO, no BIT, b BYTE, s SHORT, l LONG, f SINGLE, d DOUBLE,
                   c CURRENCY, dt DATETIME, tx TEXT, m MEMO, bin LONGBINARY, n TEXT, u);
    INSERT INTO T VALUES (1, 0, 200, -5, -70000, 2.5, 2.5, 12.5, '2011-05-03 14:07:09',
                          '北京', 'x', X'0102', NULL, 7);
  )sql");
  ErrorBoxes boxes;
  数据库连接 connection;
  ASSERT_TRUE(connection.连接数据库文件(Utf8ToGbk(path), ado::kDatabasePassword));
  记录集 recordset(boxes);
  recordset.绑定连接(connection);
  ASSERT_TRUE(recordset.打开记录集("select * from T", 1));
  // Per column kind: SINGLE is shown with 4 decimals, DOUBLE with 8, and CURRENCY without trailing
  // zeros. YESNO and BIT give TRUE or FALSE. LONGBINARY gives [BLOB], NULL gives "", and the
  // untyped column gives its integer.
  struct {
    const char* field;
    const char* text;
  } const cases[] = {
      {"yes", "TRUE"},     {"no", "FALSE"}, {"b", "200"},
      {"s", "-5"},         {"l", "-70000"}, {"f", "2.5000"},
      {"d", "2.50000000"}, {"c", "12.5"},   {"dt", "2011-05-03 14:07:09"},
      {"tx", "北京"},      {"m", "x"},      {"bin", "[BLOB]"},
      {"n", ""},           {"u", "7"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_TRUE(recordset.读字段文本(c.field, text)) << c.field;
    EXPECT_EQ(GbkToUtf8(text), c.text) << c.field;
  }
}

// Sets only vt, integer and real. The vt chooses which member is read: integer for the integer,
// bool and currency kinds; real for the floating, decimal and date kinds.
ado::Variant Value(std::uint16_t vt, std::int64_t integer = 0, double real = 0) {
  ado::Variant v;
  v.vt = vt;
  v.integer = integer;
  v.real = real;
  return v;
}

// Kinds that no column of ours produces, straight from values.
TEST(FieldValueText, EveryValueKind) {
  // Text values carry their text in text or narrow rather than in integer or real, so these two
  // are built apart.
  ado::Variant wide = Value(ado::kVtLpWStr);
  // Moved in, not assigned: GCC 12 at -O3 takes the literal's assignment
  // for an overread (-Wstringop-overread) when the headers come precompiled.
  wide.text = std::u16string(u"广东 广州");
  ado::Variant narrow = Value(ado::kVtLpStr);
  narrow.narrow = Utf8ToGbk("上海");
  // Currency is the integer scaled down by 10000 with trailing zeros dropped: -1234567 gives
  // -123.4567 and 30000 gives 3. kVtI1 -1 reads as 255. kVtUI4 4294967295 and kVtUInt 4294967294
  // read as -1 and -2. kVtI8 0x100000005 gives 5, and kVtUI8 gives -2147483648: the low 32 bits,
  // signed. kVtVoid is shown as 8-wide, space-padded lowercase hex. Unlisted kinds read UN_KNOW.
  struct {
    ado::Variant value;
    const char* text;
  } const cases[] = {
      {Value(ado::kVtEmpty), ""},
      {Value(ado::kVtNull), ""},
      {Value(ado::kVtI2, -32768), "-32768"},
      {Value(ado::kVtI4, 2147483647), "2147483647"},
      {Value(ado::kVtR4, 0, 0.1), "0.1000"},
      {Value(ado::kVtR8, 0, -1.0 / 3), "-0.33333333"},
      {Value(ado::kVtDecimal, 0, 1.5), "1.50000000"},
      {Value(ado::kVtCurrency, -1234567), "-123.4567"},
      {Value(ado::kVtCurrency, 30000), "3"},
      {Value(ado::kVtBool, -1), "TRUE"},
      {Value(ado::kVtBool, 0), "FALSE"},
      {Value(ado::kVtI1, -1), "255"},
      {Value(ado::kVtUI1, 255), "255"},
      {Value(ado::kVtUI2, 65535), "65535"},
      {Value(ado::kVtUI4, 4294967295), "-1"},
      {Value(ado::kVtInt, -7), "-7"},
      {Value(ado::kVtUInt, 4294967294), "-2"},
      {Value(ado::kVtI8, 0x100000005), "5"},
      {Value(ado::kVtUI8, 0x7FFFFFFF80000000), "-2147483648"},
      {Value(ado::kVtVoid, 0xBEEF), "    beef"},
      {Value(ado::kVtBlob), "[BLOB]"},
      {Value(ado::kVtBlobObject), "[BLOB]"},
      {Value(ado::kVtArrayUI1), "[BLOB]"},
      {Value(9), "UN_KNOW"},
      {Value(0x200C), "UN_KNOW"},
      {wide, "广东 广州"},
      {narrow, "上海"},
      // Dates: days since 1899-12-30, rounded to the nearest second.
      {Value(ado::kVtDate, 0, 40666.588298611), "2011-05-03 14:07:09"},
      {Value(ado::kVtDate, 0, 0), "1899-12-30 00:00:00"},
      {Value(ado::kVtDate, 0, -1.25), "1899-12-29 06:00:00"},
      {Value(ado::kVtDate, 0, 1.0 - 0.4 / 86400), "1899-12-31 00:00:00"},
      {Value(ado::kVtDate, 0, 2958465.9999), "9999-12-31 23:59:51"},
      {Value(ado::kVtDate, 0, 2958466), ""},  // year 10000
      {Value(ado::kVtDate, 0, -657434), "0100-01-01 00:00:00"},
      {Value(ado::kVtDate, 0, -657435), ""},  // year 99
      {Value(ado::kVtDate, 0, NAN), ""},
  };
  // Dates round the day fraction to whole seconds: 0.9999 of 86400 is 86391.36, which becomes
  // 86391 s, 23:59:51. For -1.25 the date goes back one day while .25 counts forward, giving
  // 06:00. Years outside 100 to 9999, and NaN, give "".
  for (const auto& c : cases) {
    EXPECT_EQ(GbkToUtf8(core::ValueText(c.value)), c.text) << "vt " << c.value.vt;
  }
}

// A double far beyond any buffer's width is written whole (found by the
// database fuzzer: a DOUBLE column holding 1e300 read past the buffer).
TEST(FieldValueText, HugeRealsAreWrittenWhole) {
  // Both kinds use the 8-decimal form. 1e300 has 301 integer digits, plus the point and 8
  // decimals, 310 bytes, and its exact binary digits (…0525…) are written. The lowest double adds
  // a sign to 309 digits.
  for (std::uint16_t vt : {ado::kVtR8, ado::kVtDecimal}) {
    const std::string huge = core::ValueText(Value(vt, 0, 1e300));
    EXPECT_EQ(huge.size(), 301u + 9u) << "vt " << vt;
    EXPECT_TRUE(huge.starts_with("10000000000000000525")) << huge;
    EXPECT_TRUE(huge.ends_with(".00000000")) << huge;
    const std::string lowest = core::ValueText(Value(vt, 0, -1.7976931348623157e308));
    EXPECT_EQ(lowest.size(), 1u + 309u + 9u) << "vt " << vt;
    EXPECT_TRUE(lowest.starts_with("-17976931348623157")) << lowest;
  }
}

}  // namespace
