/*
 * DecodeUtf8 reads one character at a time, and every checker and converter steps through the text
 * by the length it returns, so a valid sequence or an ill-formed maximal subpart is passed over
 * whole. Validation stops at the first invalid step, while sanitizing and UTF-8-to-UTF-16
 * conversion put U+FFFD in its place and carry on. UTF-16 is read by NextUtf16, which joins
 * surrogate pairs, and written by AppendUtf16, which splits code points above U+FFFF.
 */
#include "base/utf.h"

namespace base {
namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }
bool IsLeadSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsTrailSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

void AppendUtf16(char32_t c, std::u16string* out) {
  // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits, 0x3D, give 0xD83D, and its low ten
  // bits, 0x200, give 0xDE00.
  if (c >= 0x10000) {
    *out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    *out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    *out += static_cast<char16_t>(c);
  }
}

char32_t NextUtf16(std::u16string_view text, std::size_t* i) {
  const char32_t c = text[(*i)++];
  if (IsLeadSurrogate(c) && *i < text.size() && IsTrailSurrogate(text[*i])) {
    // A lead unit with no trail after it is returned alone, having advanced *i by one unit.
    return 0x10000 + ((c - 0xD800) << 10) + (text[(*i)++] - 0xDC00u);
  }
  return c;
}

Utf8Char DecodeUtf8(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t n;
  char32_t c;
  // The second byte's range rules out overlong forms, surrogates and code
  // points above U+10FFFF before they are decoded.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t k = 1; k < n; ++k) {
    // A text that ends inside the sequence gives one U+FFFD for the k bytes read so far.
    if (k >= text.size()) return {kReplacementCharacter, k, false};
    const auto b = static_cast<unsigned char>(text[k]);
    // Only the first continuation byte checks the lead's narrowed range: after E0 it must be
    // A0..BF, so E0 80 80, an overlong form, fails at k == 1 and only the E0 is consumed.
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) {
      return {kReplacementCharacter, k, false};
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  return {c, n, true};
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = DecodeUtf8(bytes.substr(i));
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

void AppendSanitizedUtf8(std::string_view bytes, std::string* out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = DecodeUtf8(bytes.substr(i));
    if (c.valid) {
      out->append(bytes.substr(i, c.length));
    } else {
      AppendUtf8(kReplacementCharacter, out);
    }
    // Advancing by length, not by one byte, keeps a truncated sequence down to a single U+FFFD.
    i += c.length;
  }
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendSanitizedUtf8(bytes, &out);
  return out;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextUtf16(text, &i);
    // NextUtf16 hands back lone surrogates unchanged, so they are replaced here.
    AppendUtf8(IsSurrogate(c) ? kReplacementCharacter : c, &out);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text.substr(i));
    // Ill-formed bytes already decode to U+FFFD with their maximal-subpart length, so no separate
    // check is needed.
    AppendUtf16(c.code, &out);
    i += c.length;
  }
  return out;
}

bool Utf8ToUtf16Strict(std::string_view text, std::u16string* out) {
  if (!IsValidUtf8(text)) return false;
  *out = Utf8ToUtf16(text);
  return true;
}

}  // namespace base
