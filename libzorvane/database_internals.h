// What the programs built on the library (the batch, the service) reach
// inside an open Database, and users of the public API do not: the lookup
// image, to build their record pieces from it.
#pragma once

#include <optional>
#include <string>

#include "libzorvane/lookup_image.h"
#include "libzorvane/place_table.h"
#include "zorvane/database.h"

namespace zorvane {

struct DatabaseInternals {
  // A text judged, before any record is filled: its status, its block (a
  // view of the text, or of *scratch) and its answer (0: none), an id of the
  // place table: a block's place, a landline's area code or a service.
  struct Answer {
    Status status;
    std::string_view block;
    std::uint32_t place;
  };
  static Answer Judge(const Database& db, std::string_view text, const LookupOptions& options,
                      std::string* scratch);
  // A text in the forms the judgement reads.
  struct Text {
    std::string_view utf8;    // what --normalize and the other numbers read
    std::string_view window;  // what goes into the number box
    bool window_gbk = false;  // window is GBK; else UTF-8, converted as JudgeUtf8 does
  };
  // The one order of the judgement, for the library, the batch and the
  // service alike: the common text's fast path (off only in the tests that
  // compare it with the window's way), then with all_numbers a landline or a
  // service number of that database, then the window's way. image is the one
  // of all_numbers, when given.
  static Answer Judge(const LookupImage& image, const Database* all_numbers, const Text& text,
                      bool normalize, bool fast_path, std::string* scratch);
  // A text that the mobile judgement rejects, read as a landline or a
  // service number (all_numbers); nothing when it is neither.
  static std::optional<Answer> JudgeOther(const Database& db, std::string_view utf8, bool normalize,
                                          std::string* scratch);
  // The texts of an answer, each ended by a NUL byte.
  static const PlaceFields& Place(const Database& db, std::uint32_t place);
  // Every answer's texts; ids 0..size()-1.
  static const PlaceTable& Places(const Database& db);
  // The first answer that is a service number (service 1).
  static std::uint32_t FirstService(const Database& db);
  // The service of an answer (Record::service), or 0.
  static std::uint8_t Service(const Database& db, std::uint32_t place);

  static const LookupImage& Image(const Database& db);
  // NUL-terminated, for the C API.
  static const std::string& DataVersion(const Database& db);
};

}  // namespace zorvane
