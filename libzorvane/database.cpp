#include "zorvane/database.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "libzorvane/area_code_index.h"
#include "libzorvane/area_codes.h"
#include "libzorvane/data_loader.h"
#include "libzorvane/database_internals.h"
#include "libzorvane/judge.h"
#include "libzorvane/lookup_image.h"
#include "libzorvane/other_numbers.h"
#include "libzorvane/place_table.h"
#include "libzorvane/service_numbers.h"

namespace zorvane {

struct Database::Data {
  std::string path;
  std::vector<std::uint8_t> bytes;  // what image views
  LookupImage image;
  AreaCodeIndex area_codes;
  // The place table's ids: the image's places, then a landline per area
  // code from first_landline, then a service per entry from first_service.
  PlaceTable places;
  std::uint32_t first_landline = 0;
  std::uint32_t first_service = 0;
  std::string data_version;
  std::string notice;
  std::string area_codes_notice;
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

// The area-code table of the file, or (for a file without a valid one) the
// same table derived from the places the image holds.
AreaCodeIndex AreaCodesOf(const std::string& stored, const LookupImage& image,
                          std::string* notice) {
  std::vector<City> rows;
  std::string reason = "the database has no area-code table";
  if (!stored.empty() && ParseAreaCodes(stored, &rows, &reason)) return AreaCodeIndex(rows);
  // The places of the blocks, as the database tool derives the table.
  std::vector<bool> used(image.place_count() + 1u);
  for (std::uint32_t i = 0; i < image.block_count(); ++i)
    used[image.PlaceId(image.first_block() + i)] = true;
  std::vector<City> places;
  for (std::uint32_t p = 1; p <= image.place_count(); ++p) {
    if (!used[p]) continue;
    const auto id = static_cast<std::uint16_t>(p);
    places.push_back({image.Text(id, Field::kCode), image.Text(id, Field::kProvince),
                      image.Text(id, Field::kCity), image.Text(id, Field::kZip)});
  }
  const std::string derived = FormatAreaCodes(std::move(places));
  *notice = reason + "; deriving it from the blocks";
  // A table just formatted always parses.
  (void)ParseAreaCodes(derived, &rows, &reason);
  return AreaCodeIndex(rows);
}

// The number of entries in the service table (ids 1..n).
std::size_t ServiceCount() {
  std::size_t n = 0;
  while (n < 255 &&
         ServiceEntryAt(static_cast<std::uint8_t>(n + 1)).service_class != ServiceClass::kNone) {
    ++n;
  }
  return n;
}

}  // namespace

std::string_view ServiceClassOf(std::uint8_t service) {
  return ServiceClassName(ServiceEntryAt(service).service_class);
}

std::string_view ServiceNameOf(std::uint8_t service) { return ServiceEntryAt(service).name; }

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
    case Status::kLandline:
      return "landline";
    case Status::kService:
      return "service";
  }
  return "unknown";
}

std::string_view OpenErrorName(OpenErrorCode code) {
  switch (code) {
    case OpenErrorCode::kOutOfMemory:
      return "out_of_memory";
    case OpenErrorCode::kNoSuchFile:
      return "no_such_file";
    case OpenErrorCode::kCannotRead:
      return "cannot_read";
    case OpenErrorCode::kNotADatabase:
      return "not_a_database";
    case OpenErrorCode::kWrongPassword:
      return "wrong_password";
  }
  return "unknown";
}

std::string DefaultDatabasePath() {
  const char* chosen = std::getenv("ZORVANE_DB");
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  return ZORVANE_DEFAULT_DATABASE;
}

std::string_view Version() { return ZORVANE_VERSION; }
int VersionNumber() { return ZORVANE_VERSION_NUMBER; }

Database::Database(std::unique_ptr<Data> data) : data_(std::move(data)) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(std::string_view path, std::string* error) {
  OpenError why;
  std::unique_ptr<Database> db = Open(path, &why);
  if (!db && error != nullptr) *error = std::move(why.message);
  return db;
}

std::unique_ptr<Database> Database::Open(std::string_view path, OpenError* error) {
  OpenError why;
  std::unique_ptr<Database> db;
  try {
    db = OpenData(path, &why);
  } catch (const std::bad_alloc&) {
    // Short enough to need no memory of its own.
    why = {OpenErrorCode::kOutOfMemory, "out of memory"};
  }
  if (!db && error != nullptr) {
    // Moving the message takes no memory, which may have run out.
    error->code = why.code;
    error->message = std::move(why.message);
  }
  return db;
}

std::unique_ptr<Database> Database::OpenData(std::string_view path, OpenError* error) {
  auto data = std::make_unique<Data>();
  data->path = path.empty() ? DefaultDatabasePath() : std::string(path);
  LoadedData loaded;
  if (!LoadData(data->path, &loaded, error)) return nullptr;
  data->bytes = std::move(loaded.image);
  data->notice = std::move(loaded.notice);
  // LoadData has checked the image; an empty one answers no block.
  if (std::string reason;
      !data->bytes.empty() && !LookupImage::Open(data->bytes, &data->image, &reason)) {
    *error = {OpenErrorCode::kNotADatabase, std::move(reason)};
    return nullptr;
  }
  // A file answered from its table may have been edited since its area
  // codes were written (files made before the triggers dropped them too),
  // so they are derived from what was read.
  if (!data->notice.empty()) loaded.area_codes.clear();
  data->area_codes = AreaCodesOf(loaded.area_codes, data->image, &data->area_codes_notice);
  // The extra answers: a landline per area code, then the services, whose
  // texts are all empty (a service is told by its class and name).
  std::vector<PlaceFields> extra;
  for (std::size_t slot = 0; slot < data->area_codes.code_count(); ++slot) {
    extra.push_back(data->area_codes.Landline(static_cast<int>(slot)));
  }
  data->first_landline = data->image.place_count() + 1;
  data->first_service = static_cast<std::uint32_t>(data->first_landline + extra.size());
  extra.resize(extra.size() + ServiceCount(), PlaceFields{"", "", "", "", "", ""});
  data->places = PlaceTable(data->image, extra);
  data->data_version = std::string(data->image.data_version());
  return std::unique_ptr<Database>(new Database(std::move(data)));
}

DatabaseInternals::Answer DatabaseInternals::Judge(const Database& db, std::string_view text,
                                                   const LookupOptions& options,
                                                   std::string* scratch) {
  return Judge(db.data_->image, options.all_numbers ? &db : nullptr, {text, text, false},
               options.normalize, /*fast_path=*/true, scratch);
}

DatabaseInternals::Answer DatabaseInternals::Judge(const LookupImage& image,
                                                   const Database* all_numbers, const Text& text,
                                                   bool normalize, bool fast_path,
                                                   std::string* scratch) {
  // A normalized text is ASCII digits, the same bytes in either encoding.
  std::string_view judged = text.window;
  if (normalize) {
    if (std::optional<std::string> normalized = NormalizeNumber(text.utf8)) {
      *scratch = std::move(*normalized);
      judged = *scratch;
    }
  }
  // The common text, eleven ASCII digits beginning with 1, needs no more
  // than its digits; any other goes the window's whole way.
  if (fast_path && judged.size() == kCommonDigits) {
    if (const std::uint32_t block = FastBlock(judged.data())) {
      const std::uint16_t place = image.PlaceId(block);
      return {place != 0 ? Status::kOk : Status::kNotFound, judged.substr(0, kBlockDigits), place};
    }
  }
  // A text that reads as a landline or a service number is never one the
  // window accepts (none begins with 1 and has eleven digits), so its
  // verdict, the slow part, is not needed. (JudgeOther leaves scratch alone
  // when it reads neither.)
  if (all_numbers != nullptr) {
    if (std::optional<Answer> other = JudgeOther(*all_numbers, text.utf8, normalize, scratch)) {
      return *other;
    }
  }
  WindowVerdict verdict = text.window_gbk ? JudgeAsWindow(judged) : JudgeUtf8(judged);
  *scratch = std::move(verdict.block);
  const std::uint16_t place = verdict.leading == 1 ? image.PlaceId(verdict.block_number) : 0;
  return {StatusOf(verdict.leading, place != 0), *scratch, place};
}

std::optional<DatabaseInternals::Answer> DatabaseInternals::JudgeOther(const Database& db,
                                                                       std::string_view utf8,
                                                                       bool normalize,
                                                                       std::string* scratch) {
  const Database::Data& data = *db.data_;
  if (std::optional<Landline> landline = ReadLandline(utf8, normalize, data.area_codes.known())) {
    *scratch = std::move(landline->national);
    const auto slot = static_cast<std::uint32_t>(data.area_codes.SlotOf(landline->code));
    return Answer{Status::kLandline, *scratch, data.first_landline + slot};
  }
  if (std::optional<ServiceNumber> service = ReadServiceNumber(utf8, normalize)) {
    *scratch = std::move(service->digits);
    return Answer{Status::kService, *scratch, data.first_service + service->id - 1u};
  }
  return std::nullopt;
}

const PlaceFields& DatabaseInternals::Place(const Database& db, std::uint32_t place) {
  return db.data_->places[place];
}

const PlaceTable& DatabaseInternals::Places(const Database& db) { return db.data_->places; }
std::uint32_t DatabaseInternals::FirstService(const Database& db) {
  return db.data_->first_service;
}

std::uint8_t DatabaseInternals::Service(const Database& db, std::uint32_t place) {
  const Database::Data& data = *db.data_;
  if (place < data.first_service || place >= data.places.size()) return 0;
  return static_cast<std::uint8_t>(place - data.first_service + 1);
}

Record Database::Lookup(std::string_view text, const LookupOptions& options) const {
  std::string scratch;
  const DatabaseInternals::Answer answer = DatabaseInternals::Judge(*this, text, options, &scratch);
  Record record;
  SetBlock(answer.block, &record);
  SetPlace(answer.status, data_->places[answer.place], &record);
  record.service = DatabaseInternals::Service(*this, answer.place);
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
const std::string& Database::area_codes_notice() const { return data_->area_codes_notice; }

std::vector<City> Database::CitiesOfAreaCode(std::string_view code) const {
  return data_->area_codes.OfCode(code);
}
std::vector<City> Database::CitiesNamed(std::string_view name) const {
  return data_->area_codes.Named(name);
}
std::vector<City> Database::CitiesOfZip(std::string_view zip) const {
  return data_->area_codes.OfZip(zip);
}

std::vector<CarrierBlocks> Database::BlocksOf(const City& city) const {
  const LookupImage& image = data_->image;
  // Which places are the city's, then one pass over the blocks.
  std::vector<int> carrier_of(image.place_count() + 1u, -1);
  std::vector<CarrierBlocks> counts;
  for (std::uint32_t p = 1; p <= image.place_count(); ++p) {
    const PlaceFields& f = data_->places[p];
    if (f[2] != city.province || f[3] != city.city || f[5] != city.area_code) continue;
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const CarrierBlocks& c) { return c.carrier == f[0]; });
    if (it == counts.end()) it = counts.insert(counts.end(), CarrierBlocks{f[0], 0});
    carrier_of[p] = static_cast<int>(it - counts.begin());
  }
  if (counts.empty()) return counts;
  for (std::uint32_t i = 0; i < image.block_count(); ++i) {
    const int c = carrier_of[image.PlaceId(image.first_block() + i)];
    if (c >= 0) ++counts[static_cast<std::size_t>(c)].blocks;
  }
  std::stable_sort(
      counts.begin(), counts.end(),
      [](const CarrierBlocks& a, const CarrierBlocks& b) { return a.blocks > b.blocks; });
  return counts;
}

const LookupImage& DatabaseInternals::Image(const Database& db) { return db.data_->image; }
const std::string& DatabaseInternals::DataVersion(const Database& db) {
  return db.data_->data_version;
}

}  // namespace zorvane
