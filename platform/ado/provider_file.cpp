#include "platform/ado/provider_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "platform/ado/sqlite_handles.h"

namespace ado {
namespace {

// PBKDF2-HMAC-SHA256 of the password; an empty result when OpenSSL refuses.
std::vector<std::uint8_t> Derive(std::string_view password, const std::vector<std::uint8_t>& salt,
                                 int iterations) {
  std::vector<std::uint8_t> key(kVerifierBytes);
  int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(),
                             static_cast<int>(key.size()), key.data());
  if (ok != 1) key.clear();
  return key;
}

}  // namespace

std::string DatabaseFileIn(std::string_view program_folder) {
  std::string path(program_folder);
  path += '/';
  for (const char* c = kDatabaseFile; *c != '\0'; ++c) path += *c == '\\' ? '/' : *c;
  return path;
}

PasswordVerifier MakeVerifier(std::string_view password, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations) {
    throw std::invalid_argument("PBKDF2 iterations must be 1 to kMaxIterations");
  }
  PasswordVerifier made;
  made.salt.resize(kSaltBytes);
  // A verifier without a random salt would be the same in every file.
  if (RAND_bytes(made.salt.data(), static_cast<int>(made.salt.size())) != 1) {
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
  std::vector<std::uint8_t> derived = Derive(password, stored.salt, stored.iterations);
  return derived.size() == stored.verifier.size() &&
         CRYPTO_memcmp(derived.data(), stored.verifier.data(), derived.size()) == 0;
}

Admission AdmitDatabase(sqlite3* db, std::string_view password) {
  // A scan that loads a value only for the keys the check needs: the table
  // may hold large values besides (the lookup image), and both a plain scan
  // and a search by key would read those whole.
  std::string wanted;
  for (std::string_view key : {kFormatKey, kSaltKey, kIterationsKey, kVerifierKey}) {
    wanted += (wanted.empty() ? "'" : ", '") + std::string(key) + "'";
  }
  const std::string query = "SELECT key, CASE WHEN key IN (" + wanted + ") THEN value END FROM \"" +
                            std::string(kMetaTable) + "\"";
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, query.c_str(), -1, &raw, nullptr);
  const Statement statement(raw);
  Admission admission;
  if (rc != SQLITE_OK) {
    const bool unreadable = rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN || rc == SQLITE_NOMEM;
    admission.outcome = unreadable ? Admission::kUnreadable : Admission::kNotOurs;
    admission.reason = sqlite3_errmsg(db);
    return admission;
  }

  bool format_ok = false;
  PasswordVerifier stored;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const std::string_view key = ColumnText(statement.get(), 0);
    const int type = sqlite3_column_type(statement.get(), 1);
    if (key == kFormatKey && type == SQLITE_TEXT) {
      format_ok = ColumnText(statement.get(), 1) == kFormat;
    } else if (key == kIterationsKey && type == SQLITE_INTEGER) {
      const sqlite3_int64 iterations = sqlite3_column_int64(statement.get(), 1);
      if (iterations > 0 && iterations <= kMaxIterations) {
        stored.iterations = static_cast<int>(iterations);
      }
    } else if (key == kSaltKey && type == SQLITE_BLOB) {
      stored.salt = ColumnBlob(statement.get(), 1);
    } else if (key == kVerifierKey && type == SQLITE_BLOB) {
      stored.verifier = ColumnBlob(statement.get(), 1);
    }
  }
  if (rc != SQLITE_DONE) {
    admission.reason = sqlite3_errmsg(db);
    return admission;
  }
  if (!format_ok) {
    admission.reason = "no format \"" + std::string(kFormat) + "\"";
    return admission;
  }
  if (stored.iterations == 0 || stored.salt.empty() || stored.verifier.size() != kVerifierBytes) {
    admission.reason = "no valid password verifier";
    return admission;
  }
  admission.outcome =
      CheckPassword(stored, password) ? Admission::kAdmitted : Admission::kWrongPassword;
  return admission;
}

}  // namespace ado
