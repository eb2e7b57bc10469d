// CSV fields as RFC 4180 writes them: a field that holds a comma, a double
// quote, CR or LF is enclosed in double quotes, and each double quote in it
// is doubled. The one home of that rule for every CSV the programs write.
#pragma once

#include <string>
#include <string_view>

namespace base {

bool NeedsCsvQuotes(std::string_view field);

// The most bytes PutCsvField writes for a field of `bytes` bytes.
constexpr std::size_t MaxCsvFieldSize(std::size_t bytes) { return 2 * bytes + 2; }

// Writes the field, quoted when it must be, at out (room for
// MaxCsvFieldSize bytes) and returns the end.
char* PutCsvField(char* out, std::string_view field);
void AppendCsvField(std::string_view field, std::string* out);

}  // namespace base
