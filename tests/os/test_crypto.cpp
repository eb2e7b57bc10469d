// The file's checksum and password verifier must come out the same from
// OpenSSL and from Windows' CNG: published test vectors pin both.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/crypto.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

TEST(Crypto, Sha256MatchesTheStandardsVectors) {
  struct {
    std::string_view data;
    std::string_view digest;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, os::kSha256Bytes> digest{};
    ASSERT_TRUE(os::Sha256(Bytes(c.data), &digest));
    EXPECT_EQ(Hex(digest), c.digest) << c.data;
  }
}

TEST(Crypto, Pbkdf2HmacSha256MatchesPublishedVectors) {
  using namespace std::string_view_literals;
  struct {
    std::string_view password;
    std::string_view salt;
    int iterations;
    std::string_view key;
  } const cases[] = {
      {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {"password", "salt", 4096,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
      // A key longer than one hash, and a length that is not a multiple of it.
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      // Zero bytes inside the password and the salt are theirs, not an end.
      {"pass\0word"sv, "sa\0lt"sv, 4096, "89b69d0516f829893c696226650a8687"},
      {"", "salt", 1, "f135c27993baf98773c5cdb40a5706ce6a345cde61b000a67858650cd6a324d7"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> key(c.key.size() / 2);
    ASSERT_TRUE(os::Pbkdf2HmacSha256(c.password, Bytes(c.salt), c.iterations, key)) << c.password;
    EXPECT_EQ(Hex(key), c.key) << c.password << " " << c.iterations;
  }
  std::vector<std::uint8_t> key(32);
  EXPECT_FALSE(os::Pbkdf2HmacSha256("password", Bytes("salt"), 0, key));
}

TEST(Crypto, RandomBytesDifferAndSecretsCompareWhole) {
  std::vector<std::uint8_t> a(16);
  std::vector<std::uint8_t> b(16);
  ASSERT_TRUE(os::RandomBytes(a));
  ASSERT_TRUE(os::RandomBytes(b));
  EXPECT_NE(a, b);  // 2^-128

  EXPECT_TRUE(os::SecretsEqual(Bytes("secret"), Bytes("secret")));
  EXPECT_TRUE(os::SecretsEqual({}, {}));
  EXPECT_FALSE(os::SecretsEqual(Bytes("secret"), Bytes("secreT")));
  EXPECT_FALSE(os::SecretsEqual(Bytes("secret"), Bytes("secre")));
}

}  // namespace
