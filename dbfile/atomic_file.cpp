/*
 * Tells whether two paths name one existing file; any filesystem error counts as different files.
 */
#include "dbfile/atomic_file.h"

#include <system_error>

namespace dbfile {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace dbfile
