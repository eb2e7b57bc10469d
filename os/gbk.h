// Text conversion between the program's GBK byte strings and Unicode.
//
// Every text of the program is a GBK byte string. It is converted only where
// it crosses into the data-access layer (UTF-16) or out to a person (UTF-8 on
// a console, UTF-16 in a window). The conversions use glibc's iconv tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

// Length in bytes (1 or 2) of the GBK character that starts the text: a lead
// byte 0x81-0xFE followed by a trail byte 0x40-0xFE other than 0x7F is one
// double-byte character; any other byte stands alone. 0 for an empty text.
inline std::size_t GbkCharLength(std::string_view gbk) {
  if (gbk.size() < 2) return gbk.size();
  const auto lead = static_cast<unsigned char>(gbk[0]);
  const auto trail = static_cast<unsigned char>(gbk[1]);
  const bool pair = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
  return pair ? 2 : 1;
}

// Why this system cannot convert GBK, or empty when it can. Without the
// conversion (a minimal system without glibc's GBK module, say) every
// conversion below gives an empty text: a program that needs GBK checks this
// at its start and stops with the reason.
std::string GbkUnavailable();

// GBK bytes to UTF-16. A byte sequence that is not valid GBK becomes U+FFFD.
std::u16string GbkToUnicode(std::string_view gbk);

// UTF-16 to GBK. A character without a GBK form, and an unpaired surrogate,
// becomes a question mark.
std::string UnicodeToGbk(std::u16string_view text);

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace os
