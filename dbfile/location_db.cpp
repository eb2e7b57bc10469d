#include "dbfile/location_db.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "libzorvane/area_codes.h"
#include "libzorvane/lookup_image.h"
#include "os/os.h"
#include "platform/ado/provider_file.h"

namespace dbfile {
namespace {

struct Meta {
  std::optional<std::string> data_version;
  std::optional<std::int64_t> row_count;
  std::vector<std::uint8_t> image;
  std::optional<std::string> area_codes;
};

bool ReadMeta(sqlite3* db, Meta* meta, std::string* error) {
  Stmt s = Prepare(db, "SELECT key, value FROM zorvane_meta", error);
  if (!s) return false;
  int step;
  while ((step = sqlite3_step(s.get())) == SQLITE_ROW) {
    const std::string_view key = ColumnText(s.get(), 0);
    const int type = sqlite3_column_type(s.get(), 1);
    if (key == kDataVersionKey && type == SQLITE_TEXT) {
      meta->data_version = std::string(ColumnText(s.get(), 1));
    } else if (key == kRowCountKey && type == SQLITE_INTEGER) {
      meta->row_count = sqlite3_column_int64(s.get(), 1);
    } else if (key == zorvane::kImageKey && type == SQLITE_BLOB) {
      meta->image = ColumnBlob(s.get(), 1);
    } else if (key == zorvane::kAreaCodesKey && type == SQLITE_TEXT) {
      meta->area_codes = std::string(ColumnText(s.get(), 1));
    }
  }
  if (step != SQLITE_DONE) return *error = Message(db), false;
  if (!meta->data_version) return *error = "no data version in the metadata", false;
  if (!meta->row_count) return *error = "no row count in the metadata", false;
  return true;
}

// Every row of blocks joined with places, through the builder, so that a
// table read back passes the same checks as one read from text.
bool ReadTable(sqlite3* db, BlockTable* table, std::string* error) {
  Stmt s = Prepare(db,
                   "SELECT b.num, p.province, p.city, p.zip, p.code, p.t, p.area "
                   "FROM blocks b JOIN places p ON p.id = b.place ORDER BY b.num",
                   error);
  if (!s) return false;
  BlockTableBuilder builder("row");
  std::uint32_t row = 0;
  int step;
  while ((step = sqlite3_step(s.get())) == SQLITE_ROW) {
    ++row;
    const sqlite3_int64 num = sqlite3_column_int64(s.get(), 0);
    const std::string_view t = ColumnText(s.get(), 5);
    const std::optional<std::uint8_t> carrier = CarrierByFullName(t);
    const auto fail = [&](const std::string& reason) {
      *error = "block " + std::to_string(num) + ": " + reason;
      return false;
    };
    if (sqlite3_column_type(s.get(), 0) != SQLITE_INTEGER || num < zorvane::kLowestBlock ||
        num > zorvane::kHighestBlock) {
      return fail("not a seven-digit block starting with 1");
    }
    if (!carrier) return fail("unknown carrier \"" + std::string(t) + "\"");
    Place place{std::string(ColumnText(s.get(), 1)), std::string(ColumnText(s.get(), 2)),
                std::string(ColumnText(s.get(), 3)), std::string(ColumnText(s.get(), 4)), *carrier};
    if (place.Area() != ColumnText(s.get(), 6)) {
      return fail("area \"" + std::string(ColumnText(s.get(), 6)) + "\" should be \"" +
                  place.Area() + "\"");
    }
    if (std::string reason = builder.Add(static_cast<std::uint32_t>(num), std::move(place), row);
        !reason.empty()) {
      return fail(reason);
    }
  }
  if (step != SQLITE_DONE) return *error = Message(db), false;
  return builder.Finish(table, error);
}

}  // namespace

std::string AreaCodeTable(const BlockTable& table) {
  // The places of the blocks: a place that no block has is not in the file
  // as it reads back.
  std::vector<bool> used(table.places.size());
  for (const Block& b : table.blocks) used[b.place - 1u] = true;
  std::vector<zorvane::City> places;
  for (std::size_t i = 0; i < table.places.size(); ++i) {
    const Place& p = table.places[i];
    if (used[i]) places.push_back({p.code, p.province, p.city, p.zip});
  }
  return zorvane::FormatAreaCodes(std::move(places));
}

std::string ImageGuardName(std::string_view table, std::string_view change) {
  std::string name(table);
  name += '_';
  name += change;
  name += "_drops_image";
  return name;
}

Db OpenLocationDb(const std::filesystem::path& path, std::string_view password,
                  std::string* error) {
  os::Error failure;
  const std::optional<os::FileInfo> info = os::Stat(path, &failure);
  if (!info) {
    *error = "cannot read " + path.string() + ": " + failure.text;
    return nullptr;
  }
  if (info->kind != os::FileKind::kRegular) {
    *error = path.string() + " is not a regular file";
    return nullptr;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    *error = "cannot open " + path.string() + ": " + (raw ? Message(raw) : "out of memory");
    return nullptr;
  }
  const ado::Admission admission = ado::AdmitDatabase(db.get(), password);
  switch (admission.outcome) {
    case ado::Admission::kAdmitted:
      return db;
    case ado::Admission::kWrongPassword:
      *error = "the password does not open " + path.string();
      return nullptr;
    case ado::Admission::kUnreadable:
      *error = "cannot read " + path.string() + ": " + admission.reason;
      return nullptr;
    case ado::Admission::kNotOurs:
      break;
  }
  *error = path.string() + " is not a location database (" + admission.reason + ")";
  return nullptr;
}

bool ReadContents(sqlite3* db, LocationDb* contents, std::string* error) {
  Meta meta;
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
  if (!ReadContents(handle.get(), db, &reason)) {
    *error = path.string() + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace dbfile
