// One Python str per distinct text of an open Database. Every text of a
// record lies in the Database's own memory, where it stays while the
// Database lives: where a text starts names it, and the common case, a text
// seen before, costs one probe of a small table. Equal texts that lie apart
// get the same str too, so that a million records share a few hundred
// strings instead of owning six new ones each.
#pragma once

#include <Python.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace zorvane_python {

class StrCache {
 public:
  StrCache();
  ~StrCache();  // with the GIL held
  StrCache(const StrCache&) = delete;
  StrCache& operator=(const StrCache&) = delete;

  // A borrowed reference to the str of `text`, which must stay where it is
  // as long as the cache lives; null with a Python error set when the str
  // cannot be made. Only with the GIL held.
  PyObject* Get(std::string_view text);

 private:
  struct Slot {
    const char* data = nullptr;
    std::size_t size = 0;
    PyObject* str = nullptr;
  };

  std::size_t SlotOf(const char* data) const;
  void Grow();

  std::vector<Slot> slots_;  // open addressing; a power of two, at most half full
  std::size_t used_ = 0;
  PyObject* by_text_;  // a dict of each str to itself
  PyObject* empty_;
};

}  // namespace zorvane_python
