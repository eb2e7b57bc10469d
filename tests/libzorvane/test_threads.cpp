// One open database, many threads looking up at once without locks: every
// thread gets exactly the answers of one thread alone. Run under the
// sanitizers (./test.sh --sanitize, and ThreadSanitizer there too).
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "tests/libzorvane/library_fixtures.h"
#include "zorvane/database.h"
#include "zorvane/zorvane.h"

namespace {

TEST(LibraryThreads, ManyThreadsOnOneHandleGetTheAnswersOfOne) {
  std::string error;
  const auto db = zorvane::Database::Open(zorvane_test::kBuiltDatabase, &error);
  ASSERT_NE(db, nullptr) << error;

  // Known and unknown numbers, and the odd texts that take the window's
  // whole way (the converters of that way are per thread).
  std::vector<std::string> texts(zorvane_test::kJudgedTexts.begin(),
                                 zorvane_test::kJudgedTexts.end());
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Appended: GCC 12 warns falsely (-Wrestrict) on "1" + string.
    std::string number = "1";
    number += std::to_string(3000000000 + random() % 999999999);
    texts.push_back(std::move(number));
  }
  std::vector<zorvane::Record> expected;
  expected.reserve(texts.size());
  for (const std::string& text : texts) expected.push_back(db->Lookup(text, {.normalize = true}));

  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  // And the C API, on one handle of its own.
  zorvane_db* opened = nullptr;
  ASSERT_EQ(zorvane_open(zorvane_test::kBuiltDatabase.c_str(), &opened, nullptr), ZORVANE_OK);
  std::unique_ptr<zorvane_db, void (*)(zorvane_db*)> c_handle(opened, zorvane_close);
  const zorvane_db* c_db = c_handle.get();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
          const std::size_t k = (i * 7 + static_cast<std::size_t>(t) * 131) % texts.size();
          const zorvane::Record r = db->Lookup(texts[k], {.normalize = true});
          zorvane_record c;
          zorvane_lookup(c_db, texts[k].data(), texts[k].size(), ZORVANE_NORMALIZE, &c);
          if (r.status != expected[k].status || r.block() != expected[k].block() ||
              r.area != expected[k].area || r.carrier != expected[k].carrier ||
              std::string_view(c.area) != expected[k].area || c.block != expected[k].block()) {
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

}  // namespace
