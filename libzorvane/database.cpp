/*
 * Wraps the engine's LocationData in the public Database class. Open resolves an empty path to
 * DefaultDatabasePath(), builds the LocationData and hands it to the private constructor. The
 * Database then owns it through data_, and every query and accessor forwards to it. The
 * std::string overload of Open delegates to the OpenError one and keeps only the message. Running
 * out of memory while opening becomes kOutOfMemory, so Open throws nothing, while the query
 * methods catch nothing.
 */
#include "zorvane/database.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/location_data.h"
#include "os/os.h"

namespace zorvane {

std::string DefaultDatabasePath() {
  const std::optional<std::string> chosen = os::EnvironmentVariable("ZORVANE_DB");
  // An empty ZORVANE_DB counts as unset and falls through to the built-in path.
  if (chosen && !chosen->empty()) return *chosen;
  // Without an installed path (Windows), the database of the folder that
  // holds the library: Source/ beside it, as beside the program.
  if (std::string_view(ZORVANE_DEFAULT_DATABASE).empty()) {
    return os::Utf8FromPath(os::CodeFolder() / "Source" / "Mobile_DB.dat");
  }
  return ZORVANE_DEFAULT_DATABASE;
}

std::string_view Version() { return ZORVANE_VERSION; }
int VersionNumber() { return ZORVANE_VERSION_NUMBER; }

Database::Database(std::unique_ptr<LocationData> data) : data_(std::move(data)) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(std::string_view path, std::string* error) {
  OpenError why;
  std::unique_ptr<Database> db = Open(path, &why);
  // *error is written only on failure; a successful open leaves it untouched.
  if (!db && error != nullptr) *error = std::move(why.message);
  return db;
}

std::unique_ptr<Database> Database::Open(std::string_view path, OpenError* error) {
  // This starts as kNotADatabase with an empty message, and that is what reaches *error if
  // LocationData::Open fails without filling it.
  OpenError why;
  try {
    std::unique_ptr<LocationData> data =
        LocationData::Open(path.empty() ? DefaultDatabasePath() : std::string(path), &why);
    // The constructor is private, so the object is built with new instead of std::make_unique.
    if (data) return std::unique_ptr<Database>(new Database(std::move(data)));
  } catch (const std::bad_alloc&) {
    // Short enough to need no memory of its own.
    why = {OpenErrorCode::kOutOfMemory, "out of memory"};
  }
  if (error != nullptr) {
    // Moving the message takes no memory, which may have run out.
    error->code = why.code;
    error->message = std::move(why.message);
  }
  return nullptr;
}

Record Database::Lookup(std::string_view text, const LookupOptions& options) const {
  return data_->Lookup(text, options);
}

void Database::LookupMany(std::span<const std::string_view> texts, std::span<Record> records,
                          const LookupOptions& options) const {
  // Only the shorter span is walked: with 3 texts and 2 records, only texts[0] and texts[1] are
  // looked up, and any records beyond n keep their values.
  const std::size_t n = std::min(texts.size(), records.size());
  for (std::size_t i = 0; i < n; ++i) records[i] = Lookup(texts[i], options);
}

const std::string& Database::path() const { return data_->path(); }
std::string_view Database::data_version() const { return data_->data_version(); }
std::size_t Database::row_count() const { return data_->image().row_count(); }
const std::string& Database::notice() const { return data_->notice(); }
const std::string& Database::area_codes_notice() const { return data_->area_codes_notice(); }

// The three city queries all answer from the area-code table that data_ holds.
std::vector<City> Database::CitiesOfAreaCode(std::string_view code) const {
  return data_->area_codes().OfCode(code);
}
std::vector<City> Database::CitiesNamed(std::string_view name) const {
  return data_->area_codes().Named(name);
}
std::vector<City> Database::CitiesOfZip(std::string_view zip) const {
  return data_->area_codes().OfZip(zip);
}

std::vector<CarrierBlocks> Database::BlocksOf(const City& city) const {
  return data_->BlocksOf(city);
}

}  // namespace zorvane
