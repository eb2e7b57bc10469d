#include "core/location_data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/utf.h"
#include "core/area_codes.h"
#include "core/data_loader.h"
#include "core/judge.h"
#include "core/other_numbers.h"
#include "core/service_numbers.h"
#include "os/gbk.h"

namespace zorvane {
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

std::unique_ptr<LocationData> LocationData::Open(std::string_view path, OpenError* error) {
  OpenError why;
  std::unique_ptr<LocationData> data;
  try {
    data.reset(new LocationData);
    if (!data->Load(path, &why)) data.reset();
  } catch (const std::bad_alloc&) {
    data.reset();
    // Short enough to need no memory of its own.
    why = {OpenErrorCode::kOutOfMemory, "out of memory"};
  }
  if (!data) {
    // Moving the message takes no memory, which may have run out.
    error->code = why.code;
    error->message = std::move(why.message);
  }
  return data;
}

bool LocationData::Load(std::string_view path, OpenError* error) {
  path_ = path;
  // Every lookup judges its text as GBK: without it each would answer blank.
  if (const std::string why = os::GbkUnavailable(); !why.empty()) {
    *error = {OpenErrorCode::kCannotRead, "cannot open the database " + base::SanitizeUtf8(path) +
                                              ": cannot convert GBK (" + why + ")"};
    return false;
  }
  LoadedData loaded;
  if (!LoadData(path_, &loaded, error)) return false;
  bytes_ = std::move(loaded.image);
  notice_ = std::move(loaded.notice);
  // LoadData has checked the image; an empty one answers no block.
  if (std::string reason; !bytes_.empty() && !LookupImage::Open(bytes_, &image_, &reason)) {
    *error = {OpenErrorCode::kNotADatabase, std::move(reason)};
    return false;
  }
  // A file answered from its table may have been edited since its area
  // codes were written (files made before the triggers dropped them too),
  // so they are derived from what was read.
  if (!notice_.empty()) loaded.area_codes.clear();
  area_codes_ = AreaCodesOf(loaded.area_codes, image_, &area_codes_notice_);
  // The extra answers: a landline per area code, then the services, whose
  // texts are all empty (a service is told by its class and name).
  std::vector<PlaceFields> extra;
  for (std::size_t slot = 0; slot < area_codes_.code_count(); ++slot) {
    extra.push_back(area_codes_.Landline(static_cast<int>(slot)));
  }
  first_landline_ = image_.place_count() + 1;
  first_service_ = static_cast<std::uint32_t>(first_landline_ + extra.size());
  extra.resize(extra.size() + ServiceCount(), PlaceFields{"", "", "", "", "", ""});
  places_ = PlaceTable(image_, extra);
  data_version_ = std::string(image_.data_version());
  return true;
}

LocationData::Answer LocationData::Judge(std::string_view utf8, const LookupOptions& options,
                                         std::string* scratch) const {
  return Judge(image_, options.all_numbers ? this : nullptr, {utf8, utf8, false}, options.normalize,
               /*fast_path=*/true, scratch);
}

LocationData::Answer LocationData::Judge(const LookupImage& image, const LocationData* all_numbers,
                                         const Text& text, bool normalize, bool fast_path,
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
    if (std::optional<Answer> other = all_numbers->JudgeOther(text.utf8, normalize, scratch)) {
      return *other;
    }
  }
  WindowVerdict verdict = text.window_gbk ? JudgeAsWindow(judged) : JudgeUtf8(judged);
  *scratch = std::move(verdict.block);
  const std::uint16_t place = verdict.leading == 1 ? image.PlaceId(verdict.block_number) : 0;
  return {StatusOf(verdict.leading, place != 0), *scratch, place};
}

std::optional<LocationData::Answer> LocationData::JudgeOther(std::string_view utf8, bool normalize,
                                                             std::string* scratch) const {
  if (std::optional<Landline> landline = ReadLandline(utf8, normalize, area_codes_.known())) {
    *scratch = std::move(landline->national);
    const auto slot = static_cast<std::uint32_t>(area_codes_.SlotOf(landline->code));
    return Answer{Status::kLandline, *scratch, first_landline_ + slot};
  }
  if (std::optional<ServiceNumber> service = ReadServiceNumber(utf8, normalize)) {
    *scratch = std::move(service->digits);
    return Answer{Status::kService, *scratch, first_service_ + service->id - 1u};
  }
  return std::nullopt;
}

Record LocationData::Lookup(std::string_view utf8, const LookupOptions& options) const {
  std::string scratch;
  const Answer answer = Judge(utf8, options, &scratch);
  Record record;
  SetBlock(answer.block, &record);
  SetPlace(answer.status, places_[answer.place], &record);
  record.service = ServiceOf(answer.place);
  return record;
}

std::uint8_t LocationData::ServiceOf(std::uint32_t place) const {
  if (place < first_service_ || place >= places_.size()) return 0;
  return static_cast<std::uint8_t>(place - first_service_ + 1);
}

std::vector<CarrierBlocks> LocationData::BlocksOf(const City& city) const {
  // Which places are the city's, then one pass over the blocks.
  std::vector<int> carrier_of(image_.place_count() + 1u, -1);
  std::vector<CarrierBlocks> counts;
  for (std::uint32_t p = 1; p <= image_.place_count(); ++p) {
    const PlaceFields& f = places_[p];
    if (f[2] != city.province || f[3] != city.city || f[5] != city.area_code) continue;
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const CarrierBlocks& c) { return c.carrier == f[0]; });
    if (it == counts.end()) it = counts.insert(counts.end(), CarrierBlocks{f[0], 0});
    carrier_of[p] = static_cast<int>(it - counts.begin());
  }
  if (counts.empty()) return counts;
  for (std::uint32_t i = 0; i < image_.block_count(); ++i) {
    const int c = carrier_of[image_.PlaceId(image_.first_block() + i)];
    if (c >= 0) ++counts[static_cast<std::size_t>(c)].blocks;
  }
  std::stable_sort(
      counts.begin(), counts.end(),
      [](const CarrierBlocks& a, const CarrierBlocks& b) { return a.blocks > b.blocks; });
  return counts;
}

}  // namespace zorvane
