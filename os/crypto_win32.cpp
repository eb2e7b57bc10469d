// The cryptography on Windows' CNG (bcrypt.dll), which every supported
// Windows has: no third-party library to ship.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>

#include "os/crypto.h"

namespace os {
namespace {

// An algorithm provider, closed with its owner.
class Provider {
 public:
  Provider(const wchar_t* algorithm, ULONG flags) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) {
      handle_ = nullptr;
    }
  }
  ~Provider() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

bool Sha256(std::span<const std::uint8_t> data, std::array<std::uint8_t, kSha256Bytes>* digest) {
  // BCryptHash takes a ULONG length: a larger input goes through a hash
  // object piece by piece.
  Provider sha(BCRYPT_SHA256_ALGORITHM, 0);
  if (sha.get() == nullptr) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(sha.get(), &hash, nullptr, 0, nullptr, 0, 0))) return false;
  bool ok = true;
  while (ok && !data.empty()) {
    const std::size_t piece = data.size() < ULONG_MAX ? data.size() : ULONG_MAX;
    ok = BCRYPT_SUCCESS(
        BCryptHashData(hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(piece), 0));
    data = data.subspan(piece);
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest->data(), kSha256Bytes, 0));
  BCryptDestroyHash(hash);
  return ok;
}

bool Pbkdf2HmacSha256(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
                      std::span<std::uint8_t> key) {
  if (iterations < 1 || password.size() > ULONG_MAX || salt.size() > ULONG_MAX ||
      key.size() > ULONG_MAX) {
    return false;
  }
  Provider hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (hmac.get() == nullptr) return false;
  // CNG's buffers are not const-qualified; it reads them only.
  auto* secret = reinterpret_cast<PUCHAR>(const_cast<char*>(password.data()));
  return BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(
      hmac.get(), secret, static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt.data()),
      static_cast<ULONG>(salt.size()), static_cast<ULONGLONG>(iterations), key.data(),
      static_cast<ULONG>(key.size()), 0));
}

bool RandomBytes(std::span<std::uint8_t> out) {
  return out.size() <= ULONG_MAX &&
         BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool SecretsEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at, whatever differs first; volatile keeps the
  // compiler from ending the loop early.
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

}  // namespace os
