/*
 * Builds the SQL text of the file format from its table, column and key names, and makes and
 * checks PBKDF2-HMAC-SHA256 password verifiers. Fixed statements are built on first use and kept
 * in function-local statics, so every caller gets the same string. Statements that depend on an
 * argument are built anew on each call. The schema, the scan queries and the image guards all draw
 * on the same names, so the view, the queries and the triggers agree on one set of columns.
 * MakeVerifier and CheckPassword share Derive, so a check recomputes exactly what was stored.
 */
#include "core/file_format.h"

#include <stdexcept>

#include "os/crypto.h"

namespace file_format {
namespace {

// The columns of Mobile after num, in the order the window's `select *`
// sees them.
constexpr std::array<Field, kFieldCount> kMobileFields = {
    Field::kArea, Field::kT, Field::kZip, Field::kCode, Field::kProvince, Field::kCity};

// Indexes kFieldColumns by the enum's numeric value, so the order of Field must match the order of
// kFieldColumns.
std::string_view Column(Field field) { return kFieldColumns[static_cast<std::size_t>(field)]; }

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

// Uppercases ASCII letters only and uses no locale; for example, "insert" becomes "INSERT" for the
// trigger's AFTER clause.
std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The join that gives each block its place: "FROM blocks b JOIN places p ON
// p.id = b.place".
std::string BlocksJoinPlaces() {
  return "FROM " + std::string(kBlocksTable) + " b JOIN " + std::string(kPlacesTable) +
         " p ON p.id = b.place";
}

// Builds the meta table (a key/value store WITHOUT ROWID), the places table (an id plus one TEXT
// NOT NULL column per field), the blocks table keyed by num, and the Mobile view that joins blocks
// to places.
std::string BuildSchema() {
  const std::string meta(kMetaTable), num(kNumColumn), value(kMetaValueColumn);
  std::string sql =
      "\nCREATE TABLE " + meta + "(key TEXT PRIMARY KEY, " + value + ") WITHOUT ROWID;\n";
  sql += "CREATE TABLE " + std::string(kPlacesTable) + "(\n  id INTEGER PRIMARY KEY";
  for (std::string_view column : kFieldColumns)
    sql += ",\n  " + std::string(column) + " TEXT NOT NULL";
  sql += ");\n";
  sql += "CREATE TABLE " + std::string(kBlocksTable) + "(" + num +
         " INTEGER PRIMARY KEY, place INTEGER NOT NULL);\n";
  sql += "CREATE VIEW " + std::string(kMobileView) + " AS\n  SELECT b." + num + " AS " + num;
  // The columns are written in kMobileFields order, not kFieldColumns order. A newline and indent
  // go before the fifth column (i == 4); every other column follows ", ".
  for (std::size_t i = 0; i < kMobileFields.size(); ++i) {
    const std::string_view column = Column(kMobileFields[i]);
    // Two lines, as the view has always been written: SQLite keeps the text.
    sql += i == 4 ? ",\n         " : ", ";
    sql.append("p.").append(column).append(" AS ").append(column);
  }
  sql += "\n  " + BlocksJoinPlaces() + ";\n";
  return sql;
}

// Makes one trigger for each pair of guarded table and change. For example, ImageGuardName("T",
// "insert") names the trigger T_insert_drops_image, which runs AFTER INSERT ON T.
std::string BuildImageGuards() {
  std::string sql;
  for (std::string_view table : kGuardedTables) {
    for (std::string_view change : kGuardedChanges) {
      // The area codes are derived from the same places as the image, so
      // they go too.
      sql += "CREATE TRIGGER " + ImageGuardName(table, change) + " AFTER " + Upper(change) +
             " ON " + std::string(table) + " BEGIN DELETE FROM " + std::string(kMetaTable) +
             " WHERE key IN (" + Quoted(kImageKey) + ", " + Quoted(kAreaCodesKey) + "); END;\n";
    }
  }
  return sql;
}

// PBKDF2-HMAC-SHA256 of the password; an empty result when the system's
// cryptography refuses.
std::vector<std::uint8_t> Derive(std::string_view password, const std::vector<std::uint8_t>& salt,
                                 int iterations) {
  std::vector<std::uint8_t> key(kVerifierBytes);
  // An empty key is the failure signal; both callers check for it.
  if (!os::Pbkdf2HmacSha256(password, salt, iterations, key)) key.clear();
  return key;
}

}  // namespace

const std::string& SchemaSql() {
  // Built once, on the first call; C++ makes the initialization of the static run only once, even
  // when threads race to it.
  static const std::string sql = BuildSchema();
  return sql;
}

const std::string& MobileQueryHead() {
  static const std::string head =
      "select * from " + std::string(kMobileView) + " where " + std::string(kNumColumn) + "=";
  return head;
}

// For example, MobileQuery("1380013") gives the head followed by '1380013', the literal the
// window's statement compares num with.
std::string MobileQuery(std::string_view block) { return MobileQueryHead() + Quoted(block); }

const std::string& MobileScanQuery() {
  static const std::string query = "select * from " + std::string(kMobileView);
  return query;
}

const std::string& BlocksWithPlacesQuery() {
  static const std::string query = [] {
    std::string sql = "SELECT b." + std::string(kNumColumn);
    for (std::string_view column : kFieldColumns) sql += ", p." + std::string(column);
    return sql + " " + BlocksJoinPlaces() + " ORDER BY b." + std::string(kNumColumn);
  }();
  return query;
}

std::string MetaValueQuery(std::string_view key) {
  return "select " + std::string(kMetaValueColumn) + " from " + std::string(kMetaTable) +
         " where key=" + Quoted(key);
}

const std::string& MetaScanQuery() {
  static const std::string query =
      "SELECT key, " + std::string(kMetaValueColumn) + " FROM " + std::string(kMetaTable);
  return query;
}

// Returns every meta row's key, but a value only for the listed keys; the CASE yields NULL for all
// others. The table name is double-quoted here.
std::string MetaScanQuery(std::initializer_list<std::string_view> keys) {
  std::string wanted;
  for (std::string_view key : keys) wanted += (wanted.empty() ? "" : ", ") + Quoted(key);
  return "SELECT key, CASE WHEN key IN (" + wanted + ") THEN " + std::string(kMetaValueColumn) +
         " END FROM \"" + std::string(kMetaTable) + "\"";
}

const std::string& MetaInsertStatement() {
  static const std::string statement = "INSERT INTO " + std::string(kMetaTable) + "(key, " +
                                       std::string(kMetaValueColumn) + ") VALUES (?, ?)";
  return statement;
}

std::string ImageGuardName(std::string_view table, std::string_view change) {
  std::string name(table);
  name += '_';
  name += change;
  name += "_drops_image";
  return name;
}

const std::string& ImageGuardsSql() {
  static const std::string sql = BuildImageGuards();
  return sql;
}

PasswordVerifier MakeVerifier(std::string_view password, int iterations) {
  // The count is checked before any salt is drawn or any key is derived.
  if (iterations < 1 || iterations > kMaxIterations) {
    throw std::invalid_argument("PBKDF2 iterations must be 1 to kMaxIterations");
  }
  PasswordVerifier made;
  made.salt.resize(kSaltBytes);
  // A verifier without a random salt would be the same in every file.
  if (!os::RandomBytes(made.salt)) {
    throw std::runtime_error("no random bytes for the password salt");
  }
  made.iterations = iterations;
  made.verifier = Derive(password, made.salt, iterations);
  if (made.verifier.empty()) throw std::runtime_error("PBKDF2-HMAC-SHA256 failed");
  return made;
}

bool CheckPassword(const PasswordVerifier& stored, std::string_view password) {
  // A damaged record must not pass by comparing zero bytes, nor keep the
  // caller deriving for hours.
  if (stored.iterations < 1 || stored.iterations > kMaxIterations || stored.salt.empty() ||
      stored.verifier.size() != kVerifierBytes) {
    return false;
  }
  // Derives with the stored salt and iteration count, so the right password reproduces the bytes
  // that MakeVerifier stored.
  std::vector<std::uint8_t> derived = Derive(password, stored.salt, stored.iterations);
  return os::SecretsEqual(derived, stored.verifier);
}

}  // namespace file_format
