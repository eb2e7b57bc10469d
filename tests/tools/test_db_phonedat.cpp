// phone.dat: a good file becomes the same rows as a table, a damaged one is
// refused with the place and the reason.
#include <gtest/gtest.h>

#include "dbfile/phone_dat.h"
#include "dbfile/table_io.h"
#include "tests/support/fixture_db.h"
#include "tests/tools/db_fixtures.h"

namespace {

using db_test::MakePhoneDat;
using db_test::PhoneDatEntry;

// Each record is province|city|zip|areacode and is written with a terminating zero byte after it.
// The expected rows below show that an entry's middle number picks a record by its 0-based
// position, so 1 is 广东|广州.
const std::vector<std::string> kRecords = {
    "北京|北京|100000|010",
    "广东|广州|510000|020",
    "广东|深圳|518000|0755",
};

// Every carrier type once.
const std::vector<PhoneDatEntry> kEntries = {
    {1300000, 1, 2}, {1330000, 1, 3}, {1380013, 0, 1}, {1700000, 2, 4},
    {1700500, 2, 5}, {1703000, 0, 6}, {1920000, 2, 7}, {1921000, 1, 8},
};

// Rows come out in index order, one per entry. The entry's record is split into four columns, and
// its type becomes the carrier short name.
constexpr std::string_view kExpectedTsv =
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1300000\t广东\t广州\t510000\t020\t联通\n"
    "1330000\t广东\t广州\t510000\t020\t电信\n"
    "1380013\t北京\t北京\t100000\t010\t移动\n"
    "1700000\t广东\t深圳\t518000\t0755\t电信虚拟\n"
    "1700500\t广东\t深圳\t518000\t0755\t联通虚拟\n"
    "1703000\t北京\t北京\t100000\t010\t移动虚拟\n"
    "1920000\t广东\t深圳\t518000\t0755\t广电\n"
    "1921000\t广东\t广州\t510000\t020\t广电虚拟\n";

// Only views the string's bytes, so the string must outlive the span. Both callers pass strings
// that live through the parse.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(PhoneDat, ReadsEveryCarrierTypeAndTheVersion) {
  const std::string dat = MakePhoneDat("2302", kRecords, kEntries);
  dbfile::PhoneDat parsed;
  std::string error;
  ASSERT_TRUE(dbfile::ParsePhoneDat(Bytes(dat), &parsed, &error)) << error;
  EXPECT_EQ(parsed.version, "2302");
  // The four-digit version 2302 reads as year 23, month 02, which gives 2023-02.
  EXPECT_EQ(parsed.data_version, "2023-02");
  EXPECT_EQ(dbfile::FormatTable(parsed.table, dbfile::TableFormat::kTsv), kExpectedTsv);
}

// Runs the real command line: import, then export and info on the imported file, so the stored
// table and the data version must both survive the database format.
TEST(PhoneDat, ThroughTheDatabaseAndBackToTheSameTable) {
  zorvane_test::TempDir dir;
  db_test::WriteText(dir / "phone.dat", MakePhoneDat("2302", kRecords, kEntries));
  const auto import = db_test::RunDb(
      {"import-phonedat", (dir / "phone.dat").string(), "--out", (dir / "m.dat").string()});
  ASSERT_EQ(import.status, 0) << import.err;
  const auto exported =
      db_test::RunDb({"export", (dir / "m.dat").string(), "--out", (dir / "m.tsv").string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(db_test::ReadBytes(dir / "m.tsv"), kExpectedTsv);
  const auto info = db_test::RunDb({"info", (dir / "m.dat").string()});
  EXPECT_NE(info.out.find("data version: 2023-02\n"), std::string::npos) << info.out;
}

// name becomes the test's name. bytes is the whole file. error must equal the parser's message
// exactly.
struct Damage {
  const char* name;
  std::string bytes;
  std::string error;
};

std::string Good() { return MakePhoneDat("2302", kRecords, kEntries); }

// Overwrites bytes.size() bytes starting at at, so the file keeps its length and only those bytes
// change.
std::string With(std::string s, std::size_t at, std::string_view bytes) {
  s.replace(at, bytes.size(), bytes);
  return s;
}

// The offset of the index in Good(), and of its entry i.
std::size_t IndexAt() {
  // The header is 8 bytes: four version digits, then the index offset, which the damage cases
  // overwrite at offset 4. The records follow it, each with one zero byte. The UTF-8 records are
  // 24, 24 and 25 bytes, so the index starts at 8 + 25 + 25 + 26 = 84.
  std::size_t records = 0;
  for (const std::string& r : kRecords) records += r.size() + 1;
  return 8 + records;
}
// Each entry is 9 bytes: a block at +0, a record offset at +4 and a one-byte carrier type at +8.
// For example, EntryAt(2) is 84 + 18 = 102.
std::size_t EntryAt(std::size_t i) { return IndexAt() + 9 * i; }

std::string Le32(std::uint32_t v) {
  std::string s;
  db_test::Put32(&s, v);
  return s;
}

class PhoneDatDamage : public testing::TestWithParam<Damage> {};

TEST_P(PhoneDatDamage, IsRefusedWithTheReason) {
  const Damage& c = GetParam();
  dbfile::PhoneDat parsed;
  // The sentinel shows that a refused file leaves the output as it was.
  parsed.version = "keep";
  std::string error;
  EXPECT_FALSE(dbfile::ParsePhoneDat(Bytes(c.bytes), &parsed, &error));
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(parsed.version, "keep");
}

// Entry numbers in the messages count from 1, so EntryAt(2) is reported as entry 3. 0xFFFFFFFF is
// reported as block -1. A record offset equal to IndexAt() falls outside the records range 8..84.
// The good index is 72 bytes, so appending one byte makes 73. Overwriting byte 83, the last
// record's zero, first fails at entry 4, because that is the first entry pointing at the third
// record, at 8 + 24 + 24 + 2 = 58.
INSTANTIATE_TEST_SUITE_P(
    Files, PhoneDatDamage,
    testing::Values(
        Damage{"Short", "2302\x08", "shorter than its 8-byte header"},
        Damage{"VersionNotDigits", With(Good(), 0, "23a2"), "the version is not four ASCII digits"},
        Damage{"VersionNoMonth", With(Good(), 0, "2313"), "the version 2313 names no month"},
        Damage{
            "IndexBeyondEnd", With(Good(), 4, Le32(100000)),
            "index offset 100000 lies outside the file (8.." + std::to_string(Good().size()) + ")"},
        Damage{"IndexInHeader", With(Good(), 4, Le32(4)),
               "index offset 4 lies outside the file (8.." + std::to_string(Good().size()) + ")"},
        Damage{"IndexNotWholeEntries", Good() + "x",
               "the index (73 bytes) is not a whole number of 9-byte entries"},
        Damage{"Unsorted", With(Good(), EntryAt(2), Le32(1320000)),
               "index entry 3: block 1320000 does not follow block 1330000 (the index must ascend "
               "without duplicates)"},
        Damage{"Duplicate", With(Good(), EntryAt(1), Le32(1300000)),
               "index entry 2: block 1300000 does not follow block 1300000 (the index must ascend "
               "without duplicates)"},
        Damage{"BlockNotSevenDigits", With(Good(), EntryAt(0), Le32(999999)),
               "index entry 1: block 999999 is not a seven-digit block starting with 1"},
        Damage{"NegativeBlock", With(Good(), EntryAt(0), Le32(0xFFFFFFFF)),
               "index entry 1: block -1 is not a seven-digit block starting with 1"},
        Damage{"RecordInIndex",
               With(Good(), EntryAt(0) + 4, Le32(static_cast<std::uint32_t>(IndexAt()))),
               "index entry 1: record offset " + std::to_string(IndexAt()) +
                   " lies outside the records (8.." + std::to_string(IndexAt()) + ")"},
        Damage{"RecordInHeader", With(Good(), EntryAt(0) + 4, Le32(3)),
               "index entry 1: record offset 3 lies outside the records (8.." +
                   std::to_string(IndexAt()) + ")"},
        Damage{"RecordMidway", With(Good(), EntryAt(0) + 4, Le32(10)),
               "index entry 1: record at byte 10 does not start a record"},
        Damage{"NoTerminator", With(Good(), IndexAt() - 1, "x"),
               "index entry 4: record at byte " +
                   std::to_string(8 + kRecords[0].size() + kRecords[1].size() + 2) +
                   " has no terminating zero byte"},
        Damage{"TypeZero", With(Good(), EntryAt(0) + 8, std::string(1, '\0')),
               "index entry 1: carrier type 0 is not 1..8"},
        Damage{"TypeNine", With(Good(), EntryAt(7) + 8, "\x09"),
               "index entry 8: carrier type 9 is not 1..8"},
        Damage{
            "ThreeFields", MakePhoneDat("2302", {"北京|北京|100000"}, {{1380013, 0, 1}}),
            "index entry 1: record at byte 8: 3 fields instead of 4 (province|city|zip|areacode)"},
        Damage{
            "FiveFields", MakePhoneDat("2302", {"北京|北京|100000|010|x"}, {{1380013, 0, 1}}),
            "index entry 1: record at byte 8: 5 fields instead of 4 (province|city|zip|areacode)"},
        Damage{"NotUtf8",
               MakePhoneDat("2302", {"\xB1\xB1\xBE\xA9|北京|100000|010"}, {{1380013, 0, 1}}),
               "index entry 1: province is not valid UTF-8"},
        Damage{"EmptyCity", MakePhoneDat("2302", {"北京||100000|010"}, {{1380013, 0, 1}}),
               "index entry 1: empty city"},
        Damage{"NoEntries", MakePhoneDat("2302", kRecords, {}), "the table has no rows"}),
    [](const testing::TestParamInfo<Damage>& param_info) {
      // Names each instance after its Damage, so the names must stay unique and valid as test
      // names.
      return std::string(param_info.param.name);
    });

TEST(PhoneDat, ADamagedFileWritesNothing) {
  zorvane_test::TempDir dir;
  // The damage sets entry 1's carrier type to 9, outside 1..8.
  db_test::WriteText(dir / "phone.dat", With(Good(), EntryAt(0) + 8, "\x09"));
  const auto run = db_test::RunDb(
      {"import-phonedat", (dir / "phone.dat").string(), "--out", (dir / "m.dat").string()});
  EXPECT_EQ(run.status, 1);
  // The parser's message is prefixed with the program name and the input path.
  EXPECT_EQ(run.err, "zorvane-db: " + (dir / "phone.dat").string() +
                         ": index entry 1: carrier type 9 is not 1..8\n");
  // Besides the status, the import must leave no output file, not even a partial one, so only the
  // input remains.
  EXPECT_EQ(db_test::FilesIn(dir.path()), std::vector<std::string>{"phone.dat"});
}

}  // namespace
