// The C API: the answers of the C++ API in C form, its errors as text, and
// every NULL argument refused without harm.
#include <gtest/gtest.h>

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
