/*
 * Writes CSV fields straight into a buffer: AppendCsvField grows the string to the worst case,
 * PutCsvField fills it and returns the end, then the string shrinks to what was written.
 */
#include "base/csv.h"

#include <algorithm>

namespace base {

bool NeedsCsvQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

char* PutCsvField(char* out, std::string_view field) {
  if (!NeedsCsvQuotes(field)) return std::copy(field.begin(), field.end(), out);
  *out++ = '"';
  for (char c : field) {
    // A quote is written twice, so a"b becomes "a""b".
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

void AppendCsvField(std::string_view field, std::string* out) {
  const std::size_t at = out->size();
  out->resize(at + MaxCsvFieldSize(field.size()));
  char* end = PutCsvField(out->data() + at, field);
  out->resize(static_cast<std::size_t>(end - out->data()));
}

}  // namespace base
