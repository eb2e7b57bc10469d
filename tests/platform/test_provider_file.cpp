// The password verifier: the stored record admits its password and nothing
// else, and never contains the password.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/file_format.h"
#include "platform/ado/provider_file.h"

namespace {

// The wrong inputs are empty, the password without its last character, with a trailing space, or
// in lower case, so each near miss must be refused.
TEST(ProviderFile, VerifierAdmitsOnlyItsPassword) {
  const file_format::PasswordVerifier made = file_format::MakeVerifier("Rk#5pLx%qN2*zVm8^");
  EXPECT_EQ(made.salt.size(), file_format::kSaltBytes);
  EXPECT_EQ(made.verifier.size(), file_format::kVerifierBytes);
  EXPECT_EQ(made.iterations, file_format::kDefaultIterations);
  EXPECT_TRUE(file_format::CheckPassword(made, "Rk#5pLx%qN2*zVm8^"));
  for (const char* wrong : {"", "Rk#5pLx%qN2*zVm8", "Rk#5pLx%qN2*zVm8^ ", "rk#5plx%qn2*zvm8^"}) {
    EXPECT_FALSE(file_format::CheckPassword(made, wrong)) << wrong;
  }
}

// Both records use the same password and count, so differing salts and verifiers show that each
// call draws a fresh salt; b still admits the password.
TEST(ProviderFile, EachVerifierHasItsOwnSalt) {
  const file_format::PasswordVerifier a = file_format::MakeVerifier("same", 10);
  const file_format::PasswordVerifier b = file_format::MakeVerifier("same", 10);
  EXPECT_NE(a.salt, b.salt);
  EXPECT_NE(a.verifier, b.verifier);
  EXPECT_TRUE(file_format::CheckPassword(b, "same"));
}

TEST(ProviderFile, DamagedRecordAdmitsNothing) {
  const file_format::PasswordVerifier made = file_format::MakeVerifier("secret", 10);
  // Each change goes to a copy, so every case starts from the intact record and damages one field.
  auto damaged = [&](auto change) {
    file_format::PasswordVerifier copy = made;
    change(copy);
    return file_format::CheckPassword(copy, "secret");
  };
  // Index 31 needs a verifier of at least 32 bytes.
  EXPECT_FALSE(damaged([](auto& v) { v.verifier[31] ^= 1; }));
  EXPECT_FALSE(damaged([](auto& v) { v.salt[0] ^= 1; }));
  // A count one off from 10 derives another value, so the count is checked together with the salt
  // and the verifier.
  EXPECT_FALSE(damaged([](auto& v) { v.iterations = 11; }));
  EXPECT_FALSE(damaged([](auto& v) { v.iterations = 0; }));
  // Refused before deriving: this would otherwise take many minutes.
  EXPECT_FALSE(damaged([](auto& v) { v.iterations = std::numeric_limits<int>::max(); }));
  EXPECT_FALSE(damaged([](auto& v) { v.iterations = file_format::kMaxIterations + 1; }));
  // Empty fields must be refused rather than matched.
  EXPECT_FALSE(damaged([](auto& v) { v.verifier.clear(); }));
  EXPECT_FALSE(damaged([](auto& v) { v.salt.clear(); }));
}

// MakeVerifier throws for counts that CheckPassword would refuse, so such a record is never made.
TEST(ProviderFile, IterationsOutsideTheBoundsAreNotWritten) {
  EXPECT_THROW(file_format::MakeVerifier("p", 0), std::invalid_argument);
  EXPECT_THROW(file_format::MakeVerifier("p", file_format::kMaxIterations + 1),
               std::invalid_argument);
}

}  // namespace
