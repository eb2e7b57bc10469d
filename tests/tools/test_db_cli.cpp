// zorvane-db as a command: usage, statuses, messages and reports, and an
// interrupted run of the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/fixture_db.h"
#include "tests/tools/db_fixtures.h"

namespace {

namespace fs = std::filesystem;
using db_test::RunDb;
using zorvane_test::TempDir;

// Each test starts from a database that build made from kSmallTsv in its own temporary directory,
// with data version 2025-02-01. Tests compare later runs against that file.
class ZorvaneDb : public testing::Test {
 protected:
  void SetUp() override {
    db_test::WriteText(tsv_, db_test::kSmallTsv);
    const auto built =
        RunDb({"build", "--from", tsv_, "--out", db_, "--data-version", "2025-02-01"});
    ASSERT_EQ(built.status, 0) << built.err;
    // Build prints one summary line: 10 rows and 10 places for the small table, then the data
    // version given.
    ASSERT_EQ(built.out, db_ + ": 10 rows, 10 places, data version 2025-02-01\n");
  }

  // dir_ is declared before tsv_ and db_ because members are initialized in declaration order and
  // both paths are built from dir_.
  TempDir dir_;
  std::string tsv_ = (dir_ / "blocks.tsv").string();
  std::string db_ = (dir_ / "Mobile_DB.dat").string();
};

// Each usage error must exit with status 2, print exactly the one expected line on stderr and
// nothing on stdout. Most lines point to the subcommand's --help; the bad --format line does not.
TEST_F(ZorvaneDb, UsageErrorsExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"frobnicate"}, "zorvane-db: unknown command frobnicate (see zorvane-db --help)\n"},
      {{"build", "--from", "x.tsv"},
       "zorvane-db build: missing --out (see zorvane-db build --help)\n"},
      {{"build", "--out", "x.dat"},
       "zorvane-db build: missing --from (see zorvane-db build --help)\n"},
      {{"build", "--from"},
       "zorvane-db build: --from needs a value (see zorvane-db build --help)\n"},
      {{"build", "--from", "a", "--from", "b", "--out", "c"},
       "zorvane-db build: --from given twice (see zorvane-db build --help)\n"},
      {{"build", "--from", "a", "--out", "c", "extra"},
       "zorvane-db build: takes no file arguments (see zorvane-db build --help)\n"},
      {{"build", "--from=a", "--out=c", "--format=xls"},
       "zorvane-db: --format must be tsv or csv\n"},
      {{"info"}, "zorvane-db info: expects the arguments FILE (see zorvane-db info --help)\n"},
      {{"diff", "a"},
       "zorvane-db diff: expects the arguments OLD NEW (see zorvane-db diff --help)\n"},
      {{"diff", "a", "b", "--table=yes"},
       "zorvane-db diff: --table takes no value (see zorvane-db diff --help)\n"},
      {{"verify", "a", "--quick"},
       "zorvane-db verify: unknown option --quick (see zorvane-db verify --help)\n"},
  };
  for (const Case& c : cases) {
    const auto run = RunDb(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // Running with no arguments at all is also a usage error; its message is not checked.
  EXPECT_EQ(RunDb({}).status, 2);
}

TEST_F(ZorvaneDb, EveryCommandHasHelp) {
  // All six subcommands answer --help with status 0 and a usage line that starts with the program
  // and command name.
  for (std::string name : {"build", "import-phonedat", "export", "info", "diff", "verify"}) {
    const auto run = RunDb({name, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: zorvane-db " + name + " ")) << run.out;
  }
  const auto run = RunDb({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("import-phonedat"), std::string::npos);
}

TEST_F(ZorvaneDb, ABadTableFailsWithOneLineAndLeavesTheOldFile) {
  // The bytes from before the run prove that a failed build leaves the existing database
  // untouched.
  const std::string before = db_test::ReadBytes(db_);
  db_test::WriteText(tsv_,
                     std::string(db_test::kSmallTsv) + "1380013\t上海\t上海\t200000\t021\t移动\n");
  const auto run = RunDb({"build", "--from", tsv_, "--out", db_});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "zorvane-db: " + tsv_ + ": line 12: duplicate block 1380013 (first on line 5)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(db_test::ReadBytes(db_), before);
  // Only the two files remain, so the failed build left no temporary file behind.
  EXPECT_EQ(db_test::FilesIn(dir_.path()),
            (std::vector<std::string>{"Mobile_DB.dat", "blocks.tsv"}));

  // An input that does not exist fails with status 1, and the message carries the system's error
  // text.
  const auto missing = RunDb({"build", "--from", (dir_ / "none.tsv").string(), "--out", db_});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "zorvane-db: cannot read " + (dir_ / "none.tsv").string() +
                             ": No such file or directory\n");

  // A device without end is read up to a bound, not for ever.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"build", "--from", "/dev/zero", "--out", db_},
        std::vector<std::string>{"import-phonedat", "/dev/zero", "--out", db_}}) {
    // /dev/zero never ends. Both build and import-phonedat stop at the 128 MB bound and fail with
    // status 1 instead of reading for ever.
    const auto endless = RunDb(args);
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.err,
              "zorvane-db: cannot read /dev/zero: larger than 128 MB, which no block table or "
              "phone.dat is\n");
  }

  // --out naming the same file as --from is refused. The check that follows is on db_, which still
  // has its old bytes.
  const auto onto_input = RunDb({"build", "--from", tsv_, "--out", tsv_});
  EXPECT_EQ(onto_input.status, 1);
  EXPECT_EQ(onto_input.err, "zorvane-db: --out names the input file " + tsv_ + "\n");
  EXPECT_EQ(db_test::ReadBytes(db_), before);
}

// A postal code stored as a number loses its leading zero (030000 becomes
// 30000): build and import refuse such a code, naming the file and where in
// it, and write nothing; verify reports one in a file made without the
// check, which export still reads so that it can be put right.
TEST_F(ZorvaneDb, AZipThatIsNotSixDigitsIsRefusedAndReported) {
  const std::string before = db_test::ReadBytes(db_);
  for (const char* zip : {"50000", "0500000", ""}) {
    SCOPED_TRACE(zip);
    std::string table(db_test::kSmallTsv);
    table.replace(table.find("050000"), 6, zip);
    db_test::WriteText(tsv_, table);
    const auto built = RunDb({"build", "--from", tsv_, "--out", db_});
    EXPECT_EQ(built.status, 1);
    EXPECT_EQ(built.err, "zorvane-db: " + tsv_ + ": line 4: zip is not six digits: \"" +
                             std::string(zip) + "\"\n");

    const std::string dat = (dir_ / "phone.dat").string();
    // The same bad code is given to import-phonedat as the zip of the second place, to check that
    // import refuses it as build does.
    db_test::WriteText(
        dat, db_test::MakePhoneDat(
                 "2302", {"北京|北京|100000|010", "河北|石家庄|" + std::string(zip) + "|0311"},
                 {{1340000, 1, 1}, {1380013, 0, 1}}));
    const auto imported = RunDb({"import-phonedat", dat, "--out", db_});
    EXPECT_EQ(imported.status, 1);
    EXPECT_EQ(imported.err, "zorvane-db: " + dat + ": index entry 1: zip is not six digits: \"" +
                                std::string(zip) + "\"\n");
    // Neither failed run may change the database.
    EXPECT_EQ(db_test::ReadBytes(db_), before);
  }

  const std::string copy = (dir_ / "copy.dat").string();
  // The copy is edited directly through SQLite, which skips the tools' zip check, to make a file
  // that build would refuse to write.
  fs::copy_file(db_, copy);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(copy.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE places SET zip = '50000' WHERE zip = '050000'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  // verify reports the block whose place now has the five-digit code, and fails with status 1.
  const auto verify = RunDb({"verify", copy});
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(verify.err,
            "zorvane-db: " + copy + ": block 1340000: zip is not six digits: \"50000\"\n");
  const std::string exported = (dir_ / "exported.tsv").string();
  const auto exported_run = RunDb({"export", copy, "--out", exported});
  ASSERT_EQ(exported_run.status, 0) << exported_run.err;
  // export still succeeds and writes the short code as it is stored, so the row can be fixed and
  // the file rebuilt.
  EXPECT_NE(db_test::ReadBytes(exported).find("1340000\t河北\t石家庄\t50000\t0311\t移动\n"),
            std::string::npos);
}

TEST_F(ZorvaneDb, OnlyARegularFileIsReplaced) {
  // A pipe and a link stay what they are: renaming over them would swap the
  // thing itself for a file (as root even a device such as /dev/null).
  const fs::path fifo = dir_ / "pipe.dat";
  // One fifo and one symlink to the real database serve as --out targets.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = dir_ / "link.dat";
  fs::create_symlink(db_, link);
  for (const fs::path& target : {fifo, link}) {
    const auto run = RunDb({"build", "--from", tsv_, "--out", target.string()});
    EXPECT_EQ(run.status, 1) << target;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
  }
  // symlink_status does not follow the link, so these checks see the fifo and the link themselves,
  // still unchanged after both failed builds.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

// A replaced database keeps what its readers rely on: its owner and its
// permissions (a service that runs as another user reads it so).
TEST_F(ZorvaneDb, AReplacedFileKeepsItsOwnerAndPermissions) {
  // Handing the file to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  ASSERT_EQ(::chown(db_.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(db_.c_str(), 0640), 0);
  const auto run = RunDb({"build", "--from", tsv_, "--out", db_, "--data-version", "v2"});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat(db_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits, so 0640 compares exactly.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(run.err, "");
}

// The TSV export must equal kSmallTsv byte for byte. The CSV export uses commas and CR LF line
// ends. A database rebuilt from the CSV must show no added, removed or changed blocks against the
// original.
TEST_F(ZorvaneDb, ExportAndBuildRoundTripInBothFormats) {
  const std::string tsv = (dir_ / "out.tsv").string();
  const std::string csv = (dir_ / "out.csv").string();
  const std::string again = (dir_ / "again.dat").string();
  ASSERT_EQ(RunDb({"export", db_, "--out", tsv}).status, 0);
  EXPECT_EQ(db_test::ReadBytes(tsv), db_test::kSmallTsv);
  ASSERT_EQ(RunDb({"export", db_, "--out", csv}).status, 0);
  EXPECT_TRUE(db_test::ReadBytes(csv).starts_with(
      "num,province,city,zip,areacode,carrier\r\n1300000,山东,济南,250000,0531,联通\r\n"));
  ASSERT_EQ(RunDb({"build", "--from", csv, "--out", again}).status, 0);
  const auto diff = RunDb({"diff", db_, again});
  EXPECT_NE(diff.out.find("added: 0\nremoved: 0\nchanged: 0 "), std::string::npos) << diff.out;
  // Exporting over the database itself must fail with status 1.
  const auto onto_db = RunDb({"export", db_, "--out", db_});
  EXPECT_EQ(onto_db.status, 1);
}

TEST_F(ZorvaneDb, InfoCountsRowsPerCarrierAndPrefix) {
  // Only the end of the lookup-image line is pinned: the block range and the checksum result, not
  // its byte count. Everything before and after that line is compared whole.
  const auto run = RunDb({"info", db_});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string image_line = "lookup image: ";
  const std::size_t at = run.out.find(image_line);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = run.out.find('\n', at);
  EXPECT_TRUE(
      run.out.substr(at, end - at).ends_with(" bytes, blocks 1300000..1920000, checksum ok"))
      << run.out;
  EXPECT_EQ(run.out.substr(0, at),
            "file: " + db_ + "\ndata version: 2025-02-01\nrows: 10\nplaces: 10\n");
  // The carrier rows add up to 10 (2+2+1+1+1+1+1+1), and so do the prefix rows (2+1+1+1+1+3+1),
  // matching the 10 rows of the table.
  EXPECT_EQ(run.out.substr(end + 1),
            "area codes: 9 area codes (0 shared) of 9 cities\n"
            "rows per carrier:\n"
            "  中国移动\t2\n"
            "  中国联通\t2\n"
            "  中国电信\t1\n"
            "  中国广电\t1\n"
            "  中国移动(虚拟运营商)\t1\n"
            "  中国联通(虚拟运营商)\t1\n"
            "  中国电信(虚拟运营商)\t1\n"
            "  未知\t1\n"
            "blocks per leading three digits:\n"
            "  130\t2\n  134\t1\n  138\t1\n  153\t1\n  167\t1\n  170\t3\n  192\t1\n");
}

// The area-code table that build stores is the blocks' own: verify refuses a
// file without it or with another, info says which, and an edit of the
// tables by another client drops it with the lookup image.
TEST_F(ZorvaneDb, VerifyAndInfoCheckTheAreaCodeTable) {
  // The untouched database verifies with status 0 and reports the same area-code summary that info
  // prints.
  const auto verified = RunDb({"verify", db_});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_TRUE(verified.out.ends_with(", 9 area codes (0 shared) of 9 cities\n")) << verified.out;
  struct Case {
    std::string edit, verify_error, info_line;
  };
  // The four edits are: delete the table, alter one code in it, replace it with garbage, and
  // change a place. After the last one, verify finds no lookup image and info reports the area
  // codes missing.
  const Case cases[] = {
      {"DELETE FROM zorvane_meta WHERE key = 'area_codes'", "the file has no area-code table",
       "area codes: missing"},
      {"UPDATE zorvane_meta SET value = replace(value, '0755', '0756') WHERE key = 'area_codes'",
       "the area-code table differs from the one the blocks give",
       "area codes: 9 area codes (0 shared) of 9 cities, differs from the blocks"},
      {"UPDATE zorvane_meta SET value = 'x' WHERE key = 'area_codes'",
       "area-code table, line 1: no line end", "area codes: a damaged area-code table"},
      {"UPDATE places SET zip = '213001' WHERE city = '常州'", "no lookup image",
       "area codes: missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    const std::string copy = (dir_ / "copy.dat").string();
    // overwrite_existing is needed because every case reuses the same copy path.
    fs::copy_file(db_, copy, fs::copy_options::overwrite_existing);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &raw), SQLITE_OK);
    // The edit itself must succeed; otherwise the checks below would test an unchanged file.
    ASSERT_EQ(sqlite3_exec(raw, c.edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const auto verify = RunDb({"verify", copy});
    EXPECT_EQ(verify.status, 1);
    EXPECT_NE(verify.err.find(c.verify_error), std::string::npos) << verify.err;
    const auto info = RunDb({"info", copy});
    // For info, only the presence of the expected line is checked, not its exit status.
    EXPECT_NE(info.out.find(c.info_line), std::string::npos) << info.out;
  }
}

TEST_F(ZorvaneDb, DiffReportsAddedRemovedAndChangedBlocks) {
  std::string text(db_test::kSmallTsv);
  const auto replace = [&text](std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
  };
  // The edits remove one block, change the carrier of 1380013, change the zip of 1530000 and add
  // 1990000. The newer file still has 10 rows, since 10 - 1 + 1 = 10.
  replace("1300001\t江苏\t常州\t213000\t0519\t联通\n", "");
  replace("1380013\t北京\t北京\t100000\t010\t移动", "1380013\t北京\t北京\t100000\t010\t联通");
  replace("1530000\t广东\t广州\t510000", "1530000\t广东\t广州\t510001");
  text += "1990000\t广东\t深圳\t518000\t0755\t广电\n";
  const std::string newer = (dir_ / "newer.dat").string();
  db_test::WriteText(tsv_, text);
  ASSERT_EQ(RunDb({"build", "--from", tsv_, "--out", newer, "--data-version", "2025-03-01"}).status,
            0);

  const auto report = RunDb({"diff", db_, newer});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.out, "old: " + db_ + " (data version 2025-02-01, 10 rows)\n" + "new: " + newer +
                            " (data version 2025-03-01, 10 rows)\n" +
                            "added: 1\nremoved: 1\n"
                            "changed: 2 (location 0, carrier 1, zip or area code 1)\n");

  // With --table there is one row per change. Removed rows leave the new columns empty and added
  // rows leave the old ones empty; here the rows appear in ascending block order.
  const auto table = RunDb({"diff", db_, newer, "--table"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out,
            "change\tnum\told_province\told_city\told_zip\told_areacode\told_carrier"
            "\tnew_province\tnew_city\tnew_zip\tnew_areacode\tnew_carrier\n"
            "removed\t1300001\t江苏\t常州\t213000\t0519\t联通\t\t\t\t\t\n"
            "changed\t1380013\t北京\t北京\t100000\t010\t移动\t北京\t北京\t100000\t010\t联通\n"
            "changed\t1530000\t广东\t广州\t510000\t020\t电信\t广东\t广州\t510001\t020\t电信\n"
            "added\t1990000\t\t\t\t\t\t广东\t深圳\t518000\t0755\t广电\n");
}

TEST_F(ZorvaneDb, PasswordOtherThanTheProgramsOwn) {
  // A database built with another password opens with neither info, verify nor export unless that
  // password is given. Without it each fails with status 1 and the same one-line message.
  const std::string locked = (dir_ / "locked.dat").string();
  ASSERT_EQ(RunDb({"build", "--from", tsv_, "--out", locked, "--password", "0ther#Pass"}).status,
            0);
  for (std::string command : {"info", "verify", "export"}) {
    std::vector<std::string> args = {command, locked};
    if (command == "export") args.insert(args.end(), {"--out", (dir_ / "x.tsv").string()});
    const auto run = RunDb(args);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.err, "zorvane-db: the password does not open " + locked + "\n") << command;
    args.insert(args.end(), {"--password", "0ther#Pass"});
    EXPECT_EQ(RunDb(args).status, 0) << command;
  }
  // The default-password database is checked in full, so no "not checked" note appears.
  const auto verify = RunDb({"verify", db_});
  EXPECT_EQ(verify.status, 0);
  EXPECT_TRUE(verify.out.starts_with(db_ + ": ok, 10 rows, data version 2025-02-01, 10 places"));
  EXPECT_EQ(verify.out.find("not checked"), std::string::npos) << verify.out;
  // The library opens the program's password only: verify says it could not
  // check that way, rather than report it as passed.
  const auto other = RunDb({"verify", locked, "--password", "0ther#Pass"});
  EXPECT_EQ(other.status, 0);
  EXPECT_NE(other.out.find("; not checked through the library"), std::string::npos) << other.out;

  // A tab in the password is refused with status 1.
  const auto bad = RunDb({"build", "--from", tsv_, "--out", locked, "--password", "a\tb"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "zorvane-db: the password contains a control character\n");
}

// The real program, killed while it writes: the old file stays and the
// temporary file goes.
TEST(ZorvaneDbProgram, AnInterruptedBuildLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string db = (dir / "Mobile_DB.dat").string();
  db_test::WriteText(dir / "small.tsv", db_test::kSmallTsv);
  ASSERT_EQ(RunDb({"build", "--from", (dir / "small.tsv").string(), "--out", db}).status, 0);
  // Removing the small table leaves only the database in the directory, so the final listing can
  // be compared exactly.
  fs::remove(dir / "small.tsv");
  const std::string before = db_test::ReadBytes(db);

  const std::string program = std::string(ZORVANE_PROGRAM_DIR) + "/zorvane-db";
  // The full data table from the source tree is used so that the build lasts long enough to be
  // caught in the middle.
  const std::string table = std::string(ZORVANE_SOURCE_ROOT) + "/data/number_blocks.tsv";
  std::vector<std::string> args = {program, "build", "--from", table, "--out", db};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Starting the program directly gives the test its pid, so it can send a signal and read how the
  // process ended.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

  // The temporary file appears once the table has been read, well before
  // the build is done. The bound is for a sanitizer build on a busy machine;
  // the loop ends at once when the file appears.
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The directory is polled every 5 ms for a name starting with ".Mobile_DB.dat.tmp-", which marks
  // a build in progress.
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : db_test::FilesIn(dir.path())) {
      seen = seen || name.starts_with(".Mobile_DB.dat.tmp-");
    }
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // If the temporary file never appears, the child is killed and reaped before the assertion
  // fails, so no process outlives the test.
  if (!seen) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(seen);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The process must have died from SIGTERM rather than finishing, so what the next checks find is
  // left by an interrupted build: the old bytes and no temporary file.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(db_test::ReadBytes(db), before);
  EXPECT_EQ(db_test::FilesIn(dir.path()), std::vector<std::string>{"Mobile_DB.dat"});
}

}  // namespace
