#include "python/src/str_cache.h"

#include <bit>
#include <cstdint>

namespace zorvane_python {

StrCache::StrCache()
    : slots_(1024), by_text_(PyDict_New()), empty_(PyUnicode_FromStringAndSize("", 0)) {}

// The slots borrow their str from by_text_.
StrCache::~StrCache() {
  Py_XDECREF(by_text_);
  Py_XDECREF(empty_);
}

std::size_t StrCache::SlotOf(const char* data) const {
  // Fibonacci hashing of the address: texts lie a few bytes apart, so the
  // low bits alone would crowd into neighbouring slots.
  const std::uint64_t h = reinterpret_cast<std::uintptr_t>(data) * 0x9E3779B97F4A7C15u;
  const int bits = std::countr_zero(slots_.size());
  return static_cast<std::size_t>(h >> (64 - bits));
}

PyObject* StrCache::Get(std::string_view text) {
  // Empty views may point anywhere; they all share one str.
  if (text.empty()) return empty_;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = SlotOf(text.data());
  while (slots_[i].data != nullptr) {
    if (slots_[i].data == text.data() && slots_[i].size == text.size()) return slots_[i].str;
    i = (i + 1) & mask;
  }
  if (by_text_ == nullptr) {
    PyErr_NoMemory();
    return nullptr;
  }
  PyObject* made =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
  if (made == nullptr) return nullptr;
  PyObject* str = PyDict_SetDefault(by_text_, made, made);  // borrowed
  Py_DECREF(made);
  if (str == nullptr) return nullptr;
  slots_[i] = {text.data(), text.size(), str};
  if (++used_ * 2 > slots_.size()) Grow();
  return str;
}

void StrCache::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.data == nullptr) continue;
    std::size_t i = SlotOf(slot.data);
    while (slots_[i].data != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace zorvane_python
