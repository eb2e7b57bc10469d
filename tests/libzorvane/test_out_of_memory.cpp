// Memory that runs out inside the library: every call says so, apart from
// every answer. operator new is replaced in this program alone, and fails
// while a NoMemory lives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "tests/libzorvane/library_fixtures.h"
#include "zorvane/database.h"
#include "zorvane/zorvane.h"

namespace {

std::atomic<bool> memory_fails{false};

struct NoMemory {
  NoMemory() { memory_fails = true; }
  ~NoMemory() { memory_fails = false; }
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
};

}  // namespace

// Every form of operator new and delete is replaced (a sanitizer replaces
// each of them too, so none may be left to another's). Visible to the shared
// libraries as well (the build hides symbols by default), so that the
// standard library's code uses them: memory from one operator new never goes
// to another's delete. A check reports a failure with memory, so the results
// are checked after.
namespace {
void* Allocate(std::size_t size) noexcept {
  return memory_fails ? nullptr : std::malloc(size != 0 ? size : 1);
}
void* AllocateOrThrow(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

#define ZORVANE_TEST_REPLACED [[gnu::visibility("default")]]
ZORVANE_TEST_REPLACED void* operator new(std::size_t size) { return AllocateOrThrow(size); }
ZORVANE_TEST_REPLACED void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
ZORVANE_TEST_REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
ZORVANE_TEST_REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
// GCC does not see that operator new is the one above when it inlines these
// into a new expression, and takes the free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
ZORVANE_TEST_REPLACED void operator delete(void* p) noexcept { std::free(p); }
ZORVANE_TEST_REPLACED void operator delete[](void* p) noexcept { std::free(p); }
ZORVANE_TEST_REPLACED void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
ZORVANE_TEST_REPLACED void operator delete[](void* p, std::size_t /*size*/) noexcept {
  std::free(p);
}
ZORVANE_TEST_REPLACED void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
ZORVANE_TEST_REPLACED void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
#undef ZORVANE_TEST_REPLACED

namespace {

using zorvane_test::kBuiltDatabase;

struct DbCloser {
  void operator()(zorvane_db* db) const { zorvane_close(db); }
};

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    zorvane_db* opened = nullptr;
    ASSERT_EQ(zorvane_open(kBuiltDatabase.c_str(), &opened, nullptr), ZORVANE_OK);
    db_.reset(opened);
  }

  std::unique_ptr<zorvane_db, DbCloser> db_;
  // An exponent past the window's numbers: a block of 22 characters, too
  // long for a string without memory of its own.
  const std::string long_text_ = "1e100000000";
};

TEST_F(OutOfMemory, ALookupSaysSoAndAnElevenDigitOneNeedsNone) {
  zorvane_record failed;
  zorvane_record found;
  zorvane_status failed_status;
  zorvane_status found_status;
  {
    const NoMemory none;
    failed_status = zorvane_lookup(db_.get(), long_text_.data(), long_text_.size(), 0, &failed);
    found_status = zorvane_lookup(db_.get(), "13800138000", 11, 0, &found);
  }
  EXPECT_EQ(failed_status, ZORVANE_OUT_OF_MEMORY);
  EXPECT_EQ(failed.status, ZORVANE_OUT_OF_MEMORY);
  EXPECT_STREQ(failed.block, "");
  EXPECT_STREQ(failed.carrier, "");
  EXPECT_EQ(found_status, ZORVANE_OK);
  EXPECT_STREQ(found.carrier, "中国移动");
}

TEST_F(OutOfMemory, ManyLookupsCountTheRecordsThatFailed) {
  const char* texts[] = {"13800138000", long_text_.c_str(), long_text_.c_str()};
  zorvane_record records[3];
  int failed = 0;
  {
    const NoMemory none;
    failed = zorvane_lookup_many(db_.get(), texts, nullptr, 3, 0, records);
  }
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(records[0].status, ZORVANE_OK);
  EXPECT_EQ(records[1].status, ZORVANE_OUT_OF_MEMORY);
  EXPECT_EQ(records[2].status, ZORVANE_OUT_OF_MEMORY);
  EXPECT_EQ(zorvane_lookup_many(db_.get(), texts, nullptr, 3, 0, records), 0);
  EXPECT_EQ(records[1].status, ZORVANE_BAD_PREFIX);
}

TEST_F(OutOfMemory, ReverseLookupsFailRatherThanFindNothing) {
  zorvane_city cities[4];
  const zorvane_city shenzhen = {"0755", "广东", "深圳", "518000"};
  zorvane_carrier_blocks blocks[4];
  std::size_t counts[4] = {};
  {
    const NoMemory none;
    counts[0] = zorvane_cities_of_area_code(db_.get(), "0755", cities, 4);
    counts[1] = zorvane_cities_named(db_.get(), "深圳", cities, 4);
    counts[2] = zorvane_cities_of_zip(db_.get(), "518000", cities, 4);
    counts[3] = zorvane_blocks_of(db_.get(), &shenzhen, blocks, 4);
  }
  for (std::size_t count : counts) EXPECT_EQ(count, ZORVANE_CITIES_FAILED);
}

TEST(OutOfMemoryOpen, OpeningSaysSoInEveryApi) {
  zorvane_db* db = nullptr;
  char* error = nullptr;
  zorvane::OpenError cpp_error;
  std::unique_ptr<zorvane::Database> cpp;
  zorvane_status status = ZORVANE_OK;
  bool thrown = false;
  {
    const NoMemory none;
    status = zorvane_open(kBuiltDatabase.c_str(), &db, &error);
    try {
      cpp = zorvane::Database::Open(kBuiltDatabase, &cpp_error);
    } catch (...) {
      thrown = true;
    }
  }
  EXPECT_EQ(status, ZORVANE_OUT_OF_MEMORY);
  EXPECT_FALSE(thrown);
  EXPECT_EQ(db, nullptr);
  ASSERT_NE(error, nullptr);  // malloc, not operator new
  EXPECT_STREQ(error, "out of memory");
  zorvane_free(error);
  EXPECT_EQ(cpp, nullptr);
  EXPECT_EQ(cpp_error.code, zorvane::OpenErrorCode::kOutOfMemory);
  EXPECT_EQ(cpp_error.message, "out of memory");
}

}  // namespace
