// The C API: the answers of the C++ API in C form, its errors as a status
// and a text, and every NULL argument refused without harm.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ado/provider_file.h"
#include "tests/libzorvane/library_fixtures.h"
#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"
#include "zorvane/database.h"
#include "zorvane/zorvane.h"

namespace {

using zorvane_test::kBuiltDatabase;
using zorvane_test::kJudgedTexts;

// Deleter for the Db handle below, so every handle the tests keep is closed through zorvane_close
// when it goes out of scope.
struct DbCloser {
  void operator()(zorvane_db* db) const { zorvane_close(db); }
};
using Db = std::unique_ptr<zorvane_db, DbCloser>;

// The status and message of a failed open, freed as the API asks.
std::pair<zorvane_status, std::string> OpenFails(const char* path) {
  char* error = nullptr;
  // The out-pointer is seeded with a non-null address, any will do, so that the check below fails
  // if a failed open leaves it untouched instead of writing NULL.
  zorvane_db* opened = reinterpret_cast<zorvane_db*>(&error);  // must become NULL
  const zorvane_status status = zorvane_open(path, &opened, &error);
  // Wrapping the result in Db means that if the open wrongly succeeded, the handle is still closed
  // before returning.
  Db db(opened);
  EXPECT_EQ(db, nullptr) << path;
  // The error text may be NULL; the placeholder keeps two failed opens comparable. zorvane_free is
  // called either way, as it accepts NULL (see the last lines of the NULL test).
  std::string message = error != nullptr ? error : "(no message)";
  zorvane_free(error);
  return {status, message};
}

// Field-by-field check that a C record says what the C++ record says. The status is compared after
// a cast, so both enums must share their numeric values.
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

// Each test opens the built database twice, once through the C API and once through the C++ API,
// so every C answer can be checked against the C++ one.
class CApi : public ::testing::Test {
 protected:
  void SetUp() override {
    char* error = nullptr;
    zorvane_db* opened = nullptr;
    ASSERT_EQ(zorvane_open(kBuiltDatabase.c_str(), &opened, &error), ZORVANE_OK)
        << (error ? error : "");
    // A successful open must leave the error pointer NULL, so the caller has nothing to free.
    EXPECT_EQ(error, nullptr);
    db_.reset(opened);
    std::string reason;
    cpp_ = zorvane::Database::Open(kBuiltDatabase, &reason);
    ASSERT_NE(cpp_, nullptr) << reason;
  }

  Db db_;
  std::unique_ptr<zorvane::Database> cpp_;
};

TEST_F(CApi, AnswersAsTheCppApi) {
  // The flags 0 and ZORVANE_NORMALIZE map to the C++ normalize option by equality in the call
  // below.
  for (unsigned flags : {0u, ZORVANE_NORMALIZE}) {
    for (const std::string& text : kJudgedTexts) {
      SCOPED_TRACE(text);
      zorvane_record record;
      const zorvane_status status =
          zorvane_lookup(db_.get(), text.data(), text.size(), flags, &record);
      // The value returned by zorvane_lookup and the status written into the record must agree.
      EXPECT_EQ(status, record.status);
      ExpectSame(record, cpp_->Lookup(text, {.normalize = flags == ZORVANE_NORMALIZE}));
    }
  }
  zorvane_record found;
  ASSERT_EQ(zorvane_lookup(db_.get(), "13800138000", 11, 0, &found), ZORVANE_OK);
  EXPECT_STREQ(found.carrier, "中国移动");
  EXPECT_STREQ(found.area, "北京");
  EXPECT_STREQ(found.block, "1380013");
  // The row count is the same one the block-table test counts in data/number_blocks.tsv.
  EXPECT_STREQ(zorvane_data_version(db_.get()), "2025-02-01");
  EXPECT_EQ(zorvane_row_count(db_.get()), 517258u);
  EXPECT_STREQ(zorvane_path(db_.get()), kBuiltDatabase.c_str());
  EXPECT_STREQ(zorvane_notice(db_.get()), "");
  EXPECT_STREQ(zorvane_area_codes_notice(db_.get()), "");
}

// What the program compiled against and what the library says at run time
// agree, and both follow project(VERSION).
TEST(CApiVersion, CompiledAndRunTimeVersionsAgree) {
  EXPECT_EQ(zorvane_version_number(), ZORVANE_VERSION_NUMBER);
  EXPECT_EQ(zorvane::VersionNumber(), ZORVANE_VERSION_NUMBER);
  EXPECT_STREQ(zorvane_version(), ZORVANE_VERSION);
  EXPECT_STREQ(ZORVANE_VERSION, ZORVANE_PROJECT_VERSION);
  EXPECT_EQ(zorvane::Version(), ZORVANE_VERSION);
  EXPECT_EQ(std::to_string(ZORVANE_VERSION_MAJOR) + "." + std::to_string(ZORVANE_VERSION_MINOR) +
                "." + std::to_string(ZORVANE_VERSION_PATCH),
            ZORVANE_VERSION);
  // The number packs the parts as major*1000000 + minor*1000 + patch, so for example version 1.2.3
  // is 1002003.
  EXPECT_EQ(ZORVANE_VERSION_NUMBER,
            ZORVANE_VERSION_MAJOR * 1000000 + ZORVANE_VERSION_MINOR * 1000 + ZORVANE_VERSION_PATCH);
}

// Every status has its name, the same in both APIs; any other value one
// name too.
TEST(CApiStatus, NamesAreTheSameInBothApis) {
  // The two values cast from plain integers are not statuses; the C API must name them "unknown".
  const std::pair<zorvane_status, const char*> names[] = {
      {ZORVANE_OK, "ok"},
      {ZORVANE_NOT_FOUND, "not_found"},
      {ZORVANE_BAD_LENGTH, "bad_length"},
      {ZORVANE_BAD_PREFIX, "bad_prefix"},
      {ZORVANE_LANDLINE, "landline"},
      {ZORVANE_SERVICE, "service"},
      {ZORVANE_INVALID_ARGUMENT, "invalid_argument"},
      {ZORVANE_OUT_OF_MEMORY, "out_of_memory"},
      {ZORVANE_NO_SUCH_FILE, "no_such_file"},
      {ZORVANE_CANNOT_READ, "cannot_read"},
      {ZORVANE_NOT_A_DATABASE, "not_a_database"},
      {ZORVANE_WRONG_PASSWORD, "wrong_password"},
      {static_cast<zorvane_status>(6), "unknown"},
      {static_cast<zorvane_status>(-7), "unknown"},
  };
  for (const auto& [status, name] : names) {
    EXPECT_STREQ(zorvane_status_name(status), name) << status;
    // The sign picks the C++ counterpart: non-negative values are lookup statuses, negative ones
    // open errors. ZORVANE_INVALID_ARGUMENT is checked only through its C name.
    if (status >= 0) {
      EXPECT_EQ(zorvane::StatusName(static_cast<zorvane::Status>(status)), name);
    } else if (status != ZORVANE_INVALID_ARGUMENT) {
      EXPECT_EQ(zorvane::OpenErrorName(static_cast<zorvane::OpenErrorCode>(status)), name);
    }
  }
}

TEST_F(CApi, ManyAtOnceWithAndWithoutLengths) {
  // The pointers come from c_str of the namespace-level table, so they stay valid for the whole
  // test.
  std::vector<const char*> texts;
  std::vector<std::size_t> lengths;
  for (const std::string& text : kJudgedTexts) {
    texts.push_back(text.c_str());
    lengths.push_back(text.size());
  }
  std::vector<zorvane_record> with(texts.size()), without(texts.size());
  // Here 0 is the value of a call that is accepted; the NULL test shows -1 for a refused one.
  ASSERT_EQ(
      zorvane_lookup_many(db_.get(), texts.data(), lengths.data(), texts.size(), 0, with.data()),
      0);
  // Without lengths every text ends at its NUL byte: the same here, as no
  // text of the table holds one.
  ASSERT_EQ(zorvane_lookup_many(db_.get(), texts.data(), nullptr, texts.size(), 0, without.data()),
            0);
  // Both runs used flags 0, so both are compared with the C++ lookup under default options.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ExpectSame(with[i], cpp_->Lookup(kJudgedTexts[i]));
    ExpectSame(without[i], cpp_->Lookup(kJudgedTexts[i]));
  }
}

TEST_F(CApi, NullArgumentsAndUnknownFlagsAreRefusedWithoutHarm) {
  zorvane_record record;
  // The record is filled with filler bytes first, so the checks below prove that a refused lookup
  // writes its status and empty strings instead of leaving the memory as it was.
  std::memset(&record, 0x55, sizeof record);
  EXPECT_EQ(zorvane_lookup(nullptr, "13800138000", 11, 0, &record), ZORVANE_INVALID_ARGUMENT);
  EXPECT_EQ(record.status, ZORVANE_INVALID_ARGUMENT);
  EXPECT_STREQ(record.block, "");
  EXPECT_STREQ(record.carrier, "");
  EXPECT_STREQ(record.area_code, "");
  EXPECT_EQ(zorvane_lookup(db_.get(), "13800138000", 11, 0, nullptr), ZORVANE_INVALID_ARGUMENT);
  // A NULL text with a nonzero length is refused. With length 0 it is taken as the empty text,
  // judged BAD_LENGTH with the all-zero block.
  EXPECT_EQ(zorvane_lookup(db_.get(), nullptr, 3, 0, &record), ZORVANE_INVALID_ARGUMENT);
  // The flag values 0x80 and 4 are refused outright rather than ignored.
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
  // A count of 2 reaches the NULL second text, and the whole call returns -1.
  EXPECT_EQ(zorvane_lookup_many(db_.get(), texts, nullptr, 2, 0, records), -1);
  EXPECT_EQ(zorvane_lookup_many(db_.get(), texts, nullptr, 1, 0x80u, records), -1);
  // With a count of 0 there is nothing to do, so even all-NULL arguments return 0.
  EXPECT_EQ(zorvane_lookup_many(nullptr, nullptr, nullptr, 0, 0, nullptr), 0);

  // Getters on a NULL handle return "" or 0, never a NULL pointer.
  EXPECT_STREQ(zorvane_data_version(nullptr), "");
  EXPECT_EQ(zorvane_row_count(nullptr), 0u);
  EXPECT_STREQ(zorvane_path(nullptr), "");
  EXPECT_STREQ(zorvane_notice(nullptr), "");
  EXPECT_STREQ(zorvane_area_codes_notice(nullptr), "");
  char* error = nullptr;
  // A NULL out-pointer is refused, yet an error text is still produced and must be freed.
  EXPECT_EQ(zorvane_open(kBuiltDatabase.c_str(), nullptr, &error), ZORVANE_INVALID_ARGUMENT);
  EXPECT_NE(error, nullptr);
  zorvane_free(error);
  EXPECT_STREQ(zorvane_status_name(ZORVANE_BAD_PREFIX), "bad_prefix");
  EXPECT_STREQ(zorvane_status_name(ZORVANE_INVALID_ARGUMENT), "invalid_argument");
  zorvane_close(nullptr);
  zorvane_free(nullptr);
}

TEST_F(CApi, AllNumbersAndTheReverseLookups) {
  // The texts cover landlines bare and pasted, service numbers, a mobile number, an unknown area
  // code and junk, all looked up with both ALL_NUMBERS and NORMALIZE.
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
  // "110" is a service number only with ALL_NUMBERS. Without that flag its three digits are
  // BAD_LENGTH and it has no service class.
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
  // The return value is the count of all four cities even though only two fit. Only the first two
  // slots are filled, in the order the C++ reverse lookup gives.
  EXPECT_EQ(zorvane_cities_of_area_code(db_.get(), "024", cities, 2), 4u);
  EXPECT_STREQ(cities[0].city, "沈阳");
  EXPECT_STREQ(cities[1].city, "铁岭");
  EXPECT_STREQ(cities[1].zip, "112000");
  // A NULL buffer with room 0 only counts the matches. The code written without its leading 0 is
  // accepted.
  EXPECT_EQ(zorvane_cities_of_area_code(db_.get(), "755", nullptr, 0), 1u);
  EXPECT_EQ(zorvane_cities_named(db_.get(), "深圳市", cities, 2), 1u);
  EXPECT_STREQ(cities[0].area_code, "0755");
  EXPECT_STREQ(cities[0].province, "广东");
  EXPECT_EQ(zorvane_cities_of_zip(db_.get(), "518000", cities, 1), 1u);
  EXPECT_EQ(zorvane_cities_of_zip(db_.get(), "999999", cities, 2), 0u);
  // A failure is no count of cities.
  EXPECT_EQ(zorvane_cities_named(nullptr, "深圳", cities, 2), ZORVANE_CITIES_FAILED);
  EXPECT_EQ(zorvane_cities_named(db_.get(), nullptr, cities, 2), ZORVANE_CITIES_FAILED);
  EXPECT_EQ(zorvane_cities_of_area_code(nullptr, "0755", cities, 2), ZORVANE_CITIES_FAILED);
  EXPECT_EQ(zorvane_cities_of_zip(db_.get(), nullptr, cities, 2), ZORVANE_CITIES_FAILED);
}

TEST_F(CApi, BlocksOfACityAsTheCppApi) {
  zorvane_city city;
  ASSERT_EQ(zorvane_cities_of_area_code(db_.get(), "0755", &city, 1), 1u);
  const std::vector<zorvane::CarrierBlocks> cpp =
      cpp_->BlocksOf({city.area_code, city.province, city.city, city.zip});
  ASSERT_GE(cpp.size(), 3u);
  // The buffer has one slot more than needed, so a return value equal to cpp.size() is the count
  // of carriers, not the room given.
  std::vector<zorvane_carrier_blocks> blocks(cpp.size() + 1);
  ASSERT_EQ(zorvane_blocks_of(db_.get(), &city, blocks.data(), blocks.size()), cpp.size());
  for (std::size_t i = 0; i < cpp.size(); ++i) {
    EXPECT_EQ(blocks[i].carrier, cpp[i].carrier);
    EXPECT_EQ(blocks[i].blocks, cpp[i].blocks);
  }
  // As many as there is room for; the count of all.
  zorvane_carrier_blocks first{};
  EXPECT_EQ(zorvane_blocks_of(db_.get(), &city, &first, 1), cpp.size());
  EXPECT_EQ(first.blocks, cpp[0].blocks);
  EXPECT_EQ(zorvane_blocks_of(db_.get(), &city, nullptr, 0), cpp.size());
  // A city of the caller's own texts; one without blocks; failures.
  const zorvane_city own = {"0755", "广东", "深圳", nullptr};
  EXPECT_EQ(zorvane_blocks_of(db_.get(), &own, nullptr, 0), cpp.size());
  const zorvane_city nowhere = {"0755", "广东", "无此城", ""};
  // A city the database lacks has no blocks, which is a count of 0 and not a failure.
  EXPECT_EQ(zorvane_blocks_of(db_.get(), &nowhere, blocks.data(), blocks.size()), 0u);
  EXPECT_EQ(zorvane_blocks_of(nullptr, &city, nullptr, 0), ZORVANE_CITIES_FAILED);
  EXPECT_EQ(zorvane_blocks_of(db_.get(), nullptr, nullptr, 0), ZORVANE_CITIES_FAILED);
  const zorvane_city no_name = {"0755", "广东", nullptr, ""};
  EXPECT_EQ(zorvane_blocks_of(db_.get(), &no_name, nullptr, 0), ZORVANE_CITIES_FAILED);
}

TEST(CApiOpen, ErrorsSayWhyAndCanBeLeftUnasked) {
  zorvane_test::TempDir dir;
  // A hundred repeated bytes form a file that is not a database. The provider file is written with
  // a password other than the expected one.
  zorvane_test::WriteText(dir / "random.dat", std::string(100, '\x33'));
  zorvane_test::WriteProviderDb(dir / "password.dat", "another password",
                                "CREATE TABLE Mobile(num TEXT, area TEXT, t TEXT)");
  const std::tuple<std::string, zorvane_status, std::string> cases[] = {
      {(dir / "missing.dat").string(), ZORVANE_NO_SUCH_FILE, "no such file"},
      {(dir / "random.dat").string(), ZORVANE_NOT_A_DATABASE, "not a Zorvane database"},
      {(dir / "password.dat").string(), ZORVANE_WRONG_PASSWORD, "wrong password"},
  };
  for (const auto& [file, status, says] : cases) {
    const auto [got, message] = OpenFails(file.c_str());
    EXPECT_EQ(got, status) << message;
    EXPECT_NE(message.find(says), std::string::npos) << message;
    // Each message names the file that failed to open.
    EXPECT_NE(message.find(file), std::string::npos) << message;
    zorvane_db* db = nullptr;
    // Passing NULL for the error text gives the same status and still leaves the handle NULL.
    EXPECT_EQ(zorvane_open(file.c_str(), &db, nullptr), status);
    EXPECT_EQ(db, nullptr);
  }
  // NULL and "" both mean the default database.
  const std::string missing = (dir / "missing.dat").string();
  // ZORVANE_DB is pointed at a missing file so that NULL and "" can be shown to open the same
  // path, with equal status and message. It is unset afterwards so later tests see the real
  // environment.
  zorvane_test::SetEnvironment("ZORVANE_DB", missing);
  EXPECT_EQ(OpenFails(nullptr), OpenFails(missing.c_str()));
  EXPECT_EQ(OpenFails(""), OpenFails(missing.c_str()));
  zorvane_test::UnsetEnvironment("ZORVANE_DB");
}

}  // namespace
