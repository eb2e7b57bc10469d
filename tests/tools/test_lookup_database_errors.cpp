// zorvane-lookup NUMBER with a database it cannot open: the window's own
// texts stay as they are, and standard error also names the file and why,
// which the window's connection box does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixture_db.h"
#include "tests/tools/test_batch_support.h"

namespace {

using batch_test::RunLookup;

TEST(LookupDatabaseErrors, NameTheFileAndTheReason) {
  zorvane_test::TempDir dir;
  const std::filesystem::path good = dir / "good.dat";
  batch_test::WriteFixtureDb(good);
  const std::string whole = batch_test::ReadBytes(good);
  const std::filesystem::path garbage = dir / "garbage.dat";
  batch_test::WriteText(garbage, "not a database at all\n");
  const std::filesystem::path cut = dir / "cut.dat";
  batch_test::WriteText(cut, whole.substr(0, whole.size() / 2));
  const std::filesystem::path empty = dir / "empty.dat";
  batch_test::WriteText(empty, "");
  struct Case {
    std::filesystem::path db;
    std::string why;
  };
  const Case cases[] = {
      {dir / "missing.dat", "no such file"},
      {garbage, "not a Zorvane database, or a damaged one"},
      {cut, "not a Zorvane database, or a damaged one"},
      {empty, "not a Zorvane database, or a damaged one"},
  };
  const batch_test::Run answered = RunLookup({"--db", good.string(), "13800138000"});
  ASSERT_EQ(answered.status, 0) << answered.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db.string());
    const batch_test::Run run = RunLookup({"--db", c.db.string(), "13800138000"});
    EXPECT_EQ(run.status, 1);
    const std::string first = run.err.substr(0, run.err.find('\n'));
    const std::string expected =
        "zorvane-lookup: cannot open the database " + c.db.string() + ": " + c.why;
    EXPECT_EQ(first.substr(0, expected.size()), expected) << run.err;
    // Then the window's box, as before.
    EXPECT_NE(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

}  // namespace
