/*
 * Makes on-disk fixtures for tests: a fresh temporary folder that is removed with everything in it
 * when the object goes, a SQLite file filled from given SQL, and a provider file whose metadata
 * table holds format, iteration count, salt and password verifier before the given SQL runs. Both
 * writers start from Create, which deletes any old file first and turns SQLite's syncing and
 * journal file off. Each SQLite failure is thrown as std::runtime_error with SQLite's own message,
 * and the handle closes through its unique_ptr whether the writer returns or throws.
 */
#include "tests/support/fixture_db.h"
#include "os/os.h"

#include <sqlite3.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zorvane_test {
namespace {

struct DbCloser {
  // Passed to unique_ptr, so a handle is closed on every path out of a writer, a throw included.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// db may be null when opening gave no handle, and then the message says so instead of asking
// SQLite.
[[noreturn]] void Throw(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no handle"));
}

// Empty SQL is skipped; otherwise it is copied into a std::string because sqlite3_exec needs a
// null-terminated text, and it may run several statements separated by semicolons.
void Exec(sqlite3* db, std::string_view sql) {
  if (sql.empty()) return;
  const std::string text(sql);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    Throw(db, "fixture statement failed");
  }
}

Db Create(const std::filesystem::path& file) {
  std::error_code ignored;
  // The error is ignored so a file that does not exist yet is not a failure.
  std::filesystem::remove(file, ignored);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(os::Utf8FromPath(file).c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Wrapped before rc is checked, so the handle of a failed open is still closed after Throw has
  // read its message.
  Db db(raw);
  if (rc != SQLITE_OK) Throw(raw, "cannot create " + os::Utf8FromPath(file));
  // A fixture need not survive a power cut; no journal file is left either.
  Exec(db.get(), "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
  return db;
}

// Bound through a prepared statement so salt and verifier bytes are stored as raw blobs;
// SQLITE_TRANSIENT has SQLite copy them before the call returns.
void PutMeta(sqlite3* db, std::string_view key, const void* blob, std::size_t size) {
  sqlite3_stmt* raw = nullptr;
  const std::string sql = "INSERT INTO " + std::string(file_format::kMetaTable) + " VALUES (?, ?)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) Throw(db, sql);
  // Finalized by its unique_ptr on every path, including the Throw after a failed step.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, sqlite3_finalize);
  sqlite3_bind_text(raw, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(raw, 2, blob, static_cast<int>(size), SQLITE_TRANSIENT);
  if (sqlite3_step(raw) != SQLITE_DONE) Throw(db, sql);
}

}  // namespace

TempDir::TempDir() {
  // create_directory fails on a name that exists, so a folder of another
  // test or run is never taken over.
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Up to 100 random names are tried before giving up with a runtime_error.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("zorvane-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      // Owner-only rights replace whatever the default permissions gave the new folder.
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("no fresh temporary folder under " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored, so the destructor never throws even when the folder is already gone.
  std::filesystem::remove_all(path_, ignored);
}

void WriteSqliteDb(const std::filesystem::path& file, std::string_view sql) {
  Db db = Create(file);
  Exec(db.get(), sql);
}

void WriteProviderDb(const std::filesystem::path& file, std::string_view password,
                     std::string_view sql, int iterations) {
  Db db = Create(file);
  const std::string meta = std::string(file_format::kMetaTable);
  // Format and iteration count go in as SQL text in one statement; salt and verifier follow as
  // blobs through PutMeta, and only then does the caller's SQL run.
  Exec(db.get(), "CREATE TABLE " + meta + "(key TEXT PRIMARY KEY, value) WITHOUT ROWID;" +
                     "INSERT INTO " + meta + " VALUES ('" + std::string(file_format::kFormatKey) +
                     "', '" + std::string(file_format::kFormat) + "'), ('" +
                     std::string(file_format::kIterationsKey) + "', " + std::to_string(iterations) +
                     ");");
  const file_format::PasswordVerifier made = file_format::MakeVerifier(password, iterations);
  PutMeta(db.get(), file_format::kSaltKey, made.salt.data(), made.salt.size());
  PutMeta(db.get(), file_format::kVerifierKey, made.verifier.data(), made.verifier.size());
  Exec(db.get(), sql);
}

}  // namespace zorvane_test
