// The OS layer: the texts its failures carry (they reach the programs'
// messages), a file replaced in one step, mappings and the program's folder.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "os/os.h"
#include "tests/support/fixture_db.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using zorvane_test::TempDir;

// Binary mode keeps the bytes exactly as given, with no newline translation, and the temporary
// stream is closed before the function returns.
void WriteText(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Reads the whole file in binary mode through its stream buffer, so a "\r\n" comes back as it was
// written.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifndef _WIN32  // /dev/full and the file-size limit are POSIX's
// While it lives, writes past `bytes` fail with EFBIG instead of raising
// SIGXFSZ: a file grows to the limit, and the write that crosses it is
// short.
class FileSizeLimit {
 public:
  // Only the soft limit (rlim_cur) is lowered and the hard limit is copied from before_, which
  // lets the destructor raise the soft limit back without any privilege; os::IgnoreBrokenPipes is
  // called before the limit is lowered.
  explicit FileSizeLimit(rlim_t bytes) {
    os::IgnoreBrokenPipes();
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the whole saved limit, so later tests in the process can write files of any size
  // again.
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
  // Copying is forbidden so that exactly one object restores the saved limit.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
};

// The device fails the first write with nothing taken, while the limited file takes 60 of the 100
// bytes before the write fails. Written must therefore report 0 and 60, and the error must be that
// of the failing call.
TEST(OsFile, AFailedWriteSaysWhyAndHowMuchWentOut) {
  const TempDir dir;
  struct Case {
    const char* name;
    fs::path file;
    rlim_t limit;  // 0: none
    std::size_t written;
    int code;
  };
  const Case cases[] = {
      {"a full device", "/dev/full", 0, 0, ENOSPC},
      {"a write cut short by the size limit", dir / "limited", 60, 60, EFBIG},
  };
  const std::string data(100, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::Error error;
    os::File file = os::File::OpenPath(c.file, os::File::Open::kWrite, &error);
    ASSERT_TRUE(file.is_open()) << error.text;
    // Starts at a value no case expects, so the check below proves Write stored its count even
    // though it failed.
    std::size_t written = 12345;
    {
      // The limit is set only after the file is opened and is lifted at the closing brace, so only
      // the write runs under it and the checks below do not.
      std::optional<FileSizeLimit> limit;
      if (c.limit != 0) limit.emplace(c.limit);
      EXPECT_FALSE(file.Write(data, &error, &written));
    }
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(error.text, std::strerror(c.code));
    EXPECT_EQ(error.kind, os::Error::Kind::kOther);
  }
}

#endif

// The kinds on every system; the texts are the system's own (strerror's here).
TEST(OsFile, OpenFailuresAreToldApart) {
  const TempDir dir;
  WriteText(dir / "locked", "x");
  struct Case {
    const char* name;
    fs::path path;
    os::Error::Kind kind;
    int code;
  };
  std::vector<Case> cases = {
      {"a missing file", dir / "missing", os::Error::Kind::kNotFound, ENOENT},
      {"a missing folder", dir / "missing" / "file", os::Error::Kind::kNotFound, ENOENT},
      {"a file under a file", dir / "locked" / "file", os::Error::Kind::kNotFound, ENOTDIR},
  };
#ifndef _WIN32
  // With no permissions at all, opening "locked" fails with EACCES; a path through it still fails
  // with ENOTDIR because it is a regular file.
  fs::permissions(dir / "locked", fs::perms::none);
  // others_exec lets a user other than the owner pass through the folder to reach its entries by
  // name, so the missing-file cases still report ENOENT rather than a permission error.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  cases.push_back(
      {"a file without read permission", dir / "locked", os::Error::Kind::kDenied, EACCES});
#endif
  // Held for the whole loop, after every permission change, so each open below runs under it.
  const zorvane_test::AsNobody nobody;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::Error error;
    // The same error object is not reused across cases, so each kind checked is the one this open
    // set.
    const os::File file = os::File::OpenPath(c.path, os::File::Open::kReadNoWait, &error);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(error.kind, c.kind);
#ifndef _WIN32
    EXPECT_EQ(error.text, std::strerror(c.code));
#else
    // On Windows the texts come from the system in its own language, so only their presence is
    // checked.
    EXPECT_NE(error.text, "");
#endif
  }
}

TEST(OsFile, ACutFileGoesOnFromWhereItWasCut) {
  const TempDir dir;
  os::Error error;
  os::File file = os::File::OpenPath(dir / "out", os::File::Open::kWrite, &error);
  ASSERT_TRUE(file.is_open()) << error.text;
  ASSERT_TRUE(file.Write("whole\ntorn", &error));
  // "whole\ntorn" is 5 + 1 + 4 = 10 bytes, and the position sits after all of them.
  ASSERT_EQ(file.Position(), 10u);
  // Keeps "whole\n", the first 6 bytes.
  ASSERT_TRUE(file.Truncate(6));
  // Puts the next write right after the kept text, so the file ends as 6 + 5 = 11 bytes, which is
  // what Stat must report below.
  ASSERT_TRUE(file.Seek(6));
  ASSERT_TRUE(file.Write("next\n", &error));
  file.Close();
  EXPECT_EQ(ReadText(dir / "out"), "whole\nnext\n");
  const std::optional<os::FileInfo> info = os::Stat(dir / "out", &error);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, os::FileKind::kRegular);
  EXPECT_EQ(info->size, 11u);
  EXPECT_EQ(os::Stat(dir.path(), &error)->kind, os::FileKind::kFolder);
}

// The empty file is a case of its own: it must still map, and it must give empty bytes.
TEST(OsMappedFile, MapsWhatTheFileHoldsAndRefusesWhatIsNoFile) {
  const TempDir dir;
  WriteText(dir / "empty", "");
  WriteText(dir / "text", "one\ntwo\n");
  for (const auto& [name, bytes] : {std::pair{"empty", ""}, std::pair{"text", "one\ntwo\n"}}) {
    SCOPED_TRACE(name);
    os::Error error;
    const std::unique_ptr<os::MappedFile> mapped = os::MappedFile::Map(dir / name, &error);
    ASSERT_TRUE(mapped) << error.text;
    EXPECT_EQ(mapped->bytes(), bytes);
  }
  os::Error error;
  // A folder and a missing path must each fail with their own kind, so callers can tell them
  // apart.
  EXPECT_FALSE(os::MappedFile::Map(dir.path(), &error));
  EXPECT_EQ(error.kind, os::Error::Kind::kIsFolder);
  EXPECT_FALSE(os::MappedFile::Map(dir / "missing", &error));
  EXPECT_EQ(error.kind, os::Error::Kind::kNotFound);
}

TEST(OsFolder, SyncingAMissingFolderSaysSo) {
  const TempDir dir;
  os::Error error;
  EXPECT_TRUE(os::SyncFolder(dir.path(), &error)) << error.text;
  EXPECT_FALSE(os::SyncFolder(dir / "missing", &error));
  EXPECT_EQ(error.kind, os::Error::Kind::kNotFound);
#ifndef _WIN32
  EXPECT_EQ(error.text, std::strerror(ENOENT));
#endif
}

// Sorted, so comparisons do not depend on the order in which the system lists the folder.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OsPendingFile, ReplacesAnExistingFileKeepingItsPermissions) {
  const TempDir dir;
  const fs::path target = dir / "data.db";
  WriteText(target, "old");
  // Permission checks run only where zorvane_test::kFileModes is set.
  if (zorvane_test::kFileModes) {
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  std::string error;
  std::unique_ptr<os::PendingFile> pending = os::PendingFile::Create(target, &error);
  ASSERT_TRUE(pending) << error;
  // The pending file sits in the target's folder, next to the file it will replace.
  EXPECT_EQ(pending->path().parent_path(), dir.path());
  ASSERT_TRUE(pending->Write("new contents", &error)) << error;
  // Writing alone must not touch the target: until Commit, readers still see the old contents.
  EXPECT_EQ(ReadText(target), "old");
  ASSERT_TRUE(pending->Commit(&error)) << error;
  EXPECT_EQ(pending->warning(), "");
  // Destroying the object after a commit must leave the new contents in place.
  pending.reset();
  EXPECT_EQ(ReadText(target), "new contents");
  if (zorvane_test::kFileModes) {
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  // Only the target remains, so the pending file left nothing behind.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"data.db"});
}

TEST(OsPendingFile, AnUncommittedFileGoesAndTheOldStays) {
  const TempDir dir;
  const fs::path target = dir / "data.db";
  WriteText(target, "old");
  std::string error;
  std::unique_ptr<os::PendingFile> pending = os::PendingFile::Create(target, &error);
  ASSERT_TRUE(pending) << error;
  ASSERT_TRUE(pending->Write("half", &error)) << error;
  // While pending, the folder holds the target and the pending file.
  EXPECT_EQ(Names(dir.path()).size(), 2u);
  // Destruction without Commit removes the pending file and keeps the old target.
  pending.reset();
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"data.db"});
}

TEST(OsPendingFile, RefusesToReplaceWhatIsNoRegularFile) {
  const TempDir dir;
  fs::create_directory(dir / "folder");
  std::string error;
  // A folder at the target path is refused before anything is written, and the message names the
  // path.
  EXPECT_FALSE(os::PendingFile::Create(dir / "folder", &error));
  EXPECT_EQ(error,
            (dir / "folder").string() + " exists and is not a regular file; not replacing it");
}

TEST(OsFile, SameFileTellsAFileByWhatItIsNotByItsName) {
  const TempDir dir;
  WriteText(dir / "a", "x");
  WriteText(dir / "b", "x");
  fs::create_hard_link(dir / "a", dir / "link");
  struct Case {
    fs::path first;
    fs::path second;
    bool same;
  };
  const Case cases[] = {
      {dir / "a", dir / "a", true},
      {dir / "a", dir / "link", true},
      {dir / "a", dir / "." / "a", true},
      {dir / "a", dir / "b", false},
      {dir / "a", dir / "missing", false},
      {dir / "missing", dir / "missing", false},
#ifdef _WIN32
      {"NUL", "nul", true},  // a device is a file too
#else
      {"/dev/null", "/dev/null", true},  // a device is a file too
      {"/dev/null", "/dev/zero", false},
#endif
  };
  // Two paths that both fail to resolve are never the same file, even when they are spelled
  // identically.
  for (const Case& c : cases) {
    EXPECT_EQ(os::SameFile(c.first, c.second), c.same) << c.first << " " << c.second;
  }
}

TEST(OsProcess, TheProgramFolderHoldsThisTest) {
#ifdef _WIN32
  EXPECT_TRUE(fs::is_regular_file(os::ProgramFolder() / "test_os.exe"));
#else
  EXPECT_TRUE(fs::is_regular_file(os::ProgramFolder() / "test_os"));
#endif
  // The folder must be absolute, so it stays valid after the current directory changes.
  EXPECT_TRUE(os::ProgramFolder().is_absolute());
}

}  // namespace
