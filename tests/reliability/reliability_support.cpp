/*
 * Builds the location databases and drives the window for the reliability tests. BuildDb writes a
 * table to a temporary folder, runs the zorvane-db tool's build on it and returns the built file's
 * bytes. GoodDb and OtherDb each keep one build in a function-local static, so the tool runs at
 * most once per process for each. WindowSession loads the start window from a ProgramFolder and
 * runs the exit clean-up in Close, or in its destructor when Close was not called. StateOf records
 * a file's bytes, times and folder listing so that operator== can compare them before and after.
 */
#include "tests/reliability/reliability_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/main_window.h"
#include "app/startup.h"
#include "os/gbk.h"
#include "tests/app/app_test_support.h"
#include "tests/tools/db_fixtures.h"

namespace reliability {
namespace {

// The temporary folder is removed on return, so the result is the bytes and not a path; a failed
// build throws with the tool's error text.
std::string BuildDb(std::string_view tsv) {
  zorvane_test::TempDir dir;
  WriteText(dir / "table.tsv", tsv);
  const db_test::RunResult built = db_test::RunDb(
      {"build", "--from", (dir / "table.tsv").string(), "--out", (dir / "m.dat").string()});
  if (built.status != 0) throw std::runtime_error("zorvane-db build: " + built.err);
  return ReadBytes(dir / "m.dat");
}

// Only the first match is replaced, and a missing row throws, so a changed fixture cannot silently
// yield a copy of the good database.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture row not found");
  return text.replace(at, from.size(), to);
}

// errno is read when the message is built, so this must follow the failing call directly.
void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

const std::string& GoodDb() {
  static const std::string bytes = BuildDb(db_test::kSmallTsv);
  return bytes;
}

// Only the 1380013 row changes, so a lookup of that block tells which database was read.
const std::string& OtherDb() {
  static const std::string bytes =
      BuildDb(Replace(std::string(db_test::kSmallTsv), "1380013\t北京\t北京\t100000\t010\t移动",
                      "1380013\t上海\t上海\t200000\t021\t联通"));
  return bytes;
}

const QString kFoundLines = QStringLiteral(
    "您查询的电话号码为：13800138000\r\n"
    "   该号码的供应商为：中国移动\r\n"
    "   该号码的归属地为：北京\r\n");

// Tests compare the whole text, so its spacing and line ends must stay exactly as written.
QString MissingLines(const QString& number) {
  return QStringLiteral("您查询的电话号码为：") + number +
         QStringLiteral(
             "\r\n  该号码的供应商为：数据不存在！\r\n"
             "   该号码的归属地为：数据不存在,请检查输入或更新数据库。\r\n");
}

QString ConnectionUnusableText() {
  return QStringLiteral("连接无法用于执行此操作。在此上下文中它可能已被关闭或无效。");
}

// An empty name makes the temporary folder itself the program folder.
ProgramFolder::ProgramFolder(std::string_view name)
    : path_(name.empty() ? dir_.path() : dir_ / name) {
  // Set, not left to the umask: under a umask of 077 (a build closed to
  // others) a new Source/ would be closed to the unprivileged user, and the
  // window's start would not find the skin library.
  const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  // The temporary folder is opened too, since an unprivileged user must pass through it to reach
  // the program folder.
  fs::permissions(dir_.path(), open_to_all);
  fs::create_directory(path());
  fs::permissions(path(), open_to_all);
  fs::create_directory(source());
  fs::permissions(source(), open_to_all);
  const fs::path built = fs::path(ZORVANE_PROGRAM_DIR) / "Source";
  for (const char* file : {"SkinH_EL.dll", "vexa.she"}) {
    // With default options copy_file throws if the copy already exists or the built file is
    // missing.
    fs::copy_file(built / file, source() / file);
    fs::permissions(source() / file, fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
  }
}

// Error-code overloads keep the destructor from throwing; only direct subfolders get their owner's
// rights back.
ProgramFolder::~ProgramFolder() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(path(), ignored)) {
    if (entry.is_directory(ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

WindowSession::WindowSession(const fs::path& program_folder) {
  准备应用程序(program_folder.string());
  window_ = 载入启动窗口();
  // Key clicks go to the active window, so a window that is not activated in time is activated by
  // hand.
  if (window_ && !QTest::qWaitForWindowActive(window_)) window_->activateWindow();
}

WindowSession::~WindowSession() {
  if (!cleaned_up_) 退出清理();
}

WindowSession::Lookup WindowSession::LookUp(const QString& text) {
  Lookup lookup;
  if (!window_) return lookup;
  auto& box = static_cast<QLineEdit&>(window_->编辑框手机号->部件());
  box.setFocus();
  window_->置号码框文本(os::Utf8ToGbk(text.toStdString()));
  // The closer exists before Enter is pressed, so it notes and dismisses every box the press
  // brings up.
  zorvane_test::消息框关闭器 closer;
  QTest::keyClick(&box, Qt::Key_Return);
  for (const zorvane_test::消息框记录& shown : closer.记录) lookup.boxes.push_back(shown.文本);
  lookup.result = zorvane_test::界面(window_->编辑框结果->文本());
  return lookup;
}

bool WindowSession::Close() {
  if (window_) {
    QTest::keyClick(&window_->编辑框手机号->部件(), Qt::Key_Escape);
    // Running the deferred deletes lets the QPointer turn null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const bool gone = window_.isNull();
  退出清理();
  cleaned_up_ = true;
  return gone;
}

FileState StateOf(const fs::path& file) {
  FileState state;
  struct stat info {};
  Check(::stat(file.c_str(), &info) == 0, "stat " + file.string());
  state.bytes = ReadBytes(file);
  // Nanosecond times catch a rewrite within the same second.
  state.mtime = info.st_mtim;
  state.ctime = info.st_ctim;
  state.folder = db_test::FilesIn(file.parent_path());
  return state;
}

bool operator==(const FileState& a, const FileState& b) {
  return a.bytes == b.bytes && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec &&
         a.ctime.tv_nsec == b.ctime.tv_nsec && a.folder == b.folder;
}

// The change time is compared but left out of the description.
std::string Describe(const FileState& state) {
  std::string text = std::to_string(state.bytes.size()) + " bytes, mtime " +
                     std::to_string(state.mtime.tv_sec) + "." +
                     std::to_string(state.mtime.tv_nsec) + ", folder:";
  for (const std::string& name : state.folder) text += " " + name;
  return text;
}

}  // namespace reliability
