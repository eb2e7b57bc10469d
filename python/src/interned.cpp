/*
 * Holds module-wide tables of interned str. InternNames fills them once at import, and StatusStr
 * and ColumnKey later return them as borrowed references. Nothing here releases the references, so
 * the pointers stay valid for the life of the process.
 */
#include "python/src/interned.h"

#include <array>
#include <cstdint>
#include <string>

namespace zorvane_python {
namespace {

// Status is numbered 0 to 5: kOk, kNotFound, kBadLength, kBadPrefix, then
// kLandline and kService, which only all_numbers gives.
constexpr std::size_t kStatusCount = 6;
// Fails the build if the Status enum gains or loses a value, so the table keeps one slot per
// status.
static_assert(static_cast<std::size_t>(zorvane::Status::kService) == kStatusCount - 1);

std::array<PyObject*, kStatusCount> status_strs{};
std::array<PyObject*, kColumns.size()> column_keys{};

}  // namespace

bool InternNames() {
  for (std::size_t i = 0; i < kStatusCount; ++i) {
    const std::string name(zorvane::StatusName(static_cast<zorvane::Status>(i)));
    // It stops at the first failure; the slots filled before it stay set, and the module import
    // fails.
    if ((status_strs[i] = PyUnicode_InternFromString(name.c_str())) == nullptr) return false;
  }
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if ((column_keys[i] = PyUnicode_InternFromString(kColumns[i])) == nullptr) return false;
  }
  return true;
}

PyObject* StatusStr(zorvane::Status status) {
  // .at throws std::out_of_range for a value past the table, whereas ColumnKey indexes without a
  // check.
  return status_strs.at(static_cast<std::size_t>(status));
}

PyObject* ColumnKey(std::size_t column) { return column_keys[column]; }

}  // namespace zorvane_python
