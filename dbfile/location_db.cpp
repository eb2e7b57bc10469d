/*
 * Reads a location database back into memory. OpenLocationDb checks that the path is a regular
 * file, opens it read-only and lets core admission decide whether the password opens it and
 * whether it is a location database at all. ReadContents then reads the metadata keys and streams
 * every block with its place through a BlockTableBuilder, so a table read back meets the same
 * checks as one parsed from text. ReadLocationDb runs both steps in order, while the verifier
 * calls them one at a time to run its own checks on the open handle between them.
 */
#include "dbfile/location_db.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/admission.h"
#include "core/area_codes.h"
#include "core/file_format.h"
#include "core/lookup_image.h"
#include "os/os.h"

namespace dbfile {
namespace {

// The metadata as found: an optional stays empty, and the image stays empty, when its key is
// absent or holds a value of another SQLite type.
struct Meta {
  std::optional<std::string> data_version;
  std::optional<std::int64_t> row_count;
  std::vector<std::uint8_t> image;
  std::optional<std::string> area_codes;
};

// Keys it does not know are skipped, and a known key stored with the wrong type counts as absent.
// A key met twice keeps its later value. Data version and row count are required; image and area
// codes are not.
bool ReadMeta(sqlite3* db, Meta* meta, std::string* error) {
  Stmt s = Prepare(db, file_format::MetaScanQuery(), error);
  if (!s) return false;
  int step;
  while ((step = sqlite3_step(s.get())) == SQLITE_ROW) {
    const std::string_view key = ColumnText(s.get(), 0);
    const int type = sqlite3_column_type(s.get(), 1);
    using namespace file_format;
    if (key == kDataVersionKey && type == SQLITE_TEXT) {
      meta->data_version = std::string(ColumnText(s.get(), 1));
    } else if (key == kRowCountKey && type == SQLITE_INTEGER) {
      meta->row_count = sqlite3_column_int64(s.get(), 1);
    } else if (key == kImageKey && type == SQLITE_BLOB) {
      meta->image = ColumnBlob(s.get(), 1);
    } else if (key == kAreaCodesKey && type == SQLITE_TEXT) {
      meta->area_codes = std::string(ColumnText(s.get(), 1));
    }
  }
  // The loop also stops on an error, which only the step code tells apart from the end of the
  // rows.
  if (step != SQLITE_DONE) return *error = Message(db), false;
  if (!meta->data_version) return *error = "no data version in the metadata", false;
  if (!meta->row_count) return *error = "no row count in the metadata", false;
  return true;
}

// Every row of blocks joined with places, through the builder, so that a
// table read back passes the same checks as one read from text.
bool ReadTable(sqlite3* db, BlockTable* table, std::string* error) {
  // num, then the texts in Field order.
  Stmt s = Prepare(db, file_format::BlocksWithPlacesQuery(), error);
  if (!s) return false;
  // Positions are result rows counted from 1. The lenient zip rule lets a file written before zips
  // were checked still be exported and diffed.
  BlockTableBuilder builder("row", ZipRule::kDigits);
  std::uint32_t row = 0;
  int step;
  while ((step = sqlite3_step(s.get())) == SQLITE_ROW) {
    ++row;
    const sqlite3_int64 num = sqlite3_column_int64(s.get(), 0);
    const auto text = [&](file_format::Field field) {
      return ColumnText(s.get(), 1 + static_cast<int>(field));
    };
    using file_format::Field;
    const std::string_view t = text(Field::kT);
    const std::optional<std::uint8_t> carrier = CarrierByFullName(t);
    const auto fail = [&](const std::string& reason) {
      *error = "block " + std::to_string(num) + ": " + reason;
      return false;
    };
    // The column type is checked because sqlite3_column_int64 converts text or real values. The
    // range check also makes the narrowing cast to 32 bits below exact.
    if (sqlite3_column_type(s.get(), 0) != SQLITE_INTEGER || num < zorvane::kLowestBlock ||
        num > zorvane::kHighestBlock) {
      return fail("not a seven-digit block starting with 1");
    }
    if (!carrier) return fail("unknown carrier \"" + std::string(t) + "\"");
    Place place{std::string(text(Field::kProvince)), std::string(text(Field::kCity)),
                std::string(text(Field::kZip)), std::string(text(Field::kCode)), *carrier};
    // The stored area column is compared with the one Area derives, not trusted: a row whose area
    // disagrees with its province and city is refused rather than corrected.
    if (place.Area() != text(Field::kArea)) {
      return fail("area \"" + std::string(text(Field::kArea)) + "\" should be \"" + place.Area() +
                  "\"");
    }
    if (std::string reason = builder.Add(static_cast<std::uint32_t>(num), std::move(place), row);
        !reason.empty()) {
      return fail(reason);
    }
  }
  if (step != SQLITE_DONE) return *error = Message(db), false;
  // Finish sorts the blocks and refuses a file with none.
  return builder.Finish(table, error);
}

}  // namespace

std::string AreaCodeTable(const BlockTable& table) {
  // The places of the blocks: a place that no block has is not in the file
  // as it reads back.
  std::vector<bool> used(table.places.size());
  // b.place is 1-based, so place id 1 marks used[0].
  for (const Block& b : table.blocks) used[b.place - 1u] = true;
  std::vector<zorvane::City> places;
  for (std::size_t i = 0; i < table.places.size(); ++i) {
    const Place& p = table.places[i];
    if (used[i]) places.push_back({p.code, p.province, p.city, p.zip});
  }
  return zorvane::FormatAreaCodes(std::move(places));
}

Db OpenLocationDb(const std::filesystem::path& path, std::string_view password,
                  std::string* error) {
  os::Error failure;
  const std::optional<os::FileInfo> info = os::Stat(path, &failure);
  if (!info) {
    *error = "cannot read " + os::Utf8FromPath(path) + ": " + failure.text;
    return nullptr;
  }
  if (info->kind != os::FileKind::kRegular) {
    *error = os::Utf8FromPath(path) + " is not a regular file";
    return nullptr;
  }
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(os::Utf8FromPath(path).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // The handle is owned before rc is checked because SQLite may return a handle even when opening
  // fails, and that handle must still be closed. A null handle means none could be allocated.
  Db db(raw);
  if (rc != SQLITE_OK) {
    *error =
        "cannot open " + os::Utf8FromPath(path) + ": " + (raw ? Message(raw) : "out of memory");
    return nullptr;
  }
  // kNotOurs, like any outcome not listed, leaves the switch and is reported with the admission's
  // reason.
  const core::Admission admission = core::AdmitDatabase(db.get(), password);
  switch (admission.outcome) {
    case core::Admission::kAdmitted:
      return db;
    case core::Admission::kWrongPassword:
      *error = "the password does not open " + os::Utf8FromPath(path);
      return nullptr;
    case core::Admission::kUnreadable:
      *error = "cannot read " + os::Utf8FromPath(path) + ": " + admission.reason;
      return nullptr;
    case core::Admission::kNotOurs:
      break;
  }
  *error = os::Utf8FromPath(path) + " is not a location database (" + admission.reason + ")";
  return nullptr;
}

bool ReadContents(sqlite3* db, LocationDb* contents, std::string* error) {
  Meta meta;
  // Both reads fill a local value that is moved out only once they succeed, so *contents is
  // untouched on failure. ReadMeta's checks make the two dereferences below valid.
  LocationDb result;
  if (!ReadMeta(db, &meta, error) || !ReadTable(db, &result.table, error)) return false;
  result.data_version = std::move(*meta.data_version);
  result.row_count = *meta.row_count;
  result.image = std::move(meta.image);
  result.area_codes = std::move(meta.area_codes);
  *contents = std::move(result);
  return true;
}

bool ReadLocationDb(const std::filesystem::path& path, std::string_view password, LocationDb* db,
                    std::string* error) {
  Db handle = OpenLocationDb(path, password, error);
  if (!handle) return false;
  std::string reason;
  // Errors in the contents get the path prefixed here, because only OpenLocationDb's messages
  // already name it.
  if (!ReadContents(handle.get(), db, &reason)) {
    *error = os::Utf8FromPath(path) + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace dbfile
