// The command lines of zorvane-db, zorvane-lookup (and its --batch) and
// zorvane-serve, as the real programs read them: a usage error is one
// message on standard error, nothing on standard output, and status 2;
// the forms of an option that are accepted run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using zorvane_test::RunProgram;

struct Case {
  const char* program;
  std::vector<std::string> args;
  std::string err;
};

std::string Program(const char* name) { return std::string(ZORVANE_PROGRAM_DIR "/") + name; }

TEST(OptionErrors, AreTheProgramsOwnWordsAndExitTwo) {
  const std::string db_help = " (see zorvane-db verify --help)\n";
  const std::string lookup_help = "\nTry 'zorvane-lookup --help'.\n";
  const std::string batch_help = "\nTry 'zorvane-lookup --batch --help'.\n";
  const std::string serve_help = "\nTry 'zorvane-serve --help'.\n";
  const Case cases[] = {
      // unknown options
      {"zorvane-db",
       {"verify", "a.dat", "--quick=3"},
       "zorvane-db verify: unknown option --quick" + db_help},
      {"zorvane-lookup",
       {"13800138000", "--bogus"},
       "zorvane-lookup: unknown option --bogus" + lookup_help},
      {"zorvane-lookup",
       {"--batch", "--formats", "csv"},
       "zorvane-lookup: unknown option --formats" + batch_help},
      {"zorvane-serve", {"--verbose"}, "zorvane-serve: unknown option --verbose" + serve_help},
      {"zorvane-serve", {"-v"}, "zorvane-serve: unknown option -v" + serve_help},
      // a value missing at the end of the line
      {"zorvane-db",
       {"verify", "a.dat", "--password"},
       "zorvane-db verify: --password needs a value" + db_help},
      {"zorvane-lookup", {"--zip"}, "zorvane-lookup: --zip needs a value" + lookup_help},
      {"zorvane-lookup",
       {"--batch", "--encoding"},
       "zorvane-lookup: --encoding needs a value" + batch_help},
      {"zorvane-serve",
       {"--stop-timeout"},
       "zorvane-serve: --stop-timeout needs a value" + serve_help},
      // a value given to an option that takes none
      {"zorvane-lookup",
       {"--all-numbers=yes", "110"},
       "zorvane-lookup: --all-numbers takes no value" + lookup_help},
      {"zorvane-lookup",
       {"--batch", "--summary=1"},
       "zorvane-lookup: --summary takes no value" + batch_help},
      {"zorvane-serve", {"--help=no"}, "zorvane-serve: --help takes no value" + serve_help},
      // bad numbers and other bad values
      {"zorvane-serve",
       {"--threads", "12x"},
       "zorvane-serve: bad value for --threads: 12x" + serve_help},
      {"zorvane-serve", {"--threads=0"}, "zorvane-serve: bad value for --threads: 0" + serve_help},
      {"zorvane-serve",
       {"--max-connections", "-1"},
       "zorvane-serve: bad value for --max-connections: -1" + serve_help},
      {"zorvane-serve",
       {"--listen", "127.0.0.1:65536"},
       "zorvane-serve: bad value for --listen: 127.0.0.1:65536" + serve_help},
      {"zorvane-serve",
       {"--read-timeout", "1e9"},
       "zorvane-serve: bad value for --read-timeout: 1e9" + serve_help},
      {"zorvane-serve",
       {"--max-body", "12Q"},
       "zorvane-serve: bad value for --max-body: 12Q" + serve_help},
      // a repeated option: each value is checked, the last one counts
      {"zorvane-serve",
       {"--threads", "abc", "--threads", "2"},
       "zorvane-serve: bad value for --threads: abc" + serve_help},
      {"zorvane-lookup",
       {"--batch", "--format=csv", "--format", "xml"},
       "zorvane-lookup: unknown format xml (tsv, csv or jsonl)" + batch_help},
      // "--name=" is an empty value, not a name whose value comes next
      {"zorvane-serve",
       {"--db=", "--threads", "2"},
       "zorvane-serve: bad value for --db: " + serve_help},
      // what is not an option
      {"zorvane-serve", {"8086"}, "zorvane-serve: no arguments besides options: 8086" + serve_help},
  };
  for (const Case& c : cases) {
    const auto run = RunProgram(Program(c.program), c.args);
    const std::string what = std::string(c.program) + " " + c.args.front();
    EXPECT_EQ(run.status, 2) << what;
    EXPECT_EQ(run.err, c.err) << what;
    EXPECT_EQ(run.out, "") << what;
  }
}

TEST(OptionForms, ValuesAfterAnEqualsSignOrInTheNextArgumentAndTheLastOneCounts) {
  const std::string db = ZORVANE_PROGRAM_DIR "/Source/Mobile_DB.dat";
  const auto batch = RunProgram(Program("zorvane-lookup"),
                                {"--batch", "--quiet", "--format=csv", "--db", "/no/such.dat",
                                 "--format", "jsonl", "--db=" + db},
                                {.stdin_text = "13800138000\n"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_TRUE(batch.out.starts_with("{\"input\":\"13800138000\",\"status\":\"ok\",")) << batch.out;

  // After "--", what looks like an option is a number.
  const auto single = RunProgram(Program("zorvane-lookup"), {"--db=" + db, "--", "--1"});
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.out.find("unknown option"), std::string::npos) << single.out;
  EXPECT_EQ(single.err.find("unknown option"), std::string::npos) << single.err;
}

// Without --db: $ZORVANE_DB when set, else the database beside the program
// (a build keeps one there), before the installed one.
TEST(DefaultDatabase, IsZorvaneDbWhenSetElseTheOneBesideTheProgram) {
  const char* before = std::getenv("ZORVANE_DB");
  const std::string saved = before != nullptr ? before : "";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--batch"}, std::vector<std::string>{"13800138000"}}) {
    ASSERT_EQ(setenv("ZORVANE_DB", "/no/such/Mobile_DB.dat", 1), 0);
    const auto chosen =
        RunProgram(Program("zorvane-lookup"), args, {.stdin_text = "13800138000\n"});
    ASSERT_EQ(unsetenv("ZORVANE_DB"), 0);
    const auto beside =
        RunProgram(Program("zorvane-lookup"), args, {.stdin_text = "13800138000\n"});
    EXPECT_EQ(chosen.status, 1) << args[0];
    EXPECT_EQ(chosen.out.find("北京"), std::string::npos) << chosen.out;
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_NE(beside.out.find("北京"), std::string::npos) << beside.out;
  }
  if (before != nullptr) setenv("ZORVANE_DB", saved.c_str(), 1);
}

}  // namespace
