// The C API over the C++ one: an opaque handle, errors as text allocated
// with malloc, and no exception ever crossing into the caller.
#include "zorvane/zorvane.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "core/location_data.h"
#include "core/names.h"
#include "zorvane/database.h"

// Owns the loaded data; zorvane_close deletes the handle and with it the LocationData. The texts
// that zorvane_data_version, zorvane_path and the notice functions return come from this object.
struct zorvane_db {
  std::unique_ptr<zorvane::LocationData> data;
};

namespace {

// The statuses of both APIs are cast into each other.
using zorvane::OpenErrorCode;
using zorvane::Status;
// Each C status must equal its C++ value, because LookUp and zorvane_open turn one into the other
// with a plain cast. If either enum is renumbered, the build fails here instead of a caller
// getting the wrong code.
static_assert(ZORVANE_OK == static_cast<int>(Status::kOk));
static_assert(ZORVANE_NOT_FOUND == static_cast<int>(Status::kNotFound));
static_assert(ZORVANE_BAD_LENGTH == static_cast<int>(Status::kBadLength));
static_assert(ZORVANE_BAD_PREFIX == static_cast<int>(Status::kBadPrefix));
static_assert(ZORVANE_LANDLINE == static_cast<int>(Status::kLandline));
static_assert(ZORVANE_SERVICE == static_cast<int>(Status::kService));
static_assert(ZORVANE_OUT_OF_MEMORY == static_cast<int>(OpenErrorCode::kOutOfMemory));
static_assert(ZORVANE_NO_SUCH_FILE == static_cast<int>(OpenErrorCode::kNoSuchFile));
static_assert(ZORVANE_CANNOT_READ == static_cast<int>(OpenErrorCode::kCannotRead));
static_assert(ZORVANE_NOT_A_DATABASE == static_cast<int>(OpenErrorCode::kNotADatabase));
static_assert(ZORVANE_WRONG_PASSWORD == static_cast<int>(OpenErrorCode::kWrongPassword));

// Any bit outside these makes zorvane_lookup return ZORVANE_INVALID_ARGUMENT and
// zorvane_lookup_many return -1, so an unsupported flag is refused rather than ignored.
constexpr unsigned kKnownFlags = ZORVANE_NORMALIZE | ZORVANE_ALL_NUMBERS;

// A copy the caller frees with zorvane_free (free); null when there is no
// memory for it.
char* CopyOfText(const std::string& text) {
  // The extra byte holds the NUL that c_str ends with: "no such file" is 12 characters, so 13
  // bytes are allocated and copied.
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A null error pointer means the caller wants no message. If the copy cannot be allocated, *error
// is left null while the status still says what failed.
void Fail(char** error, const std::string& message) {
  if (error != nullptr) *error = CopyOfText(message);
}

// A record that holds no answer, only why.
void Failed(zorvane_status status, zorvane_record* record) {
  // Every pointer is set to an empty literal, so reading a failed record never shows texts left
  // over from an earlier lookup.
  record->status = status;
  record->block[0] = '\0';
  record->service = 0;
  record->carrier = record->area = record->province = record->city = record->zip =
      record->area_code = "";
}

// Judges the text and fills the C record straight from the place table,
// without a C++ Record between.
void LookUp(const zorvane_db* db, std::string_view text, const zorvane::LookupOptions& options,
            zorvane_record* to) {
  std::string scratch;
  // The block text is copied into the record's own array while scratch is still alive. The place
  // fields, by contrast, are pointed to in the place table.
  const zorvane::LocationData::Answer answer = db->data->Judge(text, options, &scratch);
  to->status = static_cast<zorvane_status>(answer.status);
  // The array keeps one byte for the NUL, so a block longer than the array minus one is cut to
  // that length.
  const std::size_t size = std::min(answer.block.size(), sizeof to->block - 1);
  std::memcpy(to->block, answer.block.data(), size);
  to->block[size] = '\0';
  to->service = db->data->ServiceOf(answer.place);
  // Every text of the place table ends in a NUL byte.
  const zorvane::PlaceFields& fields = db->data->places()[answer.place];
  // Field indices 0 to 5 of a place give carrier, area, province, city, zip and area code, in that
  // order.
  to->carrier = fields[0].data();
  to->area = fields[1].data();
  to->province = fields[2].data();
  to->city = fields[3].data();
  to->zip = fields[4].data();
  to->area_code = fields[5].data();
}

zorvane::LookupOptions OptionsOf(unsigned flags) {
  zorvane::LookupOptions options;
  // Each known flag bit sets one option; the rest of LookupOptions keeps its defaults.
  options.normalize = (flags & ZORVANE_NORMALIZE) != 0;
  options.all_numbers = (flags & ZORVANE_ALL_NUMBERS) != 0;
  return options;
}

// Hands out the cities a reverse lookup found; their texts end in NUL bytes.
size_t PutCities(const std::vector<zorvane::City>& found, zorvane_city* cities, size_t capacity) {
  // A null array lets a caller ask for the count first. The return is always the number found, not
  // the number written: with 5 found and a capacity of 3, three entries are filled and 5 is
  // returned, so the caller can see the result was cut short.
  if (cities != nullptr) {
    for (size_t i = 0; i < std::min(capacity, found.size()); ++i) {
      cities[i] = {found[i].area_code.data(), found[i].province.data(), found[i].city.data(),
                   found[i].zip.data()};
    }
  }
  return found.size();
}

template <typename Find>
size_t FindCities(const zorvane_db* db, const char* text, zorvane_city* cities, size_t capacity,
                  Find find) {
  // Null arguments and running out of memory both give the ZORVANE_CITIES_FAILED sentinel, so no
  // exception reaches C.
  if (db == nullptr || text == nullptr) return ZORVANE_CITIES_FAILED;
  try {
    return PutCities(find(db->data->area_codes(), std::string_view(text)), cities, capacity);
  } catch (const std::bad_alloc&) {
    return ZORVANE_CITIES_FAILED;
  }
}

}  // namespace

extern "C" {

zorvane_status zorvane_open(const char* path, zorvane_db** db, char** error) {
  // *error is cleared first, so after any return the caller can pass it to zorvane_free, which is
  // free and accepts null.
  if (error != nullptr) *error = nullptr;
  if (db == nullptr) {
    Fail(error, "zorvane_open: db is NULL");
    return ZORVANE_INVALID_ARGUMENT;
  }
  *db = nullptr;
  zorvane::OpenError why;
  try {
    std::unique_ptr<zorvane::LocationData> data = zorvane::LocationData::Open(
        path != nullptr && path[0] != '\0' ? path : zorvane::DefaultDatabasePath(), &why);
    if (data) {
      *db = new zorvane_db{std::move(data)};
      return ZORVANE_OK;
    }
  } catch (const std::bad_alloc&) {
    why = {OpenErrorCode::kOutOfMemory, "out of memory"};
  }
  // Reached when Open returns no data, with why filled by it, or after the bad_alloc above. *db
  // stays null in both cases.
  Fail(error, why.message);
  return static_cast<zorvane_status>(why.code);
}

zorvane_status zorvane_lookup(const zorvane_db* db, const char* text, size_t length, unsigned flags,
                              zorvane_record* record) {
  if (record == nullptr) return ZORVANE_INVALID_ARGUMENT;
  // A null text is allowed only with length 0, and the next step turns it into "" so no
  // string_view is built from a null pointer with a length.
  if (db == nullptr || (text == nullptr && length != 0) || (flags & ~kKnownFlags) != 0) {
    Failed(ZORVANE_INVALID_ARGUMENT, record);
    return ZORVANE_INVALID_ARGUMENT;
  }
  try {
    LookUp(db, {text != nullptr ? text : "", length}, OptionsOf(flags), record);
  } catch (const std::bad_alloc&) {
    // Only memory can run out on the way (a long text that is not plain
    // digits).
    Failed(ZORVANE_OUT_OF_MEMORY, record);
  }
  // The return value is read back from the record, so it always agrees with the status stored
  // there.
  return record->status;
}

int zorvane_lookup_many(const zorvane_db* db, const char* const* texts, const size_t* lengths,
                        size_t count, unsigned flags, zorvane_record* records) {
  // An empty batch succeeds before any pointer is checked.
  if (count == 0) return 0;
  if (db == nullptr || texts == nullptr || records == nullptr || (flags & ~kKnownFlags) != 0) {
    return -1;
  }
  for (size_t i = 0; i < count; ++i) {
    // Every text is checked before any record is written, so a bad batch leaves all records
    // untouched and returns -1.
    if (texts[i] == nullptr) return -1;
  }
  const zorvane::LookupOptions options = OptionsOf(flags);
  int failed = 0;
  for (size_t i = 0; i < count; ++i) {
    // With no lengths array, each text is read up to its NUL.
    const std::string_view text(texts[i], lengths != nullptr ? lengths[i] : std::strlen(texts[i]));
    try {
      LookUp(db, text, options, &records[i]);
    } catch (const std::bad_alloc&) {
      Failed(ZORVANE_OUT_OF_MEMORY, &records[i]);
      // The count stays an int; past INT_MAX failures it says only "many".
      if (failed < INT_MAX) ++failed;
    }
  }
  // Counts only the records that ran out of memory; the other outcomes are in each record's
  // status.
  return failed;
}

const char* zorvane_data_version(const zorvane_db* db) {
  // A null handle gives "" rather than null, so callers can print the result without a check.
  return db != nullptr ? db->data->data_version().c_str() : "";
}

size_t zorvane_row_count(const zorvane_db* db) {
  return db != nullptr ? db->data->image().row_count() : 0;
}

const char* zorvane_path(const zorvane_db* db) {
  return db != nullptr ? db->data->path().c_str() : "";
}

const char* zorvane_notice(const zorvane_db* db) {
  return db != nullptr ? db->data->notice().c_str() : "";
}

const char* zorvane_area_codes_notice(const zorvane_db* db) {
  return db != nullptr ? db->data->area_codes_notice().c_str() : "";
}

size_t zorvane_blocks_of(const zorvane_db* db, const zorvane_city* city,
                         zorvane_carrier_blocks* blocks, size_t capacity) {
  if (db == nullptr || city == nullptr || city->area_code == nullptr || city->province == nullptr ||
      city->city == nullptr) {
    return ZORVANE_CITIES_FAILED;
  }
  try {
    // The zip does not take part in which places are the city's.
    const std::vector<zorvane::CarrierBlocks> found = db->data->BlocksOf(
        {city->area_code, city->province, city->city, city->zip != nullptr ? city->zip : ""});
    if (blocks != nullptr) {
      for (size_t i = 0; i < std::min(capacity, found.size()); ++i) {
        // Carriers are texts of the place table, each ended by a NUL byte.
        blocks[i] = {found[i].carrier.data(), found[i].blocks};
      }
    }
    return found.size();
  } catch (const std::bad_alloc&) {
    return ZORVANE_CITIES_FAILED;
  }
}

const char* zorvane_service_class(const zorvane_record* record) {
  // The service class is given only for records whose status is ZORVANE_SERVICE; any other record
  // gives "".
  if (record == nullptr || record->status != ZORVANE_SERVICE) return "";
  return zorvane::ServiceClassOf(record->service).data();
}

const char* zorvane_service_name(const zorvane_record* record) {
  if (record == nullptr || record->status != ZORVANE_SERVICE) return "";
  return zorvane::ServiceNameOf(record->service).data();
}

size_t zorvane_cities_of_area_code(const zorvane_db* db, const char* code, zorvane_city* cities,
                                   size_t capacity) {
  // Each reverse lookup differs only in the index query passed in; FindCities handles nulls,
  // memory failure and copying the results out.
  return FindCities(
      db, code, cities, capacity,
      [](const zorvane::AreaCodeIndex& d, std::string_view t) { return d.OfCode(t); });
}

size_t zorvane_cities_named(const zorvane_db* db, const char* name, zorvane_city* cities,
                            size_t capacity) {
  return FindCities(db, name, cities, capacity,
                    [](const zorvane::AreaCodeIndex& d, std::string_view t) { return d.Named(t); });
}

size_t zorvane_cities_of_zip(const zorvane_db* db, const char* zip, zorvane_city* cities,
                             size_t capacity) {
  return FindCities(db, zip, cities, capacity,
                    [](const zorvane::AreaCodeIndex& d, std::string_view t) { return d.OfZip(t); });
}

const char* zorvane_status_name(zorvane_status status) {
  // The names are literals, so their views end in a NUL byte.
  if (status >= ZORVANE_OK && status <= ZORVANE_SERVICE) {
    return zorvane::StatusName(static_cast<Status>(status)).data();
  }
  if (status == ZORVANE_INVALID_ARGUMENT) return "invalid_argument";
  if (status >= ZORVANE_WRONG_PASSWORD && status <= ZORVANE_OUT_OF_MEMORY) {
    return zorvane::OpenErrorName(static_cast<OpenErrorCode>(status)).data();
  }
  // Any value outside both ranges and not ZORVANE_INVALID_ARGUMENT gets the shared unknown name.
  return zorvane::kUnknownName.data();
}

const char* zorvane_version(void) { return zorvane::Version().data(); }

int zorvane_version_number(void) { return zorvane::VersionNumber(); }

// Deleting a null handle does nothing.
void zorvane_close(zorvane_db* db) { delete db; }

// Frees the messages that CopyOfText allocated with malloc.
void zorvane_free(void* p) { std::free(p); }

}  // extern "C"
