// Replacing the database while it is in use, with Windows' rules for open
// files: a file that some process holds open can be renamed over only when
// every holder shares its deletion. The window's data-access layer and the
// library read the file whole when they open it and keep no handle, so
// zorvane-db replaces it under them; a program that holds the file without
// sharing its deletion (another SQLite reader) makes zorvane-db fail with
// the reason, the old file whole and no temporary file left.
#include <windows.h>
// windows.h first, for the tests' own calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/os.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"
#include "zorvane/database.h"

namespace {

namespace fs = std::filesystem;
using zorvane_test::ReadBytes;
using zorvane_test::TempDir;
using zorvane_test::WriteText;

constexpr char kHeader[] = "num\tprovince\tcity\tzip\tareacode\tcarrier\n";

class ReplaceWhileOpen : public ::testing::Test {
 protected:
  // A database of one block in a folder whose name has Chinese characters
  // and a blank, with that block in the given city.
  void SetUp() override {
    folder_ = dir_.path() / u8"数据 库";
    fs::create_directory(folder_);
    db_ = folder_ / u8"号段.dat";
    ASSERT_EQ(Build("北京\t北京\t100000\t010").status, 0);
  }

  zorvane_test::Run Build(const std::string& place) {
    const fs::path table = dir_ / "table.tsv";
    WriteText(table, std::string(kHeader) + "1380013\t" + place + "\t移动\n");
    return zorvane_test::RunProgram(
        ZORVANE_PROGRAM_DIR "/zorvane-db",
        {"build", "--from", os::Utf8FromPath(table), "--out", os::Utf8FromPath(db_)});
  }

  std::string CityNow() const {
    std::string error;
    const auto db = zorvane::Database::Open(os::Utf8FromPath(db_), &error);
    if (!db) return "error: " + error;
    return std::string(db->Lookup("13800138000").city);
  }

  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(os::Utf8FromPath(entry.path().filename()));
    }
    return names;
  }

  TempDir dir_;
  fs::path folder_;
  fs::path db_;
};

TEST_F(ReplaceWhileOpen, TheWindowAndTheLibraryKeepTheirDataAndTheFileIsReplaced) {
  ASSERT_TRUE(ado::Initialize());
  {
    ado::Connection connection;
    ASSERT_TRUE(
        connection.Open(ado::FileConnectionText(os::Utf8FromPath(db_), ado::kDatabasePassword), u"",
                        u"", ado::kCmdUnspecified));
    std::string error;
    const auto library = zorvane::Database::Open(os::Utf8FromPath(db_), &error);
    ASSERT_NE(library, nullptr) << error;

    const zorvane_test::Run run = Build("上海\t上海\t200000\t021");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(library->Lookup("13800138000").city, "北京");  // what it read when it opened
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(CityNow(), "上海");
  }
  ado::Uninitialize();
  EXPECT_EQ(Folder(), std::vector<std::string>{"号段.dat"});
}

TEST_F(ReplaceWhileOpen, AHolderThatSharesNoDeletionStopsItWithTheReasonAndNothingLost) {
  const std::string before = ReadBytes(db_);
  HANDLE held = CreateFileW(db_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const zorvane_test::Run run = Build("上海\t上海\t200000\t021");
  CloseHandle(held);

  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(os::Utf8FromPath(db_)), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("zorvane-db: "), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(db_), before);
  EXPECT_EQ(CityNow(), "北京");
  EXPECT_EQ(Folder(), std::vector<std::string>{"号段.dat"});
}

}  // namespace
