/*
 * Opens a database file as a read-only, in-memory SQLite database. Open parses the connection
 * text, checks the provider and the data source, resolves the file's path, reads the file whole
 * into a FileCopy, deserializes that copy into a ":memory:" handle and admits it with the
 * password. The handle's deleter owns the copy, so the bytes live exactly as long as the handle.
 * Each failing step returns its Status before db_ is set, so the connection stays closed unless
 * every step succeeds. Initialize and Uninitialize share a count under one mutex: SQLite starts on
 * the first call and shuts down when the count returns to zero.
 */
#include "platform/ado/connection.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

#include "base/utf.h"
#include "core/admission.h"
#include "core/reading.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/descriptions.h"
#include "platform/ado/file_copy.h"
#include "platform/ado/names.h"
#include "platform/ado/provider_file.h"
#include "platform/ado/read_budget.h"
#include "platform/ado/statement_cache.h"

namespace ado {
namespace {

// Guards initialize_count; both functions hold it for their whole body.
std::mutex initialize_mutex;
// The number of successful Initialize calls not yet matched by an Uninitialize.
int initialize_count = 0;

// Why the file is refused, for a connection: the reason names the file.
Status AdmissionFailure(const core::Admission& admission, const DatabaseFile& file) {
  // Any outcome other than the three handled here, including kNotOurs, reaches the not-a-database
  // failure after the switch.
  switch (admission.outcome) {
    case core::Admission::kAdmitted:
      return Status::Ok();
    case core::Admission::kWrongPassword:
      return Status::Fail(kBadPassword, Cause::kWrongPassword);
    case core::Admission::kUnreadable:
      return Status::Fail(
          Concat({u"读取文件“", file.shown, u"”时出错（", base::Utf8ToUtf16(admission.reason),
                  u"）。"}),
          admission.sqlite_code == SQLITE_NOMEM ? Cause::kOutOfMemory : Cause::kCannotRead,
          admission.reason);
    case core::Admission::kNotOurs:
      break;
  }
  return Status::Fail(Concat({u"无法识别的数据库格式“", file.shown, u"”。"}), Cause::kNotADatabase,
                      admission.reason);
}

}  // namespace

bool Initialize() {
  const std::lock_guard<std::mutex> lock(initialize_mutex);
  // Only the first call configures and starts SQLite; later calls only count.
  if (initialize_count > 0) {
    ++initialize_count;
    return true;
  }
  // Without statistics of memory use SQLite's allocator takes no global
  // mutex, which is a good part of a look-up. Possible only before SQLite
  // starts; later it fails harmlessly.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // On failure the count stays at zero, so the next Initialize tries again.
  if (sqlite3_initialize() != SQLITE_OK) return false;
  ++initialize_count;
  return true;
}

void Uninitialize() {
  const std::lock_guard<std::mutex> lock(initialize_mutex);
  // An unmatched Uninitialize does nothing, so the count never goes below zero.
  if (initialize_count == 0) return;
  if (--initialize_count == 0) sqlite3_shutdown();
}

Connection::Connection() = default;
Connection::~Connection() = default;

Status Connection::Open(std::u16string_view connection_string, std::u16string_view /*user_id*/,
                        std::u16string_view /*password*/, std::int32_t /*options*/) {
  // A second Open fails and leaves the open connection as it is.
  if (db_) return Status::Fail(kObjectOpen);

  ConnectionSettings settings;
  if (!ParseConnectionText(connection_string, &settings)) {
    return Status::Fail(kBadConnectionText);
  }
  // An absent provider and a wrong provider get different descriptions; the name is compared
  // without case.
  if (!settings.provider) return Status::Fail(kNoProvider);
  if (!EqualsIgnoreCase(*settings.provider, kProviderName)) {
    return Status::Fail(
        Concat({u"未找到提供程序“", *settings.provider, u"”。该程序可能未正确安装。"}));
  }
  if (settings.data_source.empty()) return Status::Fail(kNoDataSource);

  DatabaseFile file;
  if (!ResolveDataSource(settings.data_source, &file)) {
    return Status::Fail(kNoCurrentDirectory);
  }
  std::unique_ptr<FileCopy> copy;
  // On success copy holds the file's bytes; on failure the Status already names the file.
  if (Status read = ReadWholeFile(file, &copy); !read) return read;

  // An in-memory database over the copy, read-only: nothing is ever written,
  // to the copy or to the file. The copy lives as long as the handle.
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // size and bytes must be taken here, before copy is moved into the deleter's capture and becomes
  // null.
  const auto size = static_cast<sqlite3_int64>(copy->size);
  unsigned char* bytes = copy->data();
  // The shared_ptr is made even when the open failed, so any handle SQLite returned is closed on
  // the failure return below.
  std::shared_ptr<sqlite3> db(raw, [copy = std::shared_ptr<FileCopy>(std::move(copy))](
                                       sqlite3* handle) { sqlite3_close_v2(handle); });
  if (rc == SQLITE_OK) {
    // The copy's size is both the database size and the buffer size. Without
    // SQLITE_DESERIALIZE_FREEONCLOSE SQLite never frees the bytes; the deleter's copy does.
    rc = sqlite3_deserialize(db.get(), "main", bytes, size, size, SQLITE_DESERIALIZE_READONLY);
  }
  // raw is null only when SQLite could not make a handle at all; then only the code's generic text
  // is available.
  if (rc != SQLITE_OK) {
    return Status::Fail(
        Concat({u"无法打开文件“", file.shown, u"”（", raw ? SqliteMessage(raw) : u"", u"）。"}),
        rc == SQLITE_NOMEM ? Cause::kOutOfMemory : Cause::kNotADatabase,
        raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  }

  // The file is delivered data.
  core::GuardDeliveredData(db.get());

  const core::Admission admission =
      core::AdmitDatabase(db.get(), base::Utf16ToUtf8(settings.password));
  if (Status admitted = AdmissionFailure(admission, file); !admitted) return admitted;
  // db_ is set only after admission, so IsOpen is false after any failed Open.
  db_ = std::move(db);
  statements_ = std::make_unique<StatementCache>();
  return Status::Ok();
}

// The statement cache goes first, so its statements are finalized while the handle still exists.
Status Connection::Close() {
  statements_.reset();
  db_.reset();
  return Status::Ok();
}

}  // namespace ado
