/*
 * Reads and writes the connection text, and converts between file-system paths and Data Source
 * values. The parser walks the text piece by piece, each piece ending at an unquoted semicolon,
 * and keeps only the three keys the provider reads. MakeConnectionText quotes a value only when
 * the parser would otherwise read it differently. DataSourceOfPath escapes bytes that are not
 * valid UTF-8, and every backslash, as U+DC00 plus the byte. PathOfDataSource turns those escapes
 * back into bytes, so a path survives the round trip.
 */
#include "platform/ado/connection_text.h"

#include <filesystem>

#include "base/utf.h"
#include "platform/ado/names.h"

namespace ado {
namespace {

constexpr std::u16string_view kProviderKey = u"Provider";
constexpr std::u16string_view kDataSourceKey = u"Data Source";
constexpr std::u16string_view kPasswordKey = u"Jet OLEDB:Database Password";

// Quoting is needed for a semicolon anywhere, a blank at either end (the parser would trim it) or
// a leading quote (the parser would open a quoted value there). An inner quote, as in ab"c, needs
// none.
bool NeedsQuotes(std::u16string_view value) {
  return value.find(u';') != std::u16string_view::npos ||
         (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                             value.front() == u'"' || value.front() == u'\''));
}

// Each " inside is doubled, so a;"b is written as "a;""b".
void AppendValue(std::u16string_view value, std::u16string* text) {
  if (!NeedsQuotes(value)) {
    *text += value;
    return;
  }
  *text += u'"';
  for (char16_t c : value) {
    if (c == u'"') *text += u'"';
    *text += c;
  }
  *text += u'"';
}

}  // namespace

bool ParseConnectionText(std::u16string_view text, ConnectionSettings* settings) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end_of_piece = text.find(u';', i);
    const std::size_t equals = text.find(u'=', i);
    // With no semicolon left, end_of_piece is npos and any '=' lies before it. With no '=' before
    // the next semicolon, the piece must be blank.
    if (equals == std::u16string_view::npos || equals > end_of_piece) {
      std::u16string_view piece = text.substr(i, end_of_piece - i);
      if (!Trim(piece).empty()) return false;
      // A blank last piece ends the text.
      if (end_of_piece == std::u16string_view::npos) break;
      i = end_of_piece + 1;
      continue;
    }
    const std::u16string_view key = Trim(text.substr(i, equals - i));
    // A piece such as "=x" has no key and fails the whole text.
    if (key.empty()) return false;

    i = equals + 1;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::u16string value;
    // Blanks are skipped first, so a value written as ` "x"` is still quoted.
    if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
      const char16_t quote = text[i++];
      // A doubled quote stands for one quote: 'it''s' reads as it's. Reaching the end before the
      // closing quote fails.
      for (;; ++i) {
        if (i >= text.size()) return false;
        if (text[i] != quote) {
          value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
          value += quote;
          ++i;
        } else {
          break;
        }
      }
      ++i;
      while (i < text.size() && IsBlank(text[i])) ++i;
      // After the closing quote only blanks may come before the semicolon.
      if (i < text.size() && text[i] != u';') return false;
    } else {
      const std::size_t end = text.find(u';', i);
      // An unquoted value runs to the next semicolon and is trimmed; quotes inside it are plain
      // characters.
      value = Trim(text.substr(i, end == std::u16string_view::npos ? end : end - i));
      i = end == std::u16string_view::npos ? text.size() : end;
    }
    if (i < text.size()) ++i;  // the semicolon

    // A repeated key overwrites the earlier value, and an unknown key is dropped. A provider given
    // with an empty value still counts as named.
    if (EqualsIgnoreCase(key, kProviderKey)) {
      settings->provider = std::move(value);
    } else if (EqualsIgnoreCase(key, kDataSourceKey)) {
      settings->data_source = std::move(value);
    } else if (EqualsIgnoreCase(key, kPasswordKey)) {
      settings->password = std::move(value);
    }
  }
  return true;
}

std::u16string MakeConnectionText(std::u16string_view data_source, std::u16string_view password) {
  // The password piece, with its closing semicolon, is written only for a non-empty password.
  std::u16string text = u"Provider=";
  text += kProviderName;
  text += u"; Data Source=";
  AppendValue(data_source, &text);
  if (!password.empty()) {
    text += u";Jet OLEDB:Database Password=";
    AppendValue(password, &text);
    text += u";";
  }
  return text;
}

std::u16string FileConnectionText(std::string_view path, std::string_view password) {
  return MakeConnectionText(DataSourceOfPath(path), base::Utf8ToUtf16(password));
}

std::u16string DataSourceOfPath(std::string_view path) {
  std::u16string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    // For example, byte 0xFF becomes U+DCFF and a backslash becomes U+DC5C rather than a
    // separator.
    const base::Utf8Char c = base::DecodeUtf8(path.substr(i));
    if (c.valid && c.code != U'\\') {
      base::AppendUtf16(c.code, &out);
    } else {
      for (std::size_t k = 0; k < c.length; ++k) {
        out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(path[i + k]));
      }
    }
    i += c.length;
  }
  return out;
}

std::string PathOfDataSource(std::u16string_view data_source) {
  std::string out;
  out.reserve(data_source.size());
  for (std::size_t i = 0; i < data_source.size();) {
    const char32_t c = base::NextUtf16(data_source, &i);
    // An unescaped backslash is a separator, while an escaped one (U+DC5C) comes back as byte
    // 0x5C.
    if (c == U'\\') {
      // A separator: this system's own ('\\' stays on Windows).
      out += static_cast<char>(std::filesystem::path::preferred_separator);
    } else if (c == 0xDC5C || (c >= 0xDC80 && c <= 0xDCFF)) {
      out += static_cast<char>(c - 0xDC00);
    } else {
      // Any other surrogate cannot stand for a byte and is written as U+FFFD.
      base::AppendUtf8(c >= 0xD800 && c < 0xE000 ? base::kReplacementCharacter : c, &out);
    }
  }
  return out;
}

}  // namespace ado
