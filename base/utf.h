// The one home of the Unicode encoding rules: decoding and checking UTF-8,
// replacing what is ill-formed, and converting between UTF-8 and UTF-16.
//
// Every part of the program that reads or writes UTF-8 or UTF-16 calls these,
// so that a byte string is judged the same way wherever it goes: valid UTF-8
// has no overlong forms, no surrogates and nothing above U+10FFFF, and an
// ill-formed sequence is replaced by one U+FFFD per maximal subpart (the
// practice the Unicode standard recommends), so valid text stays byte for
// byte the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One character decoded from the start of a UTF-8 text.
struct Utf8Char {
  char32_t code;       // the character; U+FFFD when the bytes are ill-formed
  std::size_t length;  // bytes taken: the sequence, or its maximal subpart (>= 1)
  bool valid;
};

// Decodes the character that starts `text`, which must not be empty.
Utf8Char DecodeUtf8(std::string_view text);

bool IsAscii(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD.
void AppendSanitizedUtf8(std::string_view bytes, std::string* out);
std::string SanitizeUtf8(std::string_view bytes);

void AppendUtf8(char32_t code, std::string* out);

// Appends a code point to a UTF-16 text, as a surrogate pair above U+FFFF.
void AppendUtf16(char32_t code, std::u16string* out);
// The code point at text[*i], a surrogate pair joined (an unpaired surrogate
// is returned as it is), and advances *i past it.
char32_t NextUtf16(std::u16string_view text, std::size_t* i);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-8 to UTF-16, refusing (false, *out untouched) a text that is not valid.
bool Utf8ToUtf16Strict(std::string_view text, std::u16string* out);

}  // namespace base
