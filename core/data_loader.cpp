#include "core/data_loader.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "base/utf.h"
#include "core/admission.h"
#include "core/file_format.h"
#include "core/lookup_image.h"
#include "core/reading.h"
#include "core/sqlite_handles.h"
#include "core/stored_value.h"
#include "os/gbk.h"
#include "os/os.h"

namespace zorvane {
namespace {

using core::Value;

// SQLite's own words for the last failure on the handle, or what failed when
// it has none; a read stopped for its budget says so.
std::string Reason(sqlite3* db, std::string_view otherwise) {
  if (core::OverBudget(db)) return std::string(core::kOverBudgetReason);
  const char* message = sqlite3_errmsg(db);
  return message != nullptr && *message != '\0' ? message : std::string(otherwise);
}

std::string NotOurs(std::string_view reason) {
  return "not a Zorvane database, or a damaged one" +
         (reason.empty() ? std::string() : " (" + std::string(reason) + ")");
}

std::string CannotRead(std::string_view reason) {
  return "cannot read it (" + std::string(reason.empty() ? "a read error" : reason) + ")";
}

// The file's bytes, read whole: the library answers from this copy, never
// from the file, so a file replaced, cut short or rewritten while it loads
// can neither change an answer nor fault a read. Pages straight from the
// system, released after the handle that reads them.
class FileCopy {
 public:
  FileCopy() = default;
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;
  ~FileCopy() {
    if (pages_ != nullptr) os::UnmapPages(pages_, length_);
  }

  bool Allocate(std::size_t capacity) {
    length_ = std::max<std::size_t>(capacity, 1);
    pages_ = os::MapPages(length_);
    return pages_ != nullptr;
  }
  unsigned char* data() const { return static_cast<unsigned char*>(pages_); }
  std::size_t size = 0;  // the bytes read

 private:
  void* pages_ = nullptr;
  std::size_t length_ = 0;
};

// A relative path names a file only while the current folder exists.
bool CurrentFolderKnown() {
  std::error_code error;
  (void)std::filesystem::current_path(error);
  return !error;
}

// Reads the whole file at `path` (any bytes; a relative one from the current
// folder), telling missing and unreadable files apart from those SQLite
// rejects, which SQLite itself cannot do.
bool ReadWholeFile(std::string_view path, FileCopy* copy, OpenError* error) {
  if (path.find('\0') != std::string_view::npos) {
    *error = {OpenErrorCode::kNoSuchFile, "no such file"};
    return false;
  }
  if (path.empty() || (!os::PathFromUtf8(path).is_absolute() && !CurrentFolderKnown())) {
    *error = {OpenErrorCode::kCannotRead, "cannot open it (refused)"};
    return false;
  }
  // Without waiting: a FIFO in the file's place must not hold the open; it
  // is refused below as no regular file.
  os::Error failure;
  os::File file = os::File::OpenPath(os::PathFromUtf8(path), os::File::Open::kReadNoWait, &failure);
  if (!file.is_open()) {
    *error = failure.kind == os::Error::Kind::kNotFound
                 ? OpenError{OpenErrorCode::kNoSuchFile, "no such file"}
                 : OpenError{OpenErrorCode::kCannotRead, CannotRead(failure.text)};
    return false;
  }
  const std::optional<os::FileInfo> info = file.Info(&failure);
  if (!info || info->kind != os::FileKind::kRegular || info->size > core::kMaxFileBytes) {
    *error = {OpenErrorCode::kNotADatabase,
              NotOurs(info && info->kind == os::FileKind::kFolder
                          ? "a folder"
                          : "not a regular file of a database's size")};
    return false;
  }
  const auto size = static_cast<std::size_t>(info->size);
  if (!copy->Allocate(size)) {
    *error = {OpenErrorCode::kOutOfMemory, "out of memory"};
    return false;
  }
  // A file that shrinks meanwhile is read as far as it goes.
  while (copy->size < size) {
    std::size_t got = 0;
    if (!file.Read(reinterpret_cast<char*>(copy->data()) + copy->size, size - copy->size, &got,
                   &failure)) {
      *error = {OpenErrorCode::kCannotRead, CannotRead(failure.text)};
      return false;
    }
    if (got == 0) break;
    copy->size += got;
  }
  return true;
}

// An in-memory database over the copy, read-only (nothing is ever written,
// to the copy or to the file), set up for delivered data and admitted with
// the program's password.
core::Db OpenCopy(const FileCopy& copy, OpenError* error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  core::Db db(raw);
  const auto size = static_cast<sqlite3_int64>(copy.size);
  if (rc == SQLITE_OK) {
    rc =
        sqlite3_deserialize(db.get(), "main", copy.data(), size, size, SQLITE_DESERIALIZE_READONLY);
  }
  if (rc != SQLITE_OK) {
    *error = rc == SQLITE_NOMEM
                 ? OpenError{OpenErrorCode::kOutOfMemory, "out of memory"}
                 : OpenError{OpenErrorCode::kNotADatabase,
                             NotOurs(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))};
    return nullptr;
  }
  core::GuardDeliveredData(db.get());

  const core::Admission admission = core::AdmitDatabase(db.get(), core::kDatabasePassword);
  switch (admission.outcome) {
    case core::Admission::kAdmitted:
      return db;
    case core::Admission::kWrongPassword:
      *error = {OpenErrorCode::kWrongPassword, "wrong password"};
      return nullptr;
    case core::Admission::kUnreadable:
      *error = admission.sqlite_code == SQLITE_NOMEM
                   ? OpenError{OpenErrorCode::kOutOfMemory, "out of memory"}
                   : OpenError{OpenErrorCode::kCannotRead, CannotRead(admission.reason)};
      return nullptr;
    case core::Admission::kNotOurs:
      break;
  }
  *error = {OpenErrorCode::kNotADatabase, NotOurs(admission.reason)};
  return nullptr;
}

// One of our statements, prepared; on failure says why in *reason.
core::Statement Prepare(sqlite3* db, const std::string& sql, std::string_view otherwise,
                        std::string* reason) {
  sqlite3_stmt* raw = nullptr;
  core::Statement statement;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) ==
      SQLITE_OK) {
    statement.reset(raw);
    return statement;
  }
  sqlite3_finalize(raw);
  *reason = Reason(db, otherwise);
  return statement;
}

// The typed value of a column of the current row, as the window's record
// set reads it.
Value ColumnValue(sqlite3_stmt* statement, int column) {
  return core::ColumnValue(statement, column,
                           core::DeclaredKind(sqlite3_column_decltype(statement, column)));
}

// Runs a statement to its end with a fresh budget, keeping the first value
// of its first row, as the window's record set reads its whole result. True
// when every step succeeds; *found tells whether there was a row.
bool ReadFirstValue(sqlite3* db, const std::string& sql, Value* value, bool* found,
                    std::string* reason) {
  *found = false;
  const core::Statement statement = Prepare(db, sql, "the query fails", reason);
  if (!statement) return false;
  core::NewReadBudget();
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    if (!*found && sqlite3_column_count(statement.get()) > 0)
      *value = ColumnValue(statement.get(), 0);
    *found = true;
  }
  if (rc == SQLITE_DONE) return true;
  *reason = Reason(db, "the query fails");
  return false;
}

// Reads the image's bytes; on failure says why in *reason.
bool ReadImage(sqlite3* db, std::vector<std::uint8_t>* bytes, std::string* reason) {
  Value value;
  bool found = false;
  if (std::string why; !ReadFirstValue(db, file_format::MetaValueQuery(file_format::kImageKey),
                                       &value, &found, &why)) {
    *reason = "cannot read the lookup image (" + why + ")";
    return false;
  }
  if (!found) {
    *reason = "the database has no lookup image";
    return false;
  }
  if (value.vt != core::kVtArrayUI1 && value.vt != core::kVtBlob &&
      value.vt != core::kVtBlobObject) {
    *reason = "the lookup image is not a byte string";
    return false;
  }
  *bytes = std::move(value.bytes);
  return true;
}

// A metadata value that is a text, or nullopt when the file has none (or
// cannot say).
std::optional<std::string> MetaText(sqlite3* db, std::string_view key) {
  Value value;
  bool found = false;
  std::string reason;
  if (!ReadFirstValue(db, file_format::MetaValueQuery(key), &value, &found, &reason) || !found ||
      value.vt != core::kVtBstr) {
    return std::nullopt;
  }
  return base::Utf16ToUtf8(value.text);
}

// The data version the file's metadata states, for an image made from its
// table; "unknown" when it states none a version may be.
std::string DataVersion(sqlite3* db) {
  const std::optional<std::string> version = MetaText(db, file_format::kDataVersionKey);
  return version && IsValidDataVersion(*version) ? *version : "unknown";
}

// The stored area-code table, or empty when the file has none (an older
// file, or one whose tables were edited since) or it is not a text.
std::string AreaCodes(sqlite3* db) {
  return MetaText(db, file_format::kAreaCodesKey).value_or(std::string());
}

// The block a row's num answers, as the window's statement num='1380013'
// would find it: an integer, or a text of exactly the seven digits.
std::optional<std::uint32_t> BlockOf(const Value& num) {
  std::int64_t value = -1;
  switch (num.vt) {
    case core::kVtI2:
    case core::kVtI4:
    case core::kVtI8:
    case core::kVtInt:
    case core::kVtUI1:
    case core::kVtUI2:
    case core::kVtUI4:
    case core::kVtUI8:
    case core::kVtUInt:
      value = num.integer;
      break;
    case core::kVtBstr:
    case core::kVtLpWStr:
      if (num.text.size() != 7) return std::nullopt;
      value = 0;
      for (char16_t c : num.text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
      }
      break;
    default:
      return std::nullopt;
  }
  if (value < kLowestBlock || value > kHighestBlock) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool IsText(const Value& value) { return value.vt == core::kVtBstr || value.vt == core::kVtLpWStr; }

// A field as UTF-8: texts as they are stored, every other kind as the window
// shows it.
std::string FieldText(const Value& value) {
  if (IsText(value)) return base::Utf16ToUtf8(value.text);
  return base::SanitizeUtf8(os::GbkToUtf8(core::ValueText(value)));
}

// Appends a field value to the key that tells places apart: its kind, its
// length and its bytes, so that no two values share a key. Texts go in as
// they are, without a conversion per row.
void AppendPlaceKey(const Value& value, std::string* key) {
  const bool text = IsText(value);
  std::string_view bytes;
  std::string converted;
  if (text) {
    bytes = {reinterpret_cast<const char*>(value.text.data()), value.text.size() * 2};
  } else {
    bytes = converted = FieldText(value);
  }
  const auto size = static_cast<std::uint32_t>(bytes.size());
  *key += static_cast<char>(text);
  key->append(reinterpret_cast<const char*>(&size), sizeof size);
  key->append(bytes);
}

// The first column of the result with the name, compared as the window's
// record set compares field names (ASCII letters without case); -1 if none.
int ColumnNamed(sqlite3_stmt* statement, std::string_view name) {
  const std::string wanted(name);
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const char* column = sqlite3_column_name(statement, i);
    if (column != nullptr && sqlite3_stricmp(column, wanted.c_str()) == 0) return i;
  }
  return -1;
}

// Steps the scan to its next row, each row with a budget of its own.
int Step(sqlite3_stmt* statement) {
  core::NewReadBudget();
  return sqlite3_step(statement);
}

// Reads the Mobile table row by row into an image of the same form. The
// first row of a block wins, as in the window's query.
bool ReadTable(sqlite3* db, std::string_view data_version, std::vector<std::uint8_t>* bytes,
               std::string* error) {
  std::string reason;
  const core::Statement scan =
      Prepare(db, file_format::MobileScanQuery(), "the query fails", &reason);
  int rc = scan ? Step(scan.get()) : SQLITE_ERROR;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    *error =
        "cannot read the Mobile table (" + (scan ? Reason(db, "the query fails") : reason) + ")";
    return false;
  }
  const int num_column = ColumnNamed(scan.get(), file_format::kNumColumn);
  // A missing column stays empty.
  std::array<int, kFieldCount> field_columns{};
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    field_columns[f] = ColumnNamed(scan.get(), file_format::kFieldColumns[f]);
  }

  using Texts = std::array<std::string, kFieldCount>;
  std::vector<Texts> places;
  std::unordered_map<std::string, std::uint16_t> place_ids;  // by PlaceKey
  std::vector<BlockPlace> blocks;
  std::vector<bool> seen(kHighestBlock - kLowestBlock + 1);
  // Reused from row to row, so that their texts keep their memory.
  std::array<Value, kFieldCount> values;
  std::string key;
  // A failed step ends the result, so the loop stops there too.
  for (; rc == SQLITE_ROW; rc = Step(scan.get())) {
    if (num_column < 0) {
      *error = "the Mobile table has no num column";
      return false;
    }
    const std::optional<std::uint32_t> block = BlockOf(ColumnValue(scan.get(), num_column));
    if (!block || seen[*block - kLowestBlock]) continue;
    seen[*block - kLowestBlock] = true;

    key.clear();
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      if (field_columns[f] < 0) continue;
      values[f] = ColumnValue(scan.get(), field_columns[f]);
      AppendPlaceKey(values[f], &key);
    }
    auto [it, added] = place_ids.try_emplace(key, 0);
    if (added) {
      if (places.size() == kMaxPlaces) {
        *error =
            "the Mobile table has more than " + std::to_string(kMaxPlaces) + " distinct places";
        return false;
      }
      Texts texts;
      for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (field_columns[f] >= 0) texts[f] = FieldText(values[f]);
      }
      places.push_back(std::move(texts));
      it->second = static_cast<std::uint16_t>(places.size());
    }
    blocks.push_back({*block, it->second});
  }
  if (rc != SQLITE_DONE) {
    *error = "cannot read the Mobile table (" + Reason(db, "a row fails") + ")";
    return false;
  }
  if (blocks.empty()) {
    bytes->clear();  // no image: every block is without a row
    return true;
  }

  std::sort(blocks.begin(), blocks.end(),
            [](const auto& a, const auto& b) { return a.block < b.block; });
  std::vector<PlaceTexts> views;
  views.reserve(places.size());
  for (const Texts& t : places) views.push_back({t[0], t[1], t[2], t[3], t[4], t[5]});
  return BuildImage(views, blocks, data_version, bytes, error);
}

// Runs the window's statement once, to its end, as the window's record set
// runs it: every value of every row, held whole up to its bound. A file that cannot answer it shows
// the error box at every lookup of the window, so the batch answers nothing from it either: its
// lookup image, or an empty result, would answer what the window cannot.
bool AnswersTheWindowsStatement(sqlite3* db, std::string* error) {
  std::string reason;
  const core::Statement statement = Prepare(db, file_format::MobileQuery("1380013"), "", &reason);
  if (statement) {
    core::NewReadBudget();
    const int columns = sqlite3_column_count(statement.get());
    std::size_t held = 0;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) held += core::HeldBytes(ColumnValue(statement.get(), i));
      if (held > core::kMaxResultBytes) break;
    }
    if (rc == SQLITE_DONE) return true;
    reason = rc == SQLITE_ROW ? std::string(core::kResultTooLargeReason) : Reason(db, "");
  }
  *error = "cannot answer the window's statement";
  if (!reason.empty()) *error += " (" + reason + ")";
  return false;
}

}  // namespace

bool LoadData(std::string_view path, LoadedData* data, OpenError* error) {
  // Opened as the window opens its file, with the path passed through as
  // bytes, so that any file the system can name can be read. The copy
  // outlives the handle over it.
  const std::string shown = base::SanitizeUtf8(path);
  FileCopy copy;
  core::Db db;
  if (ReadWholeFile(path, &copy, error)) db = OpenCopy(copy, error);
  if (!db) {
    error->message = "cannot open the database " + shown + ": " + error->message;
    return false;
  }
  if (std::string reason; !AnswersTheWindowsStatement(db.get(), &reason)) {
    *error = {OpenErrorCode::kNotADatabase, "the database " + shown + " " + reason};
    return false;
  }
  data->area_codes = AreaCodes(db.get());
  std::string reason;
  LookupImage image;
  if (ReadImage(db.get(), &data->image, &reason) &&
      LookupImage::Open(data->image, &image, &reason)) {
    return true;
  }
  data->notice = reason + "; reading the Mobile table instead";
  data->image.clear();
  std::string table_error;
  if (ReadTable(db.get(), DataVersion(db.get()), &data->image, &table_error) &&
      (data->image.empty() || LookupImage::Open(data->image, &image, &table_error))) {
    return true;
  }
  *error = {OpenErrorCode::kNotADatabase,
            "the database " + shown + ": " + reason + ", and " + table_error};
  return false;
}

}  // namespace zorvane
