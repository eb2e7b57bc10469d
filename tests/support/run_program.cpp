/*
 * Writes and reads whole files in binary mode, so no newline translation changes the bytes; each
 * failure throws std::runtime_error.
 */
#include "tests/support/run_program.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zorvane_test {

void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Flushing before the check makes a failed write of the buffered text show up here.
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace zorvane_test
