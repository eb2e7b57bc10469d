// The cryptography on OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "os/crypto.h"

namespace os {

// Implements the crypto interface on libcrypto, treating a return of 1 from each call as success.
bool Sha256(std::span<const std::uint8_t> data, std::array<std::uint8_t, kSha256Bytes>* digest) {
  unsigned int length = 0;
  // Success also needs the reported length to equal the 32-byte SHA-256 size.
  return EVP_Digest(data.data(), data.size(), digest->data(), &length, EVP_sha256(), nullptr) ==
             1 &&
         length == kSha256Bytes;
}

bool Pbkdf2HmacSha256(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
                      std::span<std::uint8_t> key) {
  // libcrypto takes int lengths, so larger sizes fail here instead of being cut short by the
  // casts.
  if (password.size() > INT_MAX || salt.size() > INT_MAX || key.size() > INT_MAX) return false;
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(),
                           static_cast<int>(key.size()), key.data()) == 1;
}

bool RandomBytes(std::span<std::uint8_t> out) {
  return out.size() <= INT_MAX && RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

bool SecretsEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Sizes are compared first and openly; CRYPTO_memcmp then takes the same time wherever the bytes
  // differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace os
