// The cryptography of the database file: SHA-256 for the lookup image's
// checksum, PBKDF2-HMAC-SHA256 for the password verifier, random bytes for
// its salt, and comparing secrets in constant time. The system's own library
// does the work: OpenSSL's libcrypto on Linux (crypto_openssl.cpp), CNG on
// Windows (crypto_win32.cpp); both give the same bytes, so a file made on one
// opens on the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace os {

inline constexpr std::size_t kSha256Bytes = 32;

// False when the library refuses (it never does for valid arguments).
bool Sha256(std::span<const std::uint8_t> data, std::array<std::uint8_t, kSha256Bytes>* digest);

// Fills all of `key`; false when the library refuses (iterations < 1).
bool Pbkdf2HmacSha256(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
                      std::span<std::uint8_t> key);

// Bytes from the system's secure random source; false when there is none.
bool RandomBytes(std::span<std::uint8_t> out);

// Whether the two are equal, in a time that depends only on their sizes.
bool SecretsEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace os
