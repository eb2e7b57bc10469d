// zorvane-lookup --batch --bom: a byte-order mark before the header of a tsv
// or csv output, so that a spreadsheet program opened by double-click reads
// UTF-8 instead of the system's code page; the rest of the output is the
// same bytes as without it, and jsonl refuses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_db.h"
#include "tests/tools/test_batch_support.h"

namespace {

using batch_test::RunLookup;

constexpr char kBom[] = "\xEF\xBB\xBF";

class BatchBom : public ::testing::Test {
 protected:
  void SetUp() override { batch_test::WriteFixtureDb(db_); }

  batch_test::Run Batch(std::vector<std::string> more, const std::string& input) {
    std::vector<std::string> args = {"--batch", "--db", db_.string()};
    args.insert(args.end(), more.begin(), more.end());
    return RunLookup(args, {.stdin_text = input});
  }

  zorvane_test::TempDir dir_;
  std::filesystem::path db_ = dir_ / "Mobile_DB.dat";
};

// Each format with and without the option; an input that begins with a mark
// of its own (which is skipped) still gives one mark.
TEST_F(BatchBom, MarksTheStartOfTsvAndCsvOnly) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string begins;  // the output's first bytes
  };
  const std::string numbers = "13800138000\n18612340000\n";
  const Case cases[] = {
      {{"--format", "tsv"}, numbers, "input\tstatus"},
      {{"--format", "tsv", "--bom"}, numbers, std::string(kBom) + "input\tstatus"},
      {{"--bom"}, numbers, std::string(kBom) + "input\tstatus"},
      {{"--format", "csv"}, numbers, "input,status"},
      {{"--bom", "--format", "csv"}, numbers, std::string(kBom) + "input,status"},
      {{"--format", "csv", "--bom"}, kBom + numbers, std::string(kBom) + "input,status"},
      {{"--format", "jsonl"}, numbers, "{\"input\":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const batch_test::Run run = Batch(c.args, c.input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, c.begins.size()), c.begins);
    // Exactly one mark, then what the run without the option writes.
    std::vector<std::string> without = c.args;
    std::erase(without, "--bom");
    const bool marked = c.begins.starts_with(kBom);
    EXPECT_EQ(run.out, (marked ? kBom : "") + Batch(without, numbers).out);
    EXPECT_EQ(run.out.find(kBom, marked ? 3 : 0), std::string::npos);
  }
}

TEST_F(BatchBom, IsAUsageErrorWithJsonl) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--format", "jsonl", "--bom"},
        std::vector<std::string>{"--bom", "--format", "jsonl"}}) {
    const batch_test::Run run = Batch(args, "13800138000\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "zorvane-lookup: --bom goes with --format tsv or csv\n"
              "Try 'zorvane-lookup --batch --help'.\n");
  }
}

}  // namespace
