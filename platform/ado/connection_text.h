// The connection text: "key=value; key=value". Keys are compared without
// case and blanks around keys and values are ignored; a value quoted with "
// or ' (the quote doubled inside) may hold a semicolon or blanks at its ends.
// Blank pieces are skipped and the last of a repeated key counts.
//
// Kept apart from the connection that acts on it, so that both directions
// of the grammar live in one place and can be checked alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ado {

// The provider every connection text must name.
inline constexpr std::u16string_view kProviderName = u"Microsoft.Jet.OLEDB.4.0";

// The three settings the provider reads; every other key is ignored.
struct ConnectionSettings {
  std::optional<std::u16string> provider;
  std::u16string data_source;
  std::u16string password;
};

// False when a piece has no key or no '=', or a quote is not closed or is
// followed by more text.
bool ParseConnectionText(std::u16string_view text, ConnectionSettings* settings);

// The text that opens a database file with its password:
//   Provider=Microsoft.Jet.OLEDB.4.0; Data Source=PATH;Jet OLEDB:Database Password=PASSWORD;
// without the password piece when the password is empty. A value goes in as
// it is unless the parser would read it otherwise (a semicolon, a blank at
// either end, a leading quote); then it is quoted, so that every path and
// password reads back exactly.
std::u16string MakeConnectionText(std::u16string_view data_source, std::u16string_view password);

// The connection text for a file-system path and a password in UTF-8, as a
// program that is given a path (a command-line tool, the library) opens it.
std::u16string FileConnectionText(std::string_view path, std::string_view password);

// A file-system path is a byte string that need not be UTF-8, and may hold a
// backslash, which the provider reads as a folder separator. So that any
// path travels in a connection text and names its file exactly, every byte
// that is not part of valid UTF-8, and every backslash, becomes the lone
// surrogate U+DC00 + byte (the convention Python calls surrogateescape), and
// the provider turns each back into its byte.
std::u16string DataSourceOfPath(std::string_view path);
// The path the provider opens for a Data Source value: backslashes are
// folder separators, escaped bytes are bytes again. A lone surrogate that
// stands for no byte becomes U+FFFD.
std::string PathOfDataSource(std::u16string_view data_source);

}  // namespace ado
