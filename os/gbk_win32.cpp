// GBK on Windows: the system's code page 936, named here rather than taken
// from the ANSI code page, which differs from one installation to the next.
// The conversions give what glibc's GBK gives on Linux: one replacement per
// lost character, and nothing in the user-defined areas, which code page 936
// maps to private-use characters and glibc leaves out.
#include "os/gbk.h"

#include <windows.h>

#include "base/utf.h"

namespace os {
namespace {

constexpr UINT kGbkCodePage = 936;

// A text goes to the system in pieces of about this many characters, each
// ending where a character ends, so that lengths fit the calls' ints and
// buffers stay small.
constexpr std::size_t kPiece = 4096;

bool IsAscii(unsigned char byte) { return byte < 0x80; }

// The private-use area, where code page 936 puts the user-defined areas
// (and, on some systems, the byte 0xFF).
bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// Surrogates and the private-use area, which follows them: what has to be
// looked at one character at a time on the way to GBK.
bool NeedsCare(char16_t c) { return c >= 0xD800 && c <= 0xF8FF; }

// One character of GbkCharLength's length; false when it is not GBK.
bool DecodeOne(std::string_view bytes, char16_t* out) {
  wchar_t unit[2];
  const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                    static_cast<int>(bytes.size()), unit, 2);
  if (n != 1 || IsPrivateUse(unit[0])) return false;
  *out = static_cast<char16_t>(unit[0]);
  return true;
}

// A piece that starts and ends on characters. The whole piece goes in one
// call; MB_ERR_INVALID_CHARS fails all of it for one bad sequence, and then
// each character is taken on its own, a bad one becoming one U+FFFD.
void DecodePiece(std::string_view gbk, std::u16string* out) {
  wchar_t buffer[kPiece + 2];
  const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(),
                                    static_cast<int>(gbk.size()), buffer, kPiece + 2);
  bool whole = n > 0;
  for (int i = 0; whole && i < n; ++i) whole = !IsPrivateUse(buffer[i]);
  if (whole) {
    for (int i = 0; i < n; ++i) *out += static_cast<char16_t>(buffer[i]);
    return;
  }
  for (std::size_t i = 0; i < gbk.size();) {
    const std::size_t length = GbkCharLength(gbk.substr(i));
    const auto lead = static_cast<unsigned char>(gbk[i]);
    char16_t c;
    if (IsAscii(lead)) {
      *out += static_cast<char16_t>(lead);
    } else if (DecodeOne(gbk.substr(i, length), &c)) {
      *out += c;
    } else {
      *out += u'\uFFFD';
    }
    i += length;
  }
}

// One code point to GBK: a question mark when it has no GBK form. Best fit
// is off, so that a character is never swapped for one that looks like it.
void EncodeOne(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
    return;
  }
  // Tag characters, which only label a text's language, are dropped as
  // glibc drops them, so that both builds give the same bytes.
  if (c >= 0xE0000 && c <= 0xE007F) return;
  if ((c >= 0xD800 && c < 0xE000) || c > 0xFFFF || IsPrivateUse(c)) {
    *out += '?';
    return;
  }
  const wchar_t unit = static_cast<wchar_t>(c);
  char bytes[4];
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes,
                                    sizeof bytes, "?", &used_default);
  if (n <= 0 || used_default) {
    *out += '?';
  } else {
    out->append(bytes, static_cast<std::size_t>(n));
  }
}

// A piece that does not end inside a surrogate pair. One call when nothing
// in it needs care and every character has a GBK form; otherwise one code
// point at a time, so that each one lost is exactly one question mark.
void EncodePiece(std::u16string_view text, std::string* out) {
  wchar_t units[kPiece + 1] = {};
  bool simple = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    units[i] = static_cast<wchar_t>(text[i]);
    if (NeedsCare(text[i])) simple = false;
  }
  if (simple) {
    char bytes[2 * (kPiece + 1)];
    BOOL used_default = FALSE;
    const int n =
        WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, units,
                            static_cast<int>(text.size()), bytes, sizeof bytes, "?", &used_default);
    if (n > 0 && !used_default) {
      out->append(bytes, static_cast<std::size_t>(n));
      return;
    }
  }
  for (std::size_t i = 0; i < text.size();) EncodeOne(base::NextUtf16(text, &i), out);
}

}  // namespace

std::string GbkUnavailable() {
  return IsValidCodePage(kGbkCodePage) ? std::string() : "code page 936 is not installed";
}

std::u16string GbkToUnicode(std::string_view gbk) {
  std::u16string out;
  out.reserve(gbk.size());
  for (std::size_t start = 0; start < gbk.size();) {
    std::size_t end = start;
    while (end < gbk.size() && end - start < kPiece) end += GbkCharLength(gbk.substr(end));
    DecodePiece(gbk.substr(start, end - start), &out);
    start = end;
  }
  return out;
}

std::string UnicodeToGbk(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t start = 0; start < text.size();) {
    // Whole code points: a pair cut in two would be two question marks.
    std::size_t end = start;
    while (end < text.size() && end - start < kPiece) base::NextUtf16(text, &end);
    EncodePiece(text.substr(start, end - start), &out);
    start = end;
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) { return base::Utf16ToUtf8(GbkToUnicode(gbk)); }

std::string Utf8ToGbk(std::string_view utf8) { return UnicodeToGbk(base::Utf8ToUtf16(utf8)); }

}  // namespace os
