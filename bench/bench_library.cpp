// libzorvane's lookup on the delivered database: one random known number at
// a time through the C++ API and through the C API (goal: at most 30 ns, the
// C API within 10 % of the C++ one), and many at once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zorvane/database.h"
#include "zorvane/zorvane.h"

namespace {

const std::string kDatabase = std::string(ZORVANE_PROGRAM_DIR) + "/Source/Mobile_DB.dat";

struct Fixture {
  std::unique_ptr<zorvane::Database> db;
  zorvane_db* c_db = nullptr;
  // Eleven-digit numbers of random known blocks, in random order: each
  // lookup meets the block table where the previous one did not.
  std::vector<std::string> numbers;

  Fixture() : db(zorvane::Database::Open(kDatabase)) {
    if (!db || zorvane_open(kDatabase.c_str(), &c_db, nullptr) != ZORVANE_OK) return;
    std::mt19937 random(20250201);
    while (numbers.size() < (1u << 20)) {
      std::string number = std::to_string(13000000000ULL + random() % 7000000000ULL);
      if (db->Lookup(number).status == zorvane::Status::kOk) numbers.push_back(std::move(number));
    }
  }
};

const Fixture& GetFixture() {
  static const Fixture fixture;
  return fixture;
}

bool Ready(const Fixture& f, benchmark::State& state) {
  if (f.db && f.c_db != nullptr) return true;
  state.SkipWithError(("cannot open " + kDatabase).c_str());
  return false;
}

void BM_CppLookupRandomKnown(benchmark::State& state) {
  const Fixture& f = GetFixture();
  if (!Ready(f, state)) return;
  std::size_t i = 0;
  for ([[maybe_unused]] auto _ : state) {
    const zorvane::Record r = f.db->Lookup(f.numbers[i++ & (f.numbers.size() - 1)]);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CppLookupRandomKnown);

void BM_CLookupRandomKnown(benchmark::State& state) {
  const Fixture& f = GetFixture();
  if (!Ready(f, state)) return;
  std::size_t i = 0;
  zorvane_record r;
  for ([[maybe_unused]] auto _ : state) {
    const std::string& n = f.numbers[i++ & (f.numbers.size() - 1)];
    benchmark::DoNotOptimize(zorvane_lookup(f.c_db, n.data(), n.size(), 0, &r));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CLookupRandomKnown);

// A number that takes the window's whole way (a pasted form, normalized).
void BM_CppLookupPastedForm(benchmark::State& state) {
  const Fixture& f = GetFixture();
  if (!Ready(f, state)) return;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(f.db->Lookup("+86 138-0013-8000", {.normalize = true}));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CppLookupPastedForm);

void BM_CppLookupMany(benchmark::State& state) {
  const Fixture& f = GetFixture();
  if (!Ready(f, state)) return;
  std::vector<std::string_view> texts(f.numbers.begin(), f.numbers.end());
  std::vector<zorvane::Record> records(texts.size());
  for ([[maybe_unused]] auto _ : state) {
    f.db->LookupMany(texts, records);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_CppLookupMany)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
