// Writing a location database: the schema, the rows, the lookup image and
// the triggers that keep the two in step, into a file that replaces the
// target only once it has been verified.
#include <exception>
#include <span>
#include <variant>

#include "base/utf.h"
#include "core/area_codes.h"
#include "core/file_format.h"
#include "core/lookup_image.h"
#include "dbfile/atomic_file.h"
#include "dbfile/location_db.h"
#include "dbfile/verify_location_db.h"
#include "os/os.h"

namespace dbfile {
namespace {

// One metadata row; the value is a text, an integer or a blob, and keeps that
// type in the file (the provider reads the verifier only as a blob).
using MetaValue = std::variant<std::string_view, std::int64_t, std::span<const std::uint8_t>>;

// Binds the key and value with SQLITE_STATIC, so their bytes must stay alive until the step below.
// Every caller passes views of data that it holds for the whole call. The variant's alternative
// chooses the bind call, so an integer is stored as INTEGER and a span as BLOB.
bool InsertMeta(sqlite3* db, std::string_view key, MetaValue value, std::string* error) {
  Stmt s = Prepare(db, file_format::MetaInsertStatement(), error);
  if (!s) return false;
  sqlite3_bind_text(s.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    sqlite3_bind_text(s.get(), 2, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
  } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    sqlite3_bind_int64(s.get(), 2, *integer);
  } else {
    const auto& blob = std::get<std::span<const std::uint8_t>>(value);
    sqlite3_bind_blob(s.get(), 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
  }
  // Any result other than SQLITE_DONE counts as failure, SQLITE_ROW included. The comma expression
  // takes the connection's message and returns false.
  if (sqlite3_step(s.get()) != SQLITE_DONE) return *error = Message(db), false;
  return true;
}

// Turns the table into the image builder's input, keeping the places' order and each block's num
// and place.
bool BuildImage(const BlockTable& table, std::string_view data_version,
                std::vector<std::uint8_t>* image, std::string* error) {
  std::vector<std::string> areas;
  // Reserving the full size means push_back never reallocates, so the strings already in areas do
  // not move while places is filled from areas.back().
  areas.reserve(table.places.size());
  std::vector<zorvane::PlaceTexts> places;
  places.reserve(table.places.size());
  for (const Place& p : table.places) {
    areas.push_back(p.Area());
    places.push_back({areas.back(), p.T(), p.province, p.city, p.zip, p.code});
  }
  std::vector<zorvane::BlockPlace> blocks;
  blocks.reserve(table.blocks.size());
  for (const Block& b : table.blocks) blocks.push_back({b.num, b.place});
  return zorvane::BuildImage(places, blocks, data_version, image, error);
}

bool WriteTables(sqlite3* db, const BlockTable& table, const WriteOptions& options,
                 std::string* error) {
  using namespace file_format;
  PasswordVerifier verifier;
  try {
    // MakeVerifier may throw. The exception becomes an error return before any SQL runs, and so
    // does a failed image build.
    verifier = MakeVerifier(options.password);
  } catch (const std::exception& e) {
    *error = std::string("cannot make the password verifier: ") + e.what();
    return false;
  }
  std::vector<std::uint8_t> image;
  if (!BuildImage(table, options.data_version, &image, error)) return false;
  const std::string area_codes = AreaCodeTable(table);

  // The file is a temporary one until it has been verified and renamed, so
  // it needs no journal and no syncs of its own.
  const std::string pragmas = "PRAGMA page_size=" + std::to_string(kPageSize) +
                              "; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;";
  if (!Exec(db, pragmas, error) || !Exec(db, "BEGIN", error) || !Exec(db, SchemaSql(), error)) {
    return false;
  }

  // A place's id, then its texts in Field order, the columns' order.
  Stmt place = Prepare(
      db, "INSERT INTO " + std::string(kPlacesTable) + " VALUES (?, ?, ?, ?, ?, ?, ?)", error);
  if (!place) return false;
  for (std::size_t i = 0; i < table.places.size(); ++i) {
    const Place& p = table.places[i];
    const std::string area = p.Area();
    const std::string_view texts[] = {area, p.T(), p.province, p.city, p.zip, p.code};
    // Place ids are 1-based: the place at index i gets id i + 1, so the first place is 1.
    sqlite3_bind_int64(place.get(), 1, static_cast<sqlite3_int64>(i) + 1);
    for (int k = 0; k < static_cast<int>(kFieldCount); ++k) {
      // Column 1 holds the id, so text k goes to parameter k + 2. SQLITE_TRANSIENT is needed
      // because area is a local string that is destroyed at the end of each iteration.
      sqlite3_bind_text(place.get(), k + 2, texts[k].data(), static_cast<int>(texts[k].size()),
                        SQLITE_TRANSIENT);
    }
    if (sqlite3_step(place.get()) != SQLITE_DONE) return *error = Message(db), false;
    // Resetting lets the same statement be stepped for the next row; the next round's binds
    // overwrite every parameter.
    sqlite3_reset(place.get());
  }

  // In num order, so that the table's pages fill completely.
  Stmt block = Prepare(db, "INSERT INTO " + std::string(kBlocksTable) + " VALUES (?, ?)", error);
  if (!block) return false;
  for (const Block& b : table.blocks) {
    sqlite3_bind_int64(block.get(), 1, b.num);
    sqlite3_bind_int64(block.get(), 2, b.place);
    if (sqlite3_step(block.get()) != SQLITE_DONE) return *error = Message(db), false;
    sqlite3_reset(block.get());
  }

  using Blob = std::span<const std::uint8_t>;
  // The triggers last, so that the rows just written fire none.
  return InsertMeta(db, kFormatKey, kFormat, error) &&
         InsertMeta(db, kDataVersionKey, std::string_view(options.data_version), error) &&
         InsertMeta(db, kRowCountKey, static_cast<std::int64_t>(table.blocks.size()), error) &&
         InsertMeta(db, kSaltKey, Blob(verifier.salt), error) &&
         InsertMeta(db, kIterationsKey, std::int64_t{verifier.iterations}, error) &&
         InsertMeta(db, kVerifierKey, Blob(verifier.verifier), error) &&
         InsertMeta(db, kImageKey, Blob(image), error) &&
         InsertMeta(db, kAreaCodesKey, std::string_view(area_codes), error) &&
         Exec(db, ImageGuardsSql(), error) && Exec(db, "COMMIT", error);
}

}  // namespace

// Returns an empty string when the password is acceptable, otherwise the reason. Bytes of 0x80 and
// above pass the loop, since they can only be parts of the UTF-8 sequences already checked; "a\tb"
// is refused for its tab.
std::string CheckDatabasePassword(std::string_view password) {
  if (password.empty()) return "the password is empty";
  if (!base::IsValidUtf8(password)) return "the password is not valid UTF-8";
  for (char c : password) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return "the password contains a control character";
    }
  }
  return {};
}

// The steps are: check the inputs, write through SQLite into the pending file, close it, reopen it
// for verification, then commit. Every failure returns before Commit.
bool WriteLocationDb(const BlockTable& table, const WriteOptions& options,
                     const std::filesystem::path& out, std::string* error, std::string* warning) {
  if (std::string reason = CheckDatabasePassword(options.password); !reason.empty()) {
    *error = reason;
    return false;
  }
  if (!zorvane::IsValidDataVersion(options.data_version)) {
    *error = "the data version must be 1 to 16 printable ASCII characters without blanks";
    return false;
  }
  std::unique_ptr<PendingFile> pending = PendingFile::Create(out, error);
  if (!pending) return false;
  // SQLite then opens the path itself. The flags leave out SQLITE_OPEN_CREATE, so that path must
  // already exist.
  pending->CloseDescriptor();
  {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(os::Utf8FromPath(pending->path()).c_str(), &raw,
                                   SQLITE_OPEN_READWRITE, nullptr);
    // The handle is wrapped even when the open failed, because SQLite can return a handle along
    // with an error. raw stays null only when memory ran out.
    Db db(raw);
    if (rc != SQLITE_OK) {
      *error = "cannot open " + os::Utf8FromPath(pending->path()) + ": " +
               (raw ? Message(raw) : "out of memory");
      return false;
    }
    std::string reason;
    if (!WriteTables(db.get(), table, options, &reason)) {
      *error = "cannot write " + os::Utf8FromPath(pending->path()) + ": " + reason;
      return false;
    }
    // release takes the handle out of Db so that the result of sqlite3_close can be checked. The
    // file must be fully closed before VerifyLocationDb reads it.
    if (sqlite3_close(db.release()) != SQLITE_OK) {
      *error = "cannot close " + os::Utf8FromPath(pending->path());
      return false;
    }
  }
  Verified verified;
  std::string reason;
  if (!VerifyLocationDb(pending->path(), options.password, &verified, &reason)) {
    *error = "the written file failed its check: " + reason;
    return false;
  }
  // Verification does not know what was meant to be written, so the count and version are compared
  // here. With 4 blocks expected and 3 rows found, the message reads "holds 3 rows … instead of 4
  // of …".
  if (verified.rows != static_cast<std::int64_t>(table.blocks.size()) ||
      verified.data_version != options.data_version) {
    *error = "the written file failed its check: it holds " + std::to_string(verified.rows) +
             " rows of data version " + verified.data_version + " instead of " +
             std::to_string(table.blocks.size()) + " of " + options.data_version;
    return false;
  }
  if (!pending->Commit(error)) return false;
  // warning may be null; it is filled only after a successful commit.
  if (warning != nullptr) *warning = pending->warning();
  return true;
}

}  // namespace dbfile
