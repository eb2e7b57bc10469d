// zorvane-lookup with all numbers and the reverse lookups, as a user runs
// it, on the fixture database (area codes 010, 020, 021, 0531 and 0755).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixture_db.h"
#include "tests/tools/test_batch_support.h"
#include "zorvane/database.h"

namespace {

using batch_test::Fields;
using batch_test::Lines;
using batch_test::RunLookup;

// Lines of every kind: mobile (found, not found, rejected), landlines,
// service numbers, and texts that are neither.
constexpr char kMixed[] =
    "13800138000\n"
    "13912345678\n"
    "02052345678\n"
    "+86 755 2345 6789\n"
    "(0531)8765432\n"
    "0999 2345678\n"
    "110\n"
    "10086\n"
    "400-810-1234\n"
    "95588\n"
    "abc\n"
    "23800138000\n";

// Each test writes the fixture database into a fresh temporary folder and runs zorvane-lookup on
// it through Args, which puts --db and its path before the given arguments.
class AllNumbersCli : public ::testing::Test {
 protected:
  void SetUp() override { batch_test::WriteFixtureDb(db_); }

  std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> args = {"--db", db_.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  zorvane_test::TempDir dir_;
  // Declared after dir_, so dir_ is built first and the path can be formed from it.
  std::filesystem::path db_ = dir_ / "Mobile_DB.dat";
};

// Every record of the batch is the library's answer to its line, in each
// format; without the option the same lines get the records of old.
TEST_F(AllNumbersCli, BatchRecordsAreTheLibrarysAnswers) {
  std::string error;
  // The library, opened directly, gives the reference answer that each batch record is compared
  // with.
  const std::unique_ptr<zorvane::Database> db = zorvane::Database::Open(db_.string(), &error);
  ASSERT_NE(db, nullptr) << error;
  const std::vector<std::string> inputs = Lines(kMixed);

  const auto run =
      RunLookup(Args({"--batch", "--all-numbers", "--normalize"}), {.stdin_text = kMixed});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> records = Lines(run.out);
  // One header line plus one record per input line; kMixed has 12 lines, so there are 13.
  ASSERT_EQ(records.size(), inputs.size() + 1);
  EXPECT_EQ(records[0],
            "input\tstatus\tblock\tcarrier\tarea\tprovince\tcity\tzip\tarea_code\tservice_class\t"
            "service_name");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    // These are the same options as the batch's --normalize and --all-numbers, so the records must
    // agree field for field.
    const zorvane::Record r = db->Lookup(inputs[i], {.normalize = true, .all_numbers = true});
    const std::vector<std::string> f = Fields(records[i + 1]);
    // Eleven fields: the nine of the plain batch plus service_class and service_name.
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[1], zorvane::StatusName(r.status));
    EXPECT_EQ(f[2], r.block());
    EXPECT_EQ(f[3], r.carrier);
    EXPECT_EQ(f[6], r.city);
    EXPECT_EQ(f[8], r.area_code);
    EXPECT_EQ(f[9], r.service_class());
    EXPECT_EQ(f[10], r.service_name());
  }
  // Record 3 comes from the third input, 02052345678, since record 0 is the header; a landline has
  // no carrier and no service fields.
  EXPECT_EQ(records[3],
            "02052345678\tlandline\t02052345678\t\t广东 广州\t广东\t广州\t510000\t020\t\t");
  EXPECT_EQ(records[7], "110\tservice\t110\t\t\t\t\t\t\temergency\t报警");
  // Record 6 holds the sixth input line, 0999 2345678.
  EXPECT_EQ(Fields(records[6])[1], "bad_length") << "0999 is no code of this database";

  // JSON Lines and CSV carry the same two fields.
  const auto jsonl = RunLookup(Args({"--batch", "--all-numbers", "--format", "jsonl"}),
                               {.stdin_text = "10086\nabc\n"});
  // A found service number writes empty strings, while the rejected text writes null for every
  // field after block.
  EXPECT_EQ(jsonl.out,
            "{\"input\":\"10086\",\"status\":\"service\",\"block\":\"10086\",\"carrier\":\"\","
            "\"area\":\"\",\"province\":\"\",\"city\":\"\",\"zip\":\"\",\"area_code\":\"\","
            "\"service_class\":\"carrier_service\",\"service_name\":\"中国移动\"}\n"
            "{\"input\":\"abc\",\"status\":\"bad_length\",\"block\":\"0000000\",\"carrier\":null,"
            "\"area\":null,\"province\":null,\"city\":null,\"zip\":null,\"area_code\":null,"
            "\"service_class\":null,\"service_name\":null}\n");
  const auto csv = RunLookup(Args({"--batch", "--all-numbers", "--format", "csv"}),
                             {.stdin_text = "01012345678\n"});
  // CSV ends each record with CRLF, and its empty fields stay as adjacent commas.
  EXPECT_EQ(
      csv.out,
      "input,status,block,carrier,area,province,city,zip,area_code,service_class,service_name\r\n"
      "01012345678,landline,01012345678,,北京,北京,北京,100000,010,,\r\n");

  // Without the option: the mobile judgement alone, nine fields.
  const auto plain = RunLookup(Args({"--batch", "--normalize"}), {.stdin_text = kMixed});
  // Nine fields, and neither landline nor service anywhere: without --all-numbers those lines fall
  // under the mobile statuses.
  for (const std::string& record : Lines(plain.out)) {
    EXPECT_EQ(Fields(record).size(), 9u);
    EXPECT_EQ(record.find("landline"), std::string::npos);
    EXPECT_EQ(record.find("service"), std::string::npos);
  }
}

TEST_F(AllNumbersCli, SummaryCountsLandlinesAndServiceNumbers) {
  const auto run = RunLookup(Args({"--batch", "--all-numbers", "--normalize", "--summary"}),
                             {.stdin_text = kMixed});
  ASSERT_EQ(run.status, 0) << run.err;
  // From the twelve lines of kMixed: 12 = 1 + 1 + 2 + 1 + 3 + 4, and only the one ok record is
  // counted by carrier.
  EXPECT_EQ(run.err,
            "zorvane-lookup: 12 records\n"
            "  ok                      1\n"
            "  not_found               1\n"
            "  bad_length              2\n"
            "  bad_prefix              1\n"
            "  landline                3\n"
            "  service                 4\n"
            "  ok records by carrier:\n"
            "               1  中国移动\n");
}

TEST_F(AllNumbersCli, OneNumberOfEachKind) {
  // A mobile number is the window's answer, as without the option.
  const auto mobile = RunLookup(Args({"--all-numbers", "13800138000"}));
  EXPECT_EQ(mobile.status, 0);
  // Compared with a run without the option, so the two outputs must be equal byte for byte.
  EXPECT_EQ(mobile.out, RunLookup(Args({"13800138000"})).out);

  // Both arguments go in one run: each gets its own block of lines, the landline's area coming
  // from code 0755 and the service number's class and name.
  const auto others = RunLookup(Args({"--all-numbers", "--normalize", "(0755) 2345 6789", "119"}));
  EXPECT_EQ(others.status, 0) << others.err;
  EXPECT_EQ(others.out,
            "您查询的电话号码为：(0755) 2345 6789\n"
            "   该号码为固定电话，区号：0755\n"
            "   该号码的归属地为：广东 深圳\n"
            "您查询的电话号码为：119\n"
            "   该号码为服务号码：emergency 火警\n");
  // A pasted mobile number is the window's answer to its eleven digits.
  const auto pasted = RunLookup(Args({"--all-numbers", "--normalize", "+86 138-0013-8000"}));
  EXPECT_EQ(pasted.status, 0) << pasted.err;
  // Equal to mobile.out, so even the echoed number is the eleven digits, not the pasted text.
  EXPECT_EQ(pasted.out, mobile.out);
  // Without --normalize the pasted form is a text the window rejects.
  const auto rejected = RunLookup(Args({"--all-numbers", "(0755) 2345 6789"}));
  // Exit status 1 for a rejected number, as against 2 for a usage error.
  EXPECT_EQ(rejected.status, 1);
  EXPECT_NE(rejected.err.find("位数"), std::string::npos) << rejected.err;
}

TEST_F(AllNumbersCli, ReverseLookups) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // Area code 20 finds 020 and 深圳市 finds 深圳, so reverse lookups accept a code without its leading
  // zero and a city with its suffix.
  const Case cases[] = {
      {{"--area-code", "0755"}, 0, "area_code\tprovince\tcity\tzip\n0755\t广东\t深圳\t518000\n"},
      {{"--area-code", "20"}, 0, "area_code\tprovince\tcity\tzip\n020\t广东\t广州\t510000\n"},
      {{"--zip", "250000"}, 0, "area_code\tprovince\tcity\tzip\n0531\t山东\t济南\t250000\n"},
      {{"--city", "深圳市"},
       0,
       "area_code\tprovince\tcity\tzip\tblocks\n0755\t广东\t深圳\t518000\t中国广电 1\n"},
      {{"--city", "北京"},
       0,
       "area_code\tprovince\tcity\tzip\tblocks\n010\t北京\t北京\t100000\t中国移动 2\n"},
      {{"--area-code", "0666"}, 1, ""},
      {{"--city", "杭州"}, 1, ""},
      {{"--zip", "abc"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto run = RunLookup(Args(c.args));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.status != 0) {
      // A failed reverse lookup names the value that was asked for on standard error.
      EXPECT_NE(run.err.find(c.args[1]), std::string::npos) << run.err;
    }
  }
}

TEST_F(AllNumbersCli, UsageErrorsExitWithTwo) {
  // Each case misuses options: a missing value, two reverse lookups together, a reverse lookup
  // with a number or with --all-numbers, and --normalize without --batch or --all-numbers.
  const std::vector<std::vector<std::string>> cases = {
      {"--city"},
      {"--city", "深圳", "--zip", "518000"},
      {"--area-code", "0755", "13800138000"},
      {"--area-code", "0755", "--all-numbers"},
      {"--normalize", "13800138000"},
  };
  for (const auto& args : cases) {
    const auto run = RunLookup(Args(args));
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("zorvane-lookup --help"), std::string::npos) << run.err;
  }
  // Runs with --help alone, without --db, and checks that the help text names each option.
  const auto help = RunLookup({"--help"});
  for (const char* word : {"--all-numbers", "--area-code", "--city", "--zip", "2019"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
