// The library beyond mobile numbers: landlines and service numbers with the
// all-numbers option, the area-code table of the built database checked
// against the block table it comes from, and the reverse lookups.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/area_codes.h"
#include "tests/libzorvane/library_fixtures.h"
#include "tests/support/fixture_db.h"
#include "zorvane/database.h"

namespace {

using zorvane::Status;
using zorvane_test::kBuiltDatabase;

constexpr zorvane::LookupOptions kAll{.all_numbers = true};
constexpr zorvane::LookupOptions kAllPasted{.normalize = true, .all_numbers = true};

std::unique_ptr<zorvane::Database> OpenOrFail(const std::string& path) {
  std::string error;
  std::unique_ptr<zorvane::Database> db = zorvane::Database::Open(path, &error);
  EXPECT_NE(db, nullptr) << error;
  return db;
}

// Whether a field of a shared code ("沈阳/铁岭") has the item.
bool Lists(std::string_view joined, std::string_view item) {
  while (true) {
    const std::size_t slash = joined.find('/');
    if (joined.substr(0, slash) == item) return true;
    if (slash == std::string_view::npos) return false;
    joined.remove_prefix(slash + 1);
  }
}

class AllNumbers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = OpenOrFail(kBuiltDatabase).release(); }
  static void TearDownTestSuite() { delete db_; }
  static zorvane::Database* db_;
};
zorvane::Database* AllNumbers::db_ = nullptr;

TEST_F(AllNumbers, LandlinesInEveryAcceptedForm) {
  struct Case {
    std::string text;
    bool pasted;  // needs normalize
    std::string block, area_code, city;
  };
  const Case cases[] = {
      {"01012345678", false, "01012345678", "010", "北京"},
      {"02152345678", false, "02152345678", "021", "上海"},
      {"075523456789", false, "075523456789", "0755", "深圳"},
      {"07552345678", false, "07552345678", "0755", "深圳"},  // seven digits
      {"+862152345678", false, "02152345678", "021", "上海"},
      {"00862152345678", false, "02152345678", "021", "上海"},
      {"86075523456789", false, "", "", ""},  // 86 takes the code without its 0
      {"8675523456789", false, "075523456789", "0755", "深圳"},
      {"010-12345678", true, "01012345678", "010", "北京"},
      {"(0755)2345 6789", true, "075523456789", "0755", "深圳"},
      {"+86 21 5234 5678", true, "02152345678", "021", "上海"},
      {"0086-10-12345678", true, "01012345678", "010", "北京"},
      {"021.5234.5678", true, "02152345678", "021", "上海"},
      {"（０７５５）２３４５６７８９", true, "075523456789", "0755", "深圳"},
      {"024 2345 6789", true, "02423456789", "024", "沈阳/铁岭/抚顺/本溪"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const zorvane::Record plain = db_->Lookup(c.text, kAll);
    const zorvane::Record pasted = db_->Lookup(c.text, kAllPasted);
    if (c.block.empty()) {
      EXPECT_NE(pasted.status, Status::kLandline);
      continue;
    }
    EXPECT_EQ(plain.status, c.pasted ? db_->Lookup(c.text).status : Status::kLandline);
    ASSERT_EQ(pasted.status, Status::kLandline);
    EXPECT_EQ(pasted.block(), c.block);
    EXPECT_EQ(pasted.area_code, c.area_code);
    EXPECT_EQ(pasted.city, c.city);
    EXPECT_EQ(pasted.carrier, "");
    EXPECT_EQ(pasted.service_class(), "");
    EXPECT_EQ(pasted.area_code.data()[pasted.area_code.size()], '\0');
  }
  // A shared code names every city, in the order of their postal codes.
  const zorvane::Record shared = db_->Lookup("02423456789", kAll);
  EXPECT_EQ(shared.province, "辽宁");
  EXPECT_EQ(shared.area, "辽宁 沈阳/铁岭/抚顺/本溪");
  EXPECT_EQ(shared.zip, "110000/112000/113000/117000");
}

TEST_F(AllNumbers, WhatIsNoLandlineKeepsItsMobileJudgement) {
  ASSERT_TRUE(db_->CitiesOfAreaCode("0666").empty()) << "the case needs an unknown code";
  const std::string cases[] = {
      "066623456789",    // a code the table lacks
      "0215234567",      // seven digits after a two-digit code
      "021523456789",    // nine
      "075523456",       // six after a three-digit code
      "02102345678",     // a subscriber number that begins with 0
      "2152345678",      // no trunk 0
      "+8602152345678",  // the 0 kept after +86
      "0755-2345678x",   //
      "(0755 23456789",  // unbalanced
      std::string(1000, '0'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const zorvane::Record r = db_->Lookup(text, kAllPasted);
    EXPECT_EQ(r.status, db_->Lookup(text, {.normalize = true}).status);
    EXPECT_EQ(r.block(), db_->Lookup(text, {.normalize = true}).block());
  }
  // Every text the window judges is judged the same: none is another number.
  for (const std::string& text : zorvane_test::kJudgedTexts) {
    SCOPED_TRACE(text);
    for (bool normalize : {false, true}) {
      const zorvane::Record mobile = db_->Lookup(text, {.normalize = normalize});
      const zorvane::Record all = db_->Lookup(text, {.normalize = normalize, .all_numbers = true});
      EXPECT_EQ(all.status, mobile.status);
      EXPECT_EQ(all.block(), mobile.block());
      EXPECT_EQ(all.area, mobile.area);
    }
  }
}

TEST_F(AllNumbers, ServiceNumbersOfEveryClass) {
  struct Case {
    std::string text, service_class, name;
  };
  const Case cases[] = {
      {"110", "emergency", "报警"},
      {"119", "emergency", "火警"},
      {"120", "emergency", "急救"},
      {"122", "emergency", "交通事故"},
      {"12110", "emergency", ""},
      {"12345", "public_service", ""},
      {"12315", "public_service", ""},
      {"114", "public_service", ""},
      {"10086", "carrier_service", "中国移动"},
      {"10010", "carrier_service", "中国联通"},
      {"10000", "carrier_service", "中国电信"},
      {"10099", "carrier_service", "中国广电"},
      {"10050", "carrier_service", ""},
      {"95588", "national_service", ""},
      {"96110", "national_service", ""},
      {"4008101234", "toll_free", ""},
      {"8008101234", "toll_free", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const zorvane::Record r = db_->Lookup(c.text, kAll);
    ASSERT_EQ(r.status, Status::kService);
    EXPECT_EQ(r.block(), c.text);
    EXPECT_EQ(r.service_class(), c.service_class);
    EXPECT_EQ(r.service_name(), c.name);
    EXPECT_EQ(r.area, "");
    EXPECT_EQ(db_->Lookup(c.text).service, 0);  // only with the option
  }
  EXPECT_EQ(db_->Lookup("400-810-1234", kAllPasted).status, Status::kService);
  EXPECT_EQ(db_->Lookup("400-810-1234", kAll).status, db_->Lookup("400-810-1234").status);
  for (std::string text : {"1234", "95", "9558812345678", "40012345678", "111"}) {
    EXPECT_EQ(db_->Lookup(text, kAll).status, db_->Lookup(text).status) << text;
  }
}

// Every city of the block table is reachable from its area code, both as a
// landline and by the reverse lookup, with the block table's province and
// postal code; and the table names nothing the blocks do not.
TEST_F(AllNumbers, TheAreaCodeTableIsTheBlockTables) {
  std::ifstream tsv(std::string(ZORVANE_SOURCE_ROOT) + "/data/number_blocks.tsv");
  ASSERT_TRUE(tsv) << "cannot read the block table";
  std::string line;
  std::getline(tsv, line);  // num province city zip areacode carrier
  std::set<std::tuple<std::string, std::string, std::string, std::string>> cities;
  std::map<std::string, std::map<std::string, std::size_t>> blocks_of_city;  // by carrier
  while (std::getline(tsv, line)) {
    std::istringstream fields(line);
    std::string num, province, city, zip, code, carrier;
    std::getline(fields, num, '\t');
    std::getline(fields, province, '\t');
    std::getline(fields, city, '\t');
    std::getline(fields, zip, '\t');
    std::getline(fields, code, '\t');
    std::getline(fields, carrier, '\t');
    cities.emplace(code, province, city, zip);
    ++blocks_of_city[std::string(province).append(" ").append(city)][carrier];
  }
  ASSERT_GT(cities.size(), 300u);
  std::size_t listed = 0;
  std::set<std::string> codes;
  for (const auto& [code, province, city, zip] : cities) {
    SCOPED_TRACE(std::string(code).append(" ").append(city));
    codes.insert(code);
    const std::vector<zorvane::City> of_code = db_->CitiesOfAreaCode(code);
    std::size_t matches = 0;
    for (const zorvane::City& c : of_code) {
      matches += c.province == province && c.city == city && c.zip == zip;
    }
    EXPECT_EQ(matches, 1u);
    const std::string subscriber = code.size() == 3 ? "23456789" : "2345678";
    const zorvane::Record r = db_->Lookup(code + subscriber, kAll);
    ASSERT_EQ(r.status, Status::kLandline);
    EXPECT_TRUE(Lists(r.city, city)) << r.city;
    EXPECT_TRUE(Lists(r.zip, zip)) << r.zip;
  }
  for (const std::string& code : codes) listed += db_->CitiesOfAreaCode(code).size();
  EXPECT_EQ(listed, cities.size());
  EXPECT_EQ(codes.size(), 321u) << "the shipped table's area codes";

  // The blocks of a city per carrier are the block table's.
  const std::vector<zorvane::City> shenzhen = db_->CitiesNamed("深圳");
  ASSERT_EQ(shenzhen.size(), 1u);
  std::size_t total = 0, expected = 0;
  for (const zorvane::CarrierBlocks& c : db_->BlocksOf(shenzhen[0])) total += c.blocks;
  for (const auto& [carrier, n] : blocks_of_city["广东 深圳"]) expected += n;
  EXPECT_EQ(total, expected);
  const auto by_carrier = db_->BlocksOf(shenzhen[0]);
  EXPECT_EQ(by_carrier.front().carrier, "中国移动");
  EXPECT_EQ(by_carrier.front().blocks, blocks_of_city["广东 深圳"]["移动"]);
}

TEST_F(AllNumbers, ReverseLookups) {
  const auto names = [](const std::vector<zorvane::City>& cities) {
    std::string text;
    for (const zorvane::City& c : cities) text += std::string(c.city) + " ";
    return text;
  };
  EXPECT_EQ(names(db_->CitiesOfAreaCode("024")), "沈阳 铁岭 抚顺 本溪 ");
  EXPECT_EQ(names(db_->CitiesOfAreaCode("24")), "沈阳 铁岭 抚顺 本溪 ");
  EXPECT_EQ(names(db_->CitiesOfAreaCode(" 0755 ")), "深圳 ");
  for (std::string bad : {"", "0", "0666", "abc", "07555", "+86755", "01", "0024", "00755"}) {
    EXPECT_TRUE(db_->CitiesOfAreaCode(bad).empty()) << bad;
  }
  EXPECT_EQ(names(db_->CitiesNamed("深圳")), "深圳 ");
  EXPECT_EQ(names(db_->CitiesNamed("深圳市")), "深圳 ");
  EXPECT_EQ(names(db_->CitiesNamed("北京市")), "北京 ");
  // 吉林: the province (every city of it) and the city.
  const std::string jilin = names(db_->CitiesNamed("吉林"));
  EXPECT_NE(jilin.find("长春 "), std::string::npos);
  EXPECT_NE(jilin.find("吉林 "), std::string::npos);
  EXPECT_EQ(names(db_->CitiesNamed("吉林市")), "吉林 ");
  EXPECT_EQ(db_->CitiesNamed("吉林省").size(), db_->CitiesNamed("吉林").size());
  EXPECT_EQ(db_->CitiesNamed("广东省").size(), db_->CitiesNamed("广东").size());
  EXPECT_GT(db_->CitiesNamed("广东").size(), 15u);
  EXPECT_EQ(db_->CitiesNamed("新疆维吾尔自治区").size(), db_->CitiesNamed("新疆").size());
  EXPECT_EQ(names(db_->CitiesNamed("延边朝鲜族自治州")), "延边 ");
  for (std::string none : {"", "市", "深", "深圳县", "Shenzhen"}) {
    EXPECT_TRUE(db_->CitiesNamed(none).empty()) << none;
  }
  EXPECT_EQ(names(db_->CitiesOfZip("518000")), "深圳 ");
  EXPECT_TRUE(db_->CitiesOfZip("999999").empty());
  EXPECT_TRUE(db_->CitiesOfZip("").empty());
  // A postal code with its leading zero left out.
  EXPECT_EQ(names(db_->CitiesOfZip("030000")), "太原 ");
  EXPECT_EQ(names(db_->CitiesOfZip("30000")), "太原 ");
}

// Every block answers with its postal code's six digits, as the table has
// them (河北, 山西 and 内蒙古 begin with 0), and so do the landlines and the
// cities of an area code.
TEST_F(AllNumbers, EveryPostalCodeHasSixDigits) {
  std::ifstream tsv(std::string(ZORVANE_SOURCE_ROOT) + "/data/number_blocks.tsv");
  ASSERT_TRUE(tsv) << "cannot read the block table";
  std::string line;
  std::getline(tsv, line);  // num province city zip areacode carrier
  std::size_t rows = 0, wrong = 0, with_zero = 0;
  while (std::getline(tsv, line)) {
    std::istringstream fields(line);
    std::string num, province, city, zip;
    std::getline(fields, num, '\t');
    std::getline(fields, province, '\t');
    std::getline(fields, city, '\t');
    std::getline(fields, zip, '\t');
    ++rows;
    with_zero += zip.starts_with('0');
    const zorvane::Record r = db_->Lookup(num + "1234");
    if (r.status != Status::kOk || r.zip != zip || r.zip.size() != 6) {
      if (++wrong <= 5) ADD_FAILURE() << num << ": zip \"" << r.zip << "\", the table's " << zip;
    }
  }
  EXPECT_EQ(rows, 517258u);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(with_zero, 46649u);

  EXPECT_EQ(db_->Lookup("13007001234").zip, "030000");
  const zorvane::Record landline = db_->Lookup("03512345678", kAll);
  ASSERT_EQ(landline.status, Status::kLandline);
  EXPECT_EQ(landline.city, "太原");
  EXPECT_EQ(landline.zip, "030000");
  for (std::string code : {"0351", "0311", "0471"}) {
    const std::vector<zorvane::City> cities = db_->CitiesOfAreaCode(code);
    ASSERT_FALSE(cities.empty()) << code;
    for (const zorvane::City& c : cities) {
      EXPECT_EQ(c.zip.size(), 6u) << code << " " << c.city << " " << c.zip;
      EXPECT_TRUE(c.zip.starts_with('0')) << code << " " << c.city << " " << c.zip;
    }
  }
}

// A file whose area-code table is missing, damaged or dropped by an edit of
// its tables answers from the table derived from its blocks, and says so.
TEST(AllNumbersFile, AreaCodesAreDerivedWhenTheFileHasNoValidTable) {
  const zorvane_test::TempDir dir;
  const std::unique_ptr<zorvane::Database> built = OpenOrFail(kBuiltDatabase);
  ASSERT_EQ(built->area_codes_notice(), "");
  const std::string edits[] = {
      "DELETE FROM zorvane_meta WHERE key = 'area_codes'",
      "UPDATE zorvane_meta SET value = '0755' || char(9) || 'x' WHERE key = 'area_codes'",
      "UPDATE zorvane_meta SET value = replace(value, '0755', '0756') WHERE key = 'area_codes'",
      "UPDATE places SET city = city WHERE id = 1",
  };
  for (const std::string& edit : edits) {
    SCOPED_TRACE(edit);
    const std::filesystem::path copy = dir / "copy.dat";
    std::filesystem::copy_file(kBuiltDatabase, copy,
                               std::filesystem::copy_options::overwrite_existing);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(copy.string().c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const std::unique_ptr<zorvane::Database> db = OpenOrFail(copy.string());
    ASSERT_NE(db, nullptr);
    const bool damaged_but_valid = edit.find("0756") != std::string::npos;
    if (damaged_but_valid) {
      // A table of the right form is taken as it is; verify catches the rest.
      EXPECT_EQ(db->area_codes_notice(), "");
      continue;
    }
    EXPECT_NE(db->area_codes_notice(), "");
    EXPECT_EQ(db->CitiesOfAreaCode("024").size(), 4u);
    EXPECT_EQ(db->Lookup("075523456789", kAll).city, "深圳");
  }
}

// The stored table's format: what build writes reads back as it is, and a
// table that breaks a rule is refused with the line that breaks it.
TEST(AreaCodeTable, FormatsCanonicallyAndRefusesWhatBreaksTheFormat) {
  const std::string text = zorvane::FormatAreaCodes({
      {"0755", "广东", "深圳", "518000"},
      {"024", "辽宁", "本溪", "117000"},
      {"024", "辽宁", "沈阳", "110000"},
      {"024", "辽宁", "沈阳", "110000"},   // once only
      {"0200", "广东", "广州", "510000"},  // not an area code: left out
      {"021", "上海", "上/海", "200000"},  // a slash: left out
  });
  EXPECT_EQ(text, "024\t辽宁\t沈阳\t110000\n024\t辽宁\t本溪\t117000\n0755\t广东\t深圳\t518000\n");
  std::vector<zorvane::City> rows;
  std::string error;
  ASSERT_TRUE(zorvane::ParseAreaCodes(text, &rows, &error)) << error;
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(zorvane::FormatAreaCodes(rows), text);
  const std::pair<std::string, std::string> refused[] = {
      {"024\t辽宁\t沈阳\t110000", "line 1: no line end"},
      {"024\t辽宁\t沈阳\n", "line 1: not four fields"},
      {"024\t辽宁\t沈阳\t110000\textra\n", "line 1: not four fields"},
      {"24\t辽宁\t沈阳\t110000\n", "line 1: not an area code"},
      {"011\t辽宁\t沈阳\t110000\n", "line 1: not an area code"},
      {"0024\t辽宁\t沈阳\t110000\n", "line 1: not an area code"},
      {"024\t辽宁\t \t110000\n", "line 1: an empty or unprintable field"},
      {"024\t辽宁\t沈阳\t\n", "line 1: an empty or unprintable field"},
      {"0755\t广东\t深圳\t518000\n024\t辽宁\t沈阳\t110000\n", "line 2: out of order"},
      {"024\t辽宁\t沈阳\t110000\n024\t辽宁\t沈阳\t110000\n", "line 2: out of order"},
      {"024\t辽宁\t沈\xff\t110000\n", "line 1: an empty or unprintable field"},
      {"024\t辽宁\t沈\u0085阳\t110000\n", "line 1: an empty or unprintable field"},
  };
  for (const auto& [bad, why] : refused) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(zorvane::ParseAreaCodes(bad, &rows, &error));
    EXPECT_NE(error.find(why), std::string::npos) << error;
    EXPECT_TRUE(rows.empty());
  }
}

}  // namespace
