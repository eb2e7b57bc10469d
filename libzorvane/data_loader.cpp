#include "libzorvane/data_loader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "base/utf.h"
#include "core/file_format.h"
#include "libzorvane/lookup_image.h"
#include "lookup/data_components.h"
#include "lookup/decompose.h"
#include "lookup/lookup_command.h"
#include "lookup/query_view.h"
#include "os/gbk.h"
#include "platform/ado/ado.h"
#include "platform/ado/connection_text.h"
#include "platform/ado/provider_file.h"

namespace zorvane {
namespace {

constexpr std::int32_t kStaticCursor = 3;
constexpr std::int32_t kReadOnlyLock = 1;
constexpr std::int32_t kConnectUnspecified = -1;

// The statements and names of the file format, in the layer's UTF-16.
std::u16string Utf16(std::string_view text) { return base::Utf8ToUtf16(text); }

std::u16string MetaValueQuery(std::string_view key) {
  return Utf16(file_format::MetaValueQuery(key));
}

// The value column of a metadata row.
const std::u16string& ValueColumn() {
  static const std::u16string column = Utf16(file_format::kMetaValueColumn);
  return column;
}

// The image's fields, by the Mobile table's column names, and its block
// number.
const std::array<std::u16string, kFieldCount>& Columns() {
  static const std::array<std::u16string, kFieldCount> columns = [] {
    std::array<std::u16string, kFieldCount> names;
    for (std::size_t f = 0; f < kFieldCount; ++f) names[f] = Utf16(file_format::kFieldColumns[f]);
    return names;
  }();
  return columns;
}
const std::u16string& NumColumn() {
  static const std::u16string column = Utf16(file_format::kNumColumn);
  return column;
}

// The layer's own reason in English (its descriptions are the window's
// Chinese), or what failed when it has none.
std::string Reason(const ado::Status& status, std::string_view otherwise) {
  return status.reason().empty() ? std::string(otherwise) : status.reason();
}

// Why a file could not be opened, as a code and the words after its name.
OpenError OpenFailure(const ado::Status& status) {
  switch (status.cause()) {
    case ado::Cause::kNoSuchFile:
      return {OpenErrorCode::kNoSuchFile, "no such file"};
    case ado::Cause::kCannotRead:
      return {OpenErrorCode::kCannotRead,
              "cannot read it (" + Reason(status, "a read error") + ")"};
    case ado::Cause::kNotADatabase:
      return {OpenErrorCode::kNotADatabase,
              "not a Zorvane database, or a damaged one" +
                  (status.reason().empty() ? "" : " (" + status.reason() + ")")};
    case ado::Cause::kWrongPassword:
      return {OpenErrorCode::kWrongPassword, "wrong password"};
    case ado::Cause::kOutOfMemory:
      return {OpenErrorCode::kOutOfMemory, "out of memory"};
    case ado::Cause::kOther:
      break;
  }
  // The connection refused its own text, or a relative path without a
  // current folder.
  return {OpenErrorCode::kCannotRead, "cannot open it (" + Reason(status, "refused") + ")"};
}

// Reads the image's bytes; on failure says why in *reason.
bool ReadImage(ado::Connection* connection, std::vector<std::uint8_t>* bytes, std::string* reason) {
  ado::Recordset rs;
  if (ado::Status s = rs.Open(MetaValueQuery(file_format::kImageKey), connection, kStaticCursor,
                              kReadOnlyLock, ado::kCmdText);
      !s) {
    *reason = "cannot read the lookup image (" + Reason(s, "the query fails") + ")";
    return false;
  }
  if (rs.Eof()) {
    *reason = "the database has no lookup image";
    return false;
  }
  ado::Variant value;
  if (!rs.Collect(ValueColumn(), &value) ||
      (value.vt != ado::kVtArrayUI1 && value.vt != ado::kVtBlob &&
       value.vt != ado::kVtBlobObject)) {
    *reason = "the lookup image is not a byte string";
    return false;
  }
  *bytes = std::move(value.bytes);
  return true;
}

// The data version the file's metadata states, for an image made from its
// table; "unknown" when it states none a version may be.
std::string DataVersion(ado::Connection* connection) {
  ado::Recordset rs;
  ado::Variant value;
  if (!rs.Open(MetaValueQuery(file_format::kDataVersionKey), connection, kStaticCursor,
               kReadOnlyLock, ado::kCmdText) ||
      rs.Eof() || !rs.Collect(ValueColumn(), &value) || value.vt != ado::kVtBstr) {
    return "unknown";
  }
  const std::string version = base::Utf16ToUtf8(value.text);
  return IsValidDataVersion(version) ? version : "unknown";
}

// The stored area-code table, or empty when the file has none (an older
// file, or one whose tables were edited since) or it is not a text.
std::string AreaCodes(ado::Connection* connection) {
  ado::Recordset rs;
  ado::Variant value;
  if (!rs.Open(MetaValueQuery(file_format::kAreaCodesKey), connection, kStaticCursor, kReadOnlyLock,
               ado::kCmdText) ||
      rs.Eof() || !rs.Collect(ValueColumn(), &value) || value.vt != ado::kVtBstr) {
    return {};
  }
  return base::Utf16ToUtf8(value.text);
}

// The block a row's num answers, as the window's statement num='1380013'
// would find it: an integer, or a text of exactly the seven digits.
std::optional<std::uint32_t> BlockOf(const ado::Variant& num) {
  std::int64_t value = -1;
  switch (num.vt) {
    case ado::kVtI2:
    case ado::kVtI4:
    case ado::kVtI8:
    case ado::kVtInt:
    case ado::kVtUI1:
    case ado::kVtUI2:
    case ado::kVtUI4:
    case ado::kVtUI8:
    case ado::kVtUInt:
      value = num.integer;
      break;
    case ado::kVtBstr:
    case ado::kVtLpWStr:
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

// A field as UTF-8: texts as they are stored, every other kind as the window
// shows it.
std::string FieldText(const ado::Variant& value) {
  if (value.vt == ado::kVtBstr || value.vt == ado::kVtLpWStr) return base::Utf16ToUtf8(value.text);
  return base::SanitizeUtf8(os::GbkToUtf8(字段值转文本(value)));
}

// Appends a field value to the key that tells places apart: its kind, its
// length and its bytes, so that no two values share a key. Texts go in as
// they are, without a conversion per row.
void AppendPlaceKey(const ado::Variant& value, std::string* key) {
  const bool text = value.vt == ado::kVtBstr || value.vt == ado::kVtLpWStr;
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

// Reads the Mobile table row by row into an image of the same form. The
// first row of a block wins, as in the window's query.
bool ReadTable(ado::Connection* connection, std::string_view data_version,
               std::vector<std::uint8_t>* bytes, std::string* error) {
  ado::Recordset rs;
  (void)rs.SetCursorLocation(ado::kUseServer);
  ado::Status s = rs.Open(Utf16(file_format::MobileScanQuery()), connection, kStaticCursor,
                          kReadOnlyLock, ado::kCmdText);
  if (!s) {
    *error = "cannot read the Mobile table (" + Reason(s, "the query fails") + ")";
    return false;
  }

  using Texts = std::array<std::string, kFieldCount>;
  std::vector<Texts> places;
  std::unordered_map<std::string, std::uint16_t> place_ids;  // by PlaceKey
  std::vector<BlockPlace> blocks;
  std::vector<bool> seen(kHighestBlock - kLowestBlock + 1);
  // Reused from row to row, so that their texts keep their memory.
  ado::Variant num;
  std::array<ado::Variant, kFieldCount> values;
  std::array<bool, kFieldCount> present{};
  bool columns_known = false;
  std::string key;
  // A failed step ends the result, so the loop stops there too.
  for (; !rs.Eof(); s = rs.MoveNext()) {
    if (!rs.Collect(NumColumn(), &num)) {
      *error = "the Mobile table has no num column";
      return false;
    }
    const std::optional<std::uint32_t> block = BlockOf(num);
    if (!block || seen[*block - kLowestBlock]) continue;
    seen[*block - kLowestBlock] = true;

    // Which columns the table has is asked once; a missing one stays empty.
    key.clear();
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      if (!columns_known) {
        present[f] = rs.Collect(Columns()[f], &values[f]).ok();
      } else if (present[f]) {
        (void)rs.Collect(Columns()[f], &values[f]);
      }
      if (present[f]) AppendPlaceKey(values[f], &key);
    }
    columns_known = true;
    auto [it, added] = place_ids.try_emplace(key, 0);
    if (added) {
      if (places.size() == kMaxPlaces) {
        *error =
            "the Mobile table has more than " + std::to_string(kMaxPlaces) + " distinct places";
        return false;
      }
      Texts texts;
      for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (present[f]) texts[f] = FieldText(values[f]);
      }
      places.push_back(std::move(texts));
      it->second = static_cast<std::uint16_t>(places.size());
    }
    blocks.push_back({*block, it->second});
  }
  if (!s) {
    *error = "cannot read the Mobile table (" + Reason(s, "a row fails") + ")";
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

// Runs the window's statement once, through the window's own record set. A
// file that cannot answer it shows the error box at every lookup of the
// window, so the batch answers nothing from it either: its lookup image, or
// an empty result, would answer what the window cannot.
bool AnswersTheWindowsStatement(数据库连接& 连接, std::string* error) {
  struct NotedError final : 错误提示 {
    void 显示错误框(std::string_view /*text*/) override {}
  } noted;
  记录集 statement(noted);
  statement.绑定连接(连接);
  const std::string text = 查询文本表().语句头 + 加引号("1380013");
  if (statement.打开记录集(text, ado::kCmdText)) return true;
  // The box's text is the window's Chinese; the same statement once more
  // through the layer gives SQLite's own words.
  ado::Recordset again;
  const ado::Status s = again.Open(os::GbkToUnicode(text), 连接.连接对象(), kStaticCursor,
                                   kReadOnlyLock, ado::kCmdText);
  *error = "cannot answer the window's statement";
  if (!s.reason().empty()) *error += " (" + s.reason() + ")";
  return false;
}

}  // namespace

bool LoadData(std::string_view path, LoadedData* data, OpenError* error) {
  // Opened as the window opens its file, with the path passed through as
  // bytes, so that any file the system can name can be read.
  auto connection = std::make_unique<ado::Connection>();
  const ado::Status opened = connection->Open(ado::FileConnectionText(path, ado::kDatabasePassword),
                                              u"", u"", kConnectUnspecified);
  const std::string shown = base::SanitizeUtf8(path);
  if (!opened) {
    *error = OpenFailure(opened);
    error->message = "cannot open the database " + shown + ": " + error->message;
    return false;
  }
  数据库连接 连接(std::move(connection));
  if (std::string reason; !AnswersTheWindowsStatement(连接, &reason)) {
    *error = {OpenErrorCode::kNotADatabase, "the database " + shown + " " + reason};
    return false;
  }
  data->area_codes = AreaCodes(连接.连接对象());
  std::string reason;
  LookupImage image;
  if (ReadImage(连接.连接对象(), &data->image, &reason) &&
      LookupImage::Open(data->image, &image, &reason)) {
    return true;
  }
  data->notice = reason + "; reading the Mobile table instead";
  data->image.clear();
  std::string table_error;
  if (ReadTable(连接.连接对象(), DataVersion(连接.连接对象()), &data->image, &table_error) &&
      (data->image.empty() || LookupImage::Open(data->image, &image, &table_error))) {
    return true;
  }
  *error = {OpenErrorCode::kNotADatabase,
            "the database " + shown + ": " + reason + ", and " + table_error};
  return false;
}

}  // namespace zorvane
