// The C API: the answers of the C++ API in C form, its errors as text, and
// every NULL argument refused without harm.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ado/provider_file.h"
#include "tests/libzorvane/library_fixtures.h"
#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"
#include "zorvane.h"
#include "zorvane/database.h"

namespace {

using zorvane_test::kBuiltDatabase;
using zorvane_test::kJudgedTexts;

struct DbCloser {
  void operator()(zorvane_db* db) const { zorvane_close(db); }
};
using Db = std::unique_ptr<zorvane_db, DbCloser>;

// The message of a failed open, freed as the API asks.
std::string OpenFails(const char* path) {
  char* error = nullptr;
  Db db(zorvane_open(path, &error));
  EXPECT_EQ(db, nullptr) << path;
  std::string message = error != nullptr ? error : "(no message)";
  zorvane_free(error);
  return message;
}

void ExpectSame(const zorvane_record& c, const zorvane::Record& cpp) {
  EXPECT_EQ(c.status, static_cast<zorvane_status>(cpp.status));
  EXPECT_EQ(std::string(c.block), cpp.block());
  EXPECT_EQ(c.carrier, cpp.carrier);
  EXPECT_EQ(c.area, cpp.area);
  EXPECT_EQ(c.province, cpp.province);
  EXPECT_EQ(c.city, cpp.city);
  EXPECT_EQ(c.zip, cpp.zip);
  EXPECT_EQ(c.area_code, cpp.area_code);
}

class CApi : public ::testing::Test {
 protected:
  void SetUp() override {
    char* error = nullptr;
    db_.reset(zorvane_open(kBuiltDatabase.c_str(), &error));
    ASSERT_NE(db_, nullptr) << (error ? error : "");
    std::string reason;
    cpp_ = zorvane::Database::Open(kBuiltDatabase, &reason);
    ASSERT_NE(cpp_, nullptr) << reason;
  }

  Db db_;
  std::unique_ptr<zorvane::Database> cpp_;
};

TEST_F(CApi, AnswersAsTheCppApi) {
  for (unsigned flags : {0u, ZORVANE_NORMALIZE}) {
    for (const std::string& text : kJudgedTexts) {
      SCOPED_TRACE(text);
      zorvane_record record;
      const zorvane_status status =
          zorvane_lookup(db_.get(), text.data(), text.size(), flags, &record);
      EXPECT_EQ(status, record.status);
      ExpectSame(record, cpp_->Lookup(text, {.normalize = flags == ZORVANE_NORMALIZE}));
    }
  }
  zorvane_record found;
  ASSERT_EQ(zorvane_lookup(db_.get(), "13800138000", 11, 0, &found), ZORVANE_OK);
  EXPECT_STREQ(found.carrier, "中国移动");
  EXPECT_STREQ(found.area, "北京");
  EXPECT_STREQ(found.block, "1380013");
  EXPECT_STREQ(zorvane_data_version(db_.get()), "2025-02-01");
  EXPECT_EQ(zorvane_row_count(db_.get()), 517258u);
  EXPECT_STREQ(zorvane_version(), std::string(zorvane::Version()).c_str());
}

TEST_F(CApi, ManyAtOnceWithAndWithoutLengths) {
  std::vector<const char*> texts;
  std::vector<std::size_t> lengths;
  for (const std::string& text : kJudgedTexts) {
    texts.push_back(text.c_str());
    lengths.push_back(text.size());
  }
  std::vector<zorvane_record> with(texts.size()), without(texts.size());
  ASSERT_EQ(
      zorvane_lookup_many(db_.get(), texts.data(), lengths.data(), texts.size(), 0, with.data()),
      0);
  // Without lengths every text ends at its NUL byte: the same here, as no
  // text of the table holds one.
  ASSERT_EQ(zorvane_lookup_many(db_.get(), texts.data(), nullptr, texts.size(), 0, without.data()),
            0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ExpectSame(with[i], cpp_->Lookup(kJudgedTexts[i]));
    ExpectSame(without[i], cpp_->Lookup(kJudgedTexts[i]));
  }
}

TEST_F(CApi, NullArgumentsAndUnknownFlagsAreRefusedWithoutHarm) {
  zorvane_record record;
  std::memset(&record, 0x55, sizeof record);
  EXPECT_EQ(zorvane_lookup(nullptr, "13800138000", 11, 0, &record), ZORVANE_INVALID_ARGUMENT);
  EXPECT_EQ(record.status, ZORVANE_INVALID_ARGUMENT);
  EXPECT_STREQ(record.block, "");
  EXPECT_STREQ(record.carrier, "");
  EXPECT_STREQ(record.area_code, "");
  EXPECT_EQ(zorvane_lookup(db_.get(), "13800138000", 11, 0, nullptr), ZORVANE_INVALID_ARGUMENT);
  EXPECT_EQ(zorvane_lookup(db_.get(), nullptr, 3, 0, &record), ZORVANE_INVALID_ARGUMENT);
  EXPECT_EQ(zorvane_lookup(db_.get(), "13800138000", 11, 0x80u, &record), ZORVANE_INVALID_ARGUMENT);
  EXPECT_EQ(zorvane_lookup(db_.get(), "13800138000", 11, 4u, &record), ZORVANE_INVALID_ARGUMENT);
  // No text at all is the empty text, as an empty number box.
  EXPECT_EQ(zorvane_lookup(db_.get(), nullptr, 0, 0, &record), ZORVANE_BAD_LENGTH);
  EXPECT_STREQ(record.block, "0000000");

  const char* texts[] = {"13800138000", nullptr};
  zorvane_record records[2];
  EXPECT_EQ(zorvane_lookup_many(nullptr, texts, nullptr, 1, 0, records), -1);
  EXPECT_EQ(zorvane_lookup_many(db_.get(), nullptr, nullptr, 1, 0, records), -1);
  EXPECT_EQ(zorvane_lookup_many(db_.get(), texts, nullptr, 1, 0, nullptr), -1);
  EXPECT_EQ(zorvane_lookup_many(db_.get(), texts, nullptr, 2, 0, records), -1);
  EXPECT_EQ(zorvane_lookup_many(db_.get(), texts, nullptr, 1, 0x80u, records), -1);
  EXPECT_EQ(zorvane_lookup_many(nullptr, nullptr, nullptr, 0, 0, nullptr), 0);

  EXPECT_STREQ(zorvane_data_version(nullptr), "");
  EXPECT_EQ(zorvane_row_count(nullptr), 0u);
  EXPECT_STREQ(zorvane_status_name(ZORVANE_BAD_PREFIX), "bad_prefix");
  EXPECT_STREQ(zorvane_status_name(ZORVANE_INVALID_ARGUMENT), "invalid_argument");
  zorvane_close(nullptr);
  zorvane_free(nullptr);
}

TEST_F(CApi, AllNumbersAndTheReverseLookups) {
  const std::string texts[] = {"075523456789", "(010) 1234-5678", "110",        "10086",
                               "95588",        "13800138000",     "0666234567", "abc"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    zorvane_record record;
    zorvane_lookup(db_.get(), text.data(), text.size(), ZORVANE_ALL_NUMBERS | ZORVANE_NORMALIZE,
                   &record);
    const zorvane::Record cpp = cpp_->Lookup(text, {.normalize = true, .all_numbers = true});
    ExpectSame(record, cpp);
    EXPECT_EQ(zorvane_service_class(&record), cpp.service_class());
    EXPECT_EQ(zorvane_service_name(&record), cpp.service_name());
    EXPECT_STREQ(zorvane_status_name(record.status),
                 std::string(zorvane::StatusName(cpp.status)).c_str());
  }
  zorvane_record record;
  ASSERT_EQ(zorvane_lookup(db_.get(), "110", 3, ZORVANE_ALL_NUMBERS, &record), ZORVANE_SERVICE);
  EXPECT_STREQ(zorvane_service_class(&record), "emergency");
  EXPECT_STREQ(zorvane_service_name(&record), "报警");
  ASSERT_EQ(zorvane_lookup(db_.get(), "110", 3, 0, &record), ZORVANE_BAD_LENGTH);
  EXPECT_STREQ(zorvane_service_class(&record), "");
  EXPECT_STREQ(zorvane_service_class(nullptr), "");
  // The service byte lives in what was padding: the layout stays.
  EXPECT_EQ(offsetof(zorvane_record, carrier), 40u);
  EXPECT_EQ(sizeof(zorvane_record), 88u);

  // Reverse lookups: the count of all, as many as there is room for.
  zorvane_city cities[2];
  EXPECT_EQ(zorvane_cities_of_area_code(db_.get(), "024", cities, 2), 4u);
  EXPECT_STREQ(cities[0].city, "沈阳");
  EXPECT_STREQ(cities[1].city, "铁岭");
  EXPECT_STREQ(cities[1].zip, "112000");
  EXPECT_EQ(zorvane_cities_of_area_code(db_.get(), "755", nullptr, 0), 1u);
  EXPECT_EQ(zorvane_cities_named(db_.get(), "深圳市", cities, 2), 1u);
  EXPECT_STREQ(cities[0].area_code, "0755");
  EXPECT_STREQ(cities[0].province, "广东");
  EXPECT_EQ(zorvane_cities_of_zip(db_.get(), "518000", cities, 1), 1u);
  EXPECT_EQ(zorvane_cities_of_zip(db_.get(), "999999", cities, 2), 0u);
  EXPECT_EQ(zorvane_cities_named(nullptr, "深圳", cities, 2), 0u);
  EXPECT_EQ(zorvane_cities_named(db_.get(), nullptr, cities, 2), 0u);
}

TEST(CApiOpen, ErrorsSayWhyAndCanBeLeftUnasked) {
  zorvane_test::TempDir dir;
  zorvane_test::WriteText(dir / "random.dat", std::string(100, '\x33'));
  zorvane_test::WriteProviderDb(dir / "password.dat", "another password",
                                "CREATE TABLE Mobile(num TEXT, area TEXT, t TEXT)");
  EXPECT_NE(OpenFails((dir / "missing.dat").c_str()).find("找不到文件"), std::string::npos);
  EXPECT_NE(OpenFails((dir / "random.dat").c_str()).find("无法识别的数据库格式"),
            std::string::npos);
  EXPECT_NE(OpenFails((dir / "password.dat").c_str()).find("不是有效的密码"), std::string::npos);
  EXPECT_EQ(zorvane_open((dir / "missing.dat").c_str(), nullptr), nullptr);
  // NULL and "" both mean the default database.
  ASSERT_EQ(setenv("ZORVANE_DB", (dir / "missing.dat").c_str(), 1), 0);
  EXPECT_NE(OpenFails(nullptr).find((dir / "missing.dat").string()), std::string::npos);
  EXPECT_NE(OpenFails("").find((dir / "missing.dat").string()), std::string::npos);
  ASSERT_EQ(unsetenv("ZORVANE_DB"), 0);
}

}  // namespace
