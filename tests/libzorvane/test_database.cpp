// The library's C++ API: it answers every text exactly as the console front
// end (the window's own lookup command, on a console) does, opens only what
// the program opens, and says why it cannot.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/number_box.h"
#include "lookup/data_components.h"
#include "lookup/decompose.h"
#include "lookup/lookup_command.h"
#include "os/gbk.h"
#include "os/os.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"
#include "tests/libzorvane/library_fixtures.h"
#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"
#include "tools/zorvane_lookup/console_view.h"
#include "zorvane/database.h"

namespace {

using zorvane_test::kBuiltDatabase;
using zorvane_test::kJudgedTexts;

// The window's lookup command on a console, with its message boxes caught.
class ConsoleFrontEnd {
 public:
  ConsoleFrontEnd() : messages_(std::tmpfile()), view_(messages_), recordset_(view_) {
    auto connection = std::make_unique<ado::Connection>();
    EXPECT_TRUE(connection->Open(ado::FileConnectionText(kBuiltDatabase, ado::kDatabasePassword),
                                 u"", u"", -1));
    connection_ = std::make_unique<数据库连接>(std::move(connection));
  }
  ~ConsoleFrontEnd() { std::fclose(messages_); }

  struct Shown {
    std::string box;      // the number box's text after the paste (UTF-8)
    std::string result;   // the result box afterwards
    std::string message;  // the message boxes shown, if any
    std::string block;    // the block the statement asked for
  };

  Shown Look(std::string_view utf8) {
    const std::string pasted = 截取号码框容量(os::Utf8ToGbk(utf8));
    view_.粘贴到号码框(os::Utf8ToGbk(utf8));
    // The messages of this lookup alone: the file is emptied first.
    std::fflush(messages_);
    std::rewind(messages_);
    执行查询(view_, *connection_, recordset_);
    std::string message;
    const long end = std::ftell(messages_);
    std::rewind(messages_);
    message.resize(end > 0 ? static_cast<std::size_t>(end) : 0);
    message.resize(std::fread(message.data(), 1, message.size(), messages_));
    std::rewind(messages_);
    return {os::GbkToUtf8(pasted), view_.结果文本(), message, 号段};
  }

 private:
  std::FILE* messages_;
  控制台界面 view_;
  std::unique_ptr<数据库连接> connection_;
  记录集 recordset_;
};

std::string Utf8Lines(std::string_view gbk) {
  std::string text = os::GbkToUtf8(gbk);
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

class Library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    db_ = zorvane::Database::Open(kBuiltDatabase, &error).release();
    ASSERT_NE(db_, nullptr) << error;
  }
  static void TearDownTestSuite() { delete db_; }

  static zorvane::Database* db_;
};
zorvane::Database* Library::db_ = nullptr;

TEST_F(Library, JudgesEveryTextAsTheConsoleFrontEnd) {
  ConsoleFrontEnd console;
  const 查询文本& t = 查询文本表();
  for (const std::string& text : kJudgedTexts) {
    SCOPED_TRACE(text);
    const zorvane::Record r = db_->Lookup(text);
    const ConsoleFrontEnd::Shown shown = console.Look(text);
    EXPECT_EQ(r.block(), shown.block);
    EXPECT_EQ(r.block_text[r.block_size], '\0');
    const std::string number_line = Utf8Lines(t.号码行头) + shown.box + "\n";
    switch (r.status) {
      case zorvane::Status::kOk:
        EXPECT_EQ(shown.result, number_line + Utf8Lines(t.供应商行头) + std::string(r.carrier) +
                                    "\n" + Utf8Lines(t.归属地行头) + std::string(r.area) + "\n");
        break;
      case zorvane::Status::kNotFound:
        EXPECT_EQ(shown.result,
                  number_line + Utf8Lines(t.供应商缺失行) + Utf8Lines(t.归属地缺失行));
        break;
      case zorvane::Status::kBadLength:
        EXPECT_NE(shown.message.find(os::GbkToUtf8(t.位数错误)), std::string::npos);
        break;
      case zorvane::Status::kBadPrefix:
        EXPECT_NE(shown.message.find(os::GbkToUtf8(t.首位错误)), std::string::npos);
        break;
      case zorvane::Status::kLandline:
      case zorvane::Status::kService:
        ADD_FAILURE() << "answered as another number without all numbers";
        break;
    }
    if (r.status != zorvane::Status::kOk) {
      for (std::string_view field : {r.carrier, r.area, r.province, r.city, r.zip, r.area_code}) {
        EXPECT_EQ(field, "");
      }
    }
  }
}

TEST_F(Library, AFoundRecordCarriesEveryFieldOfItsBlock) {
  const zorvane::Record r = db_->Lookup("13800138000");
  EXPECT_EQ(r.status, zorvane::Status::kOk);
  EXPECT_EQ(r.block(), "1380013");
  EXPECT_EQ(r.carrier, "中国移动");
  EXPECT_EQ(r.area, "北京");
  EXPECT_EQ(r.province, "北京");
  EXPECT_EQ(r.city, "北京");
  EXPECT_EQ(r.zip, "100000");
  EXPECT_EQ(r.area_code, "010");
  // Each view ends in a NUL byte, for the C API.
  EXPECT_EQ(r.carrier.data()[r.carrier.size()], '\0');
  EXPECT_EQ(db_->row_count(), 517258u);
  EXPECT_EQ(db_->data_version(), "2025-02-01");
  EXPECT_EQ(db_->notice(), "");
  EXPECT_EQ(zorvane::StatusName(r.status), "ok");
}

TEST_F(Library, NormalizeAcceptsPastedFormsOnly) {
  struct {
    const char* text;
    zorvane::Status plain;
    zorvane::Status normalized;
  } const cases[] = {
      {"+86 138-0013-8000", zorvane::Status::kBadLength, zorvane::Status::kOk},
      {"138.0013.8000", zorvane::Status::kBadLength, zorvane::Status::kOk},
      // The box keeps a blank and five full-width digits of it.
      {" １３８００１３８０００ ", zorvane::Status::kBadLength, zorvane::Status::kOk},
      {"8613800138000", zorvane::Status::kBadPrefix, zorvane::Status::kOk},
      {"138--0013", zorvane::Status::kBadLength, zorvane::Status::kBadLength},
      {"-13800138000", zorvane::Status::kBadPrefix, zorvane::Status::kBadPrefix},
      {"13800138000 x", zorvane::Status::kOk, zorvane::Status::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(db_->Lookup(c.text).status, c.plain);
    const zorvane::Record r = db_->Lookup(c.text, {.normalize = true});
    EXPECT_EQ(r.status, c.normalized);
    if (r.status == zorvane::Status::kOk) {
      EXPECT_EQ(r.block(), "1380013");
    }
  }
}

TEST_F(Library, ManyAtOnceAnswerAsOneByOne) {
  std::vector<std::string_view> texts(kJudgedTexts.begin(), kJudgedTexts.end());
  std::vector<zorvane::Record> records(texts.size());
  db_->LookupMany(texts, records, {.normalize = true});
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const zorvane::Record one = db_->Lookup(texts[i], {.normalize = true});
    EXPECT_EQ(records[i].status, one.status) << texts[i];
    EXPECT_EQ(records[i].block(), one.block()) << texts[i];
    EXPECT_EQ(records[i].area.data(), one.area.data()) << texts[i];
  }
}

// Only a file the program would open is opened; the error for any other
// tells the cause by its code, and its one line of English names the file.
TEST(LibraryOpen, RefusesWhatTheProgramRefusesAndSaysWhy) {
  using zorvane::OpenErrorCode;
  zorvane_test::TempDir dir;
  zorvane_test::WriteText(dir / "random.dat", std::string(4096, '\x5A'));
  zorvane_test::WriteProviderDb(dir / "password.dat", "another password",
                                "CREATE TABLE Mobile(num TEXT, area TEXT, t TEXT)");
  zorvane_test::WriteProviderDb(dir / "no_table.dat", ado::kDatabasePassword, "CREATE TABLE x(y)");
  // The window's statement never ends, or answers more than the window's
  // record set holds (two million rows).
  zorvane_test::WriteProviderDb(dir / "endless.dat", ado::kDatabasePassword,
                                "CREATE VIEW Mobile AS WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL "
                                "SELECT n + 1 FROM k) SELECT n AS num FROM k");
  zorvane_test::WriteProviderDb(dir / "too_large.dat", ado::kDatabasePassword,
                                "CREATE VIEW Mobile AS WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL "
                                "SELECT n + 1 FROM k WHERE n < 2000000) "
                                "SELECT '1380013' AS num, 'a text of a place' AS area FROM k");
  struct Case {
    std::string file;
    OpenErrorCode code;
    std::string says;
  };
  std::vector<Case> cases = {
      {(dir / "missing.dat").string(), OpenErrorCode::kNoSuchFile, "no such file"},
      {(dir / "random.dat").string(), OpenErrorCode::kNotADatabase, "not a Zorvane database"},
      {(dir / "password.dat").string(), OpenErrorCode::kWrongPassword, "wrong password"},
      {(dir / "no_table.dat").string(), OpenErrorCode::kNotADatabase, "no such table: Mobile"},
      {(dir / "endless.dat").string(), OpenErrorCode::kNotADatabase,
       "cannot answer the window's statement (the statement took more work than allowed)"},
      {(dir / "too_large.dat").string(), OpenErrorCode::kNotADatabase,
       "cannot answer the window's statement (the result is too large)"},
      {dir.path().string(), OpenErrorCode::kNotADatabase, "not a Zorvane database"},
  };
#ifndef _WIN32
  // A FIFO without a writer would hold an open that waits for one.
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
  cases.push_back(
      {(dir / "fifo.dat").string(), OpenErrorCode::kNotADatabase, "not a Zorvane database"});
  // Whoever may read every file reads this one too.
  if (geteuid() != 0) {
    zorvane_test::WriteText(dir / "unreadable.dat", "x");
    std::filesystem::permissions(dir / "unreadable.dat", std::filesystem::perms::none);
    cases.push_back(
        {(dir / "unreadable.dat").string(), OpenErrorCode::kCannotRead, "Permission denied"});
  }
#endif
  for (const auto& c : cases) {
    zorvane::OpenError error;
    EXPECT_EQ(zorvane::Database::Open(c.file, &error), nullptr) << c.file;
    EXPECT_EQ(error.code, c.code) << error.message;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(c.file), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find('\n'), std::string::npos) << error.message;
    // English only: no byte past ASCII but the file's name.
    std::string words = error.message;
    words.erase(words.find(c.file), c.file.size());
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x80;
    })) << error.message;
    std::string text;
    EXPECT_EQ(zorvane::Database::Open(c.file, &text), nullptr);
    EXPECT_EQ(text, error.message);
    EXPECT_EQ(zorvane::Database::Open(c.file), nullptr);  // no place for the reason
  }
}

// A path is bytes: any name the system can give a file opens that file,
// whether it reads as UTF-8 or not, and a relative one from the current
// folder.
TEST(LibraryOpen, OpensTheFileAnyPathNames) {
  zorvane_test::TempDir dir;
  const std::string names[] = {
      "semi;colon=.dat", " blank at the start.dat",
      "'quoted'.dat",    "\xE5\x8F\xB7\xE6\xAE\xB5 \xE6\x95\xB0\xE6\x8D\xAE.dat" /* 号段 数据 */,
#ifndef _WIN32  // names Windows does not allow
      "back\\slash.dat", "\xFF\xFEnot utf-8.dat",
      "\"double\".dat",
#endif
  };
  for (const std::string& name : names) {
    const std::filesystem::path file = dir.path() / os::PathFromUtf8(name);
    std::filesystem::copy_file(kBuiltDatabase, file);
    std::string error;
    const auto db = zorvane::Database::Open(os::Utf8FromPath(file), &error);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(db->Lookup("13800138000").status, zorvane::Status::kOk) << name;
    std::filesystem::remove(file);
  }
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::copy_file(kBuiltDatabase, dir / "here.dat");
  std::filesystem::current_path(dir.path());
  std::string error;
  const auto db = zorvane::Database::Open("here.dat", &error);
  std::filesystem::current_path(here);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_EQ(db->Lookup("13800138000").status, zorvane::Status::kOk);
}

// No path: $ZORVANE_DB, and the installed database without it (on Windows,
// none is installed: Source/ beside the program).
TEST(LibraryOpen, TheDefaultIsTheEnvironmentsThenTheInstalledOne) {
  const std::string installed =
      std::string_view(ZORVANE_DEFAULT_DATABASE).empty()
          ? os::Utf8FromPath(os::ProgramFolder() / "Source" / "Mobile_DB.dat")
          : ZORVANE_DEFAULT_DATABASE;
  zorvane_test::SetEnvironment("ZORVANE_DB", kBuiltDatabase);
  EXPECT_EQ(zorvane::DefaultDatabasePath(), kBuiltDatabase);
  std::string error;
  const auto db = zorvane::Database::Open("", &error);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_EQ(db->path(), kBuiltDatabase);
  zorvane_test::SetEnvironment("ZORVANE_DB", "");
  EXPECT_EQ(zorvane::DefaultDatabasePath(), installed);
  zorvane_test::UnsetEnvironment("ZORVANE_DB");
  EXPECT_EQ(zorvane::DefaultDatabasePath(), installed);
}

// Opening never changes the file: its bytes and its modification time.
TEST(LibraryOpen, LeavesTheFileAsItWas) {
  zorvane_test::TempDir dir;
  const auto copy = dir / "Mobile_DB.dat";
  std::filesystem::copy_file(kBuiltDatabase, copy);
  const std::string bytes = zorvane_test::ReadBytes(copy);
  const auto time = std::filesystem::last_write_time(copy);
  {
    std::string error;
    const auto db = zorvane::Database::Open(copy.string(), &error);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(db->Lookup("13800138000").status, zorvane::Status::kOk);
  }
  EXPECT_EQ(zorvane_test::ReadBytes(copy), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(copy), time);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Mobile_DB.dat"});
}

}  // namespace
