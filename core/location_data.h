// The location data of one database file, loaded: the lookup image, the
// place table (the image's places, then a landline per area code, then the
// services), the area-code table, and the one order in which every front end
// judges a text. The library's Database, the batch and the service all
// answer through it, so they agree by construction.
//
// It speaks the public API's plain value types (zorvane/database.h: Status,
// Record, City, OpenError), so that an answer passes up unconverted.
// Immutable once open: any number of threads may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_code_index.h"
#include "core/lookup_image.h"
#include "core/place_table.h"
#include "zorvane/database.h"

namespace zorvane {

class LocationData {
 public:
  // Reads the file at `path` (any bytes; not empty). On failure, out of
  // memory too, returns null and says why; throws nothing.
  static std::unique_ptr<LocationData> Open(std::string_view path, OpenError* error);

  LocationData(const LocationData&) = delete;
  LocationData& operator=(const LocationData&) = delete;

  // A text judged, before any record is filled: its status, its block (a
  // view of the text, or of *scratch) and its answer (0: none), an id of the
  // place table: a block's place, a landline's area code or a service.
  struct Answer {
    Status status;
    std::string_view block;
    std::uint32_t place;
  };
  // A text in the forms the judgement reads.
  struct Text {
    std::string_view utf8;    // what normalize and the other numbers read
    std::string_view window;  // what goes into the number box
    bool window_gbk = false;  // window is GBK; else UTF-8, converted as JudgeUtf8 does
  };

  Answer Judge(std::string_view utf8, const LookupOptions& options, std::string* scratch) const;
  // The one order of the judgement: the common text's fast path (off only in
  // the tests that compare it with the window's way), then with all_numbers
  // a landline or a service number of that data, then the window's way.
  static Answer Judge(const LookupImage& image, const LocationData* all_numbers, const Text& text,
                      bool normalize, bool fast_path, std::string* scratch);
  // A text that the mobile judgement rejects, read as a landline or a
  // service number; nothing when it is neither.
  std::optional<Answer> JudgeOther(std::string_view utf8, bool normalize,
                                   std::string* scratch) const;

  // The whole record of a text: the judgement and the texts of its answer.
  Record Lookup(std::string_view utf8, const LookupOptions& options) const;

  const LookupImage& image() const { return image_; }
  std::size_t row_count() const { return image_.row_count(); }
  // Every answer's texts, each ended by a NUL byte; ids 0..size()-1.
  const PlaceTable& places() const { return places_; }
  // The first answer that is a service number (service 1).
  std::uint32_t first_service() const { return first_service_; }
  // The service of an answer (Record::service), or 0.
  std::uint8_t ServiceOf(std::uint32_t place) const;
  const AreaCodeIndex& area_codes() const { return area_codes_; }
  std::vector<CarrierBlocks> BlocksOf(const City& city) const;

  const std::string& path() const { return path_; }
  // NUL-terminated, for the C API.
  const std::string& data_version() const { return data_version_; }
  // Why the table was read instead of the image, or empty.
  const std::string& notice() const { return notice_; }
  // Why the area codes were derived from the blocks, or empty.
  const std::string& area_codes_notice() const { return area_codes_notice_; }

 private:
  LocationData() = default;
  bool Load(std::string_view path, OpenError* error);

  std::string path_;
  std::vector<std::uint8_t> bytes_;  // what image_ views
  LookupImage image_;
  AreaCodeIndex area_codes_;
  PlaceTable places_;
  std::uint32_t first_landline_ = 0;
  std::uint32_t first_service_ = 0;
  std::string data_version_;
  std::string notice_;
  std::string area_codes_notice_;
};

}  // namespace zorvane
