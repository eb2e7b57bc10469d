// libzorvane: which carrier issued an eleven-digit Chinese mobile number,
// and where the number belongs, from Zorvane's location database. It is the
// lookup of Zorvane's window as a library: every text is judged exactly as
// the window judges the same text pasted into its number box.
//
//   zorvane::OpenError error;
//   std::unique_ptr<zorvane::Database> db = zorvane::Database::Open("", &error);
//   if (!db) { /* error.code says why, error.message too, in one line */ }
//   zorvane::Record r = db->Lookup("13800138000");
//   // r.status == zorvane::Status::kOk, r.carrier == "中国移动", r.area == "北京",
//   // r.block() == "1380013"
//
// An open Database never changes: any number of threads may look up in one
// at the same time, without locks. A lookup never touches the file or
// SQLite; it answers from memory.
//
// With LookupOptions::all_numbers, a text that is not a mobile number is also
// read as a landline (by its area code) or a service number; and the
// area-code table answers the other way round: the cities of an area code, a
// name or a postal code (CitiesOfAreaCode, CitiesNamed, CitiesOfZip).
//
// Texts are UTF-8. The carrier is the block's original one: since 2019 a
// number may have moved to another carrier. As the standard library's, the
// calls but Open throw std::bad_alloc when memory runs out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/export.h"
#include "zorvane/version.h"

namespace zorvane {

// How a text is judged:
//   kOk         an eleven-digit number beginning with 1, and its block is in
//               the database
//   kNotFound   such a number, but its block is not in the database
//   kBadLength  rejected as the window rejects it with its digit-count message
//   kBadPrefix  rejected with the window's first-digit message
// and, only with LookupOptions::all_numbers, for a text the mobile judgement
// rejects:
//   kLandline   a landline of a known area code: 0, the code and a
//               subscriber number, or +86/0086/86 and the code without its 0
//   kService    a service number: emergency, public, carrier, national
//               service or toll-free (Record::service_class says which)
enum class Status : std::uint8_t {
  kOk = 0,
  kNotFound = 1,
  kBadLength = 2,
  kBadPrefix = 3,
  kLandline = 4,
  kService = 5
};

// "ok", "not_found", "bad_length", "bad_prefix", "landline", "service";
// "unknown" for any other value.
ZORVANE_EXPORT std::string_view StatusName(Status status);

// Why a database could not be opened; the values are the C API's statuses
// of the same names (ZORVANE_NO_SUCH_FILE ...).
enum class OpenErrorCode : std::int8_t {
  kOutOfMemory = -2,
  kNoSuchFile = -3,    // no file at the path
  kCannotRead = -4,    // a file, but it cannot be read: no permission, a read error;
                       // or a system that cannot convert GBK
  kNotADatabase = -5,  // not a Zorvane database, or a damaged one
  kWrongPassword = -6  // a Zorvane database with another password
};

// "out_of_memory", "no_such_file", "cannot_read", "not_a_database",
// "wrong_password"; "unknown" for any other value.
ZORVANE_EXPORT std::string_view OpenErrorName(OpenErrorCode code);

struct OpenError {
  OpenErrorCode code = OpenErrorCode::kNotADatabase;
  // One line in English naming the file and the cause.
  std::string message;
};

// Bit-fields, so that the options stay one byte, as callers built against an
// earlier version pass them.
struct LookupOptions {
  // First accept the pasted forms of a number: blanks, dashes and dots
  // between digits, full-width digits, and +86, 0086 or 86 before eleven
  // digits. A text that does not become exactly eleven digits so is judged
  // as it stands. With all_numbers, also the pasted forms of landlines (the
  // area code in parentheses too) and of service numbers.
  bool normalize : 1 = false;
  // Read a text that the mobile judgement rejects (kBadLength, kBadPrefix)
  // as a landline or a service number too; what is neither keeps the
  // rejection. Mobile answers never change.
  bool all_numbers : 1 = false;
};

// The class of a Record's service: "emergency", "public_service",
// "carrier_service", "national_service", "toll_free"; "" for 0 (none).
ZORVANE_EXPORT std::string_view ServiceClassOf(std::uint8_t service);
// The well-known fixed name of a Record's service (110: 报警), or "".
ZORVANE_EXPORT std::string_view ServiceNameOf(std::uint8_t service);

struct Record {
  Status status = Status::kBadLength;
  // Which service number, for kService; 0 otherwise. Read it through
  // service_class() and service_name().
  std::uint8_t service = 0;
  // The block's data; all empty unless status is kOk or kLandline. For
  // kLandline: an empty carrier, the area code with its 0 ("0755"), and the
  // code's provinces, cities and postal codes, each once, joined by "/" when
  // the code is shared (in the order of their postal codes); area is the
  // province and the city as for a mobile number. Each view stays valid,
  // and ends in a NUL byte, while the Database lives.
  std::string_view carrier, area, province, city, zip, area_code;
  // The block the window asks the database for: seven digits for an
  // eleven-digit number, up to 28 characters for other input (abc gives
  // 0000000, -1380013800 gives -1-2-4-9-1-1-2). For kLandline the national
  // number's digits (075523456789), for kService the number's. NUL-terminated.
  std::array<char, 32> block_text{};
  std::uint8_t block_size = 0;

  std::string_view block() const { return {block_text.data(), block_size}; }
  std::string_view service_class() const { return ServiceClassOf(service); }
  std::string_view service_name() const { return ServiceNameOf(service); }
};

// A city of the area-code table: its long-distance area code (0755), its
// province and its postal code, as the block table names them. Views valid,
// and NUL-terminated, while the Database lives.
struct City {
  std::string_view area_code, province, city, zip;
};

// How many blocks of a city each carrier has.
struct CarrierBlocks {
  std::string_view carrier;
  std::size_t blocks = 0;
};

class LocationData;  // what an open Database answers from (the engine's)

class ZORVANE_EXPORT Database {
 public:
  // Opens a location database, checking its password exactly as the
  // program does; an empty path opens DefaultDatabasePath(). The file is
  // read once and never changed. On failure (out of memory too) returns
  // null and sets *error, when given, to why; it throws nothing.
  static std::unique_ptr<Database> Open(std::string_view path, OpenError* error = nullptr);
  // The same, with the message alone.
  static std::unique_ptr<Database> Open(std::string_view path, std::string* error);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Record Lookup(std::string_view text, const LookupOptions& options = {}) const;
  // Looks up texts[i] into records[i]; records holds at least texts.size().
  void LookupMany(std::span<const std::string_view> texts, std::span<Record> records,
                  const LookupOptions& options = {}) const;

  // The cities of an area code, with or without its 0 ("0755", "755"), in
  // the order of their postal codes; empty for a code the table lacks.
  std::vector<City> CitiesOfAreaCode(std::string_view code) const;
  // Every city whose name, or whose province's name, is `name`, with or
  // without a suffix such as 市, 省, 地区, 盟 or 自治州 (深圳 and 深圳市
  // alike); by area code, then postal code. An ambiguous name (吉林, the
  // province and the city) gives every match.
  std::vector<City> CitiesNamed(std::string_view name) const;
  // The cities of a postal code (a leading zero may be left out).
  std::vector<City> CitiesOfZip(std::string_view zip) const;
  // The blocks of a city by carrier, most first.
  std::vector<CarrierBlocks> BlocksOf(const City& city) const;

  // The file that was opened, as given (or the default path).
  const std::string& path() const;
  std::string_view data_version() const;
  std::size_t row_count() const;
  // Empty when the answers come from the file's lookup image; otherwise the
  // reason the table was read instead (a file without an image, or one that
  // a client edited since).
  const std::string& notice() const;
  // Empty when the area codes come from the file's own table; otherwise why
  // they were derived from the blocks instead.
  const std::string& area_codes_notice() const;

 private:
  explicit Database(std::unique_ptr<LocationData> data);
  std::unique_ptr<LocationData> data_;
};

// The database the program installs: $ZORVANE_DB when set and not empty,
// else the path fixed when the library was built.
ZORVANE_EXPORT std::string DefaultDatabasePath();

// The library's own version, "MAJOR.MINOR.PATCH", and as a number,
// MAJOR * 1000000 + MINOR * 1000 + PATCH; the version compiled against is
// ZORVANE_VERSION and ZORVANE_VERSION_NUMBER.
ZORVANE_EXPORT std::string_view Version();
ZORVANE_EXPORT int VersionNumber();

}  // namespace zorvane
