#include "zorvane/database.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "libzorvane/data_loader.h"
#include "libzorvane/database_internals.h"
#include "libzorvane/judge.h"
#include "libzorvane/lookup_image.h"
#include "libzorvane/place_table.h"

namespace zorvane {

struct Database::Data {
  std::string path;
  std::vector<std::uint8_t> bytes;  // what image views
  LookupImage image;
  PlaceTable places;
  std::string data_version;
  std::string notice;
};

namespace {

void SetBlock(std::string_view block, Record* record) {
  const std::size_t size = std::min(block.size(), record->block_text.size() - 1);
  std::memcpy(record->block_text.data(), block.data(), size);
  record->block_text[size] = '\0';
  record->block_size = static_cast<std::uint8_t>(size);
}

void SetPlace(Status status, const PlaceFields& fields, Record* record) {
  record->status = status;
  record->carrier = fields[0];
  record->area = fields[1];
  record->province = fields[2];
  record->city = fields[3];
  record->zip = fields[4];
  record->area_code = fields[5];
}

}  // namespace

std::string_view StatusName(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNotFound:
      return "not_found";
    case Status::kBadLength:
      return "bad_length";
    case Status::kBadPrefix:
      return "bad_prefix";
  }
  return "?";
}

std::string DefaultDatabasePath() {
  const char* chosen = std::getenv("ZORVANE_DB");
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  return ZORVANE_DEFAULT_DATABASE;
}

std::string_view Version() { return ZORVANE_VERSION; }

Database::Database(std::unique_ptr<Data> data) : data_(std::move(data)) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(std::string_view path, std::string* error) {
  auto data = std::make_unique<Data>();
  data->path = path.empty() ? DefaultDatabasePath() : std::string(path);
  LoadedData loaded;
  std::string reason;
  if (!LoadData(data->path, &loaded, &reason)) {
    if (error != nullptr) *error = std::move(reason);
    return nullptr;
  }
  data->bytes = std::move(loaded.image);
  data->notice = std::move(loaded.notice);
  // LoadData has checked the image; an empty one answers no block.
  if (!data->bytes.empty() && !LookupImage::Open(data->bytes, &data->image, &reason)) {
    if (error != nullptr) *error = std::move(reason);
    return nullptr;
  }
  data->places = PlaceTable(data->image);
  data->data_version = std::string(data->image.data_version());
  return std::unique_ptr<Database>(new Database(std::move(data)));
}

DatabaseInternals::Answer DatabaseInternals::Judge(const Database& db, std::string_view text,
                                                   const LookupOptions& options,
                                                   std::string* scratch) {
  if (options.normalize) {
    if (std::optional<std::string> normalized = NormalizeNumber(text)) {
      *scratch = std::move(*normalized);
      text = *scratch;
    }
  }
  const LookupImage& image = db.data_->image;
  // The common text, eleven ASCII digits beginning with 1, needs no more
  // than its digits; any other goes the window's whole way.
  if (text.size() == 11) {
    if (const std::uint32_t block = FastBlock(text.data())) {
      const std::uint16_t place = image.PlaceId(block);
      return {place != 0 ? Status::kOk : Status::kNotFound, text.substr(0, 7), place};
    }
  }
  WindowVerdict verdict = JudgeUtf8(text);
  *scratch = std::move(verdict.block);
  const std::uint16_t place = verdict.leading == 1 ? image.PlaceId(verdict.block_number) : 0;
  return {StatusOf(verdict.leading, place != 0), *scratch, place};
}

const PlaceFields& DatabaseInternals::Place(const Database& db, std::uint16_t place) {
  return db.data_->places[place];
}

Record Database::Lookup(std::string_view text, const LookupOptions& options) const {
  std::string scratch;
  const DatabaseInternals::Answer answer = DatabaseInternals::Judge(*this, text, options, &scratch);
  Record record;
  SetBlock(answer.block, &record);
  SetPlace(answer.status, data_->places[answer.place], &record);
  return record;
}

void Database::LookupMany(std::span<const std::string_view> texts, std::span<Record> records,
                          const LookupOptions& options) const {
  const std::size_t n = std::min(texts.size(), records.size());
  for (std::size_t i = 0; i < n; ++i) records[i] = Lookup(texts[i], options);
}

const std::string& Database::path() const { return data_->path; }
std::string_view Database::data_version() const { return data_->data_version; }
std::size_t Database::row_count() const { return data_->image.row_count(); }
const std::string& Database::notice() const { return data_->notice; }

const LookupImage& DatabaseInternals::Image(const Database& db) { return db.data_->image; }
const std::string& DatabaseInternals::DataVersion(const Database& db) {
  return db.data_->data_version;
}

}  // namespace zorvane
