// libzorvane: which carrier issued an eleven-digit Chinese mobile number,
// and where the number belongs, from Zorvane's location database. It is the
// lookup of Zorvane's window as a library: every text is judged exactly as
// the window judges the same text pasted into its number box.
//
//   std::string error;
//   std::unique_ptr<zorvane::Database> db = zorvane::Database::Open("", &error);
//   if (!db) { /* error says why, in one line */ }
//   zorvane::Record r = db->Lookup("13800138000");
//   // r.status == zorvane::Status::kOk, r.carrier == "中国移动", r.area == "北京",
//   // r.block() == "1380013"
//
// An open Database never changes: any number of threads may look up in one
// at the same time, without locks. A lookup never touches the file or
// SQLite; it answers from memory.
//
// Texts are UTF-8. The carrier is the block's original one: since 2019 a
// number may have moved to another carrier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#define ZORVANE_API __attribute__((visibility("default")))

namespace zorvane {

// How a text is judged:
//   kOk         an eleven-digit number beginning with 1, and its block is in
//               the database
//   kNotFound   such a number, but its block is not in the database
//   kBadLength  rejected as the window rejects it with its digit-count message
//   kBadPrefix  rejected with the window's first-digit message
enum class Status : std::uint8_t { kOk = 0, kNotFound = 1, kBadLength = 2, kBadPrefix = 3 };

// "ok", "not_found", "bad_length", "bad_prefix".
ZORVANE_API std::string_view StatusName(Status status);

struct LookupOptions {
  // First accept the pasted forms of a number: blanks, dashes and dots
  // between digits, full-width digits, and +86, 0086 or 86 before eleven
  // digits. A text that does not become exactly eleven digits so is judged
  // as it stands.
  bool normalize = false;
};

struct Record {
  Status status = Status::kBadLength;
  // The block's data; empty unless status is kOk. Each view stays valid,
  // and ends in a NUL byte, while the Database lives.
  std::string_view carrier, area, province, city, zip, area_code;
  // The block the window asks the database for: seven digits for an
  // eleven-digit number, up to 28 characters for other input (abc gives
  // 0000000, -1380013800 gives -1-2-4-9-1-1-2). NUL-terminated.
  std::array<char, 32> block_text{};
  std::uint8_t block_size = 0;

  std::string_view block() const { return {block_text.data(), block_size}; }
};

class ZORVANE_API Database {
 public:
  // Opens a location database, checking its password exactly as the
  // program does; an empty path opens DefaultDatabasePath(). The file is
  // read once and never changed. On failure returns null and sets *error
  // (when given) to one line naming the file and the cause.
  static std::unique_ptr<Database> Open(std::string_view path, std::string* error);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Record Lookup(std::string_view text, const LookupOptions& options = {}) const;
  // Looks up texts[i] into records[i]; records holds at least texts.size().
  void LookupMany(std::span<const std::string_view> texts, std::span<Record> records,
                  const LookupOptions& options = {}) const;

  // The file that was opened, as given (or the default path).
  const std::string& path() const;
  std::string_view data_version() const;
  std::size_t row_count() const;
  // Empty when the answers come from the file's lookup image; otherwise the
  // reason the table was read instead (a file without an image, or one that
  // a client edited since).
  const std::string& notice() const;

 private:
  friend struct DatabaseInternals;
  struct Data;
  explicit Database(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

// The database the program installs: $ZORVANE_DB when set and not empty,
// else the path fixed when the library was built.
ZORVANE_API std::string DefaultDatabasePath();

// The library's version, "MAJOR.MINOR.PATCH".
ZORVANE_API std::string_view Version();

}  // namespace zorvane
