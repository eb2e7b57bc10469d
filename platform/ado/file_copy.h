// The provider's copy of a database file. A connection answers from this
// copy, never from the file: a file replaced, deleted, cut short or
// rewritten in place while the program runs can neither change an answer
// nor fault a read, as a mapped file that shrinks would (SIGBUS) and as a
// page cache that mixes old pages with new ones could.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/reading.h"
#include "platform/ado/status.h"

namespace ado {

// The largest file the provider reads.
using core::kMaxFileBytes;

struct DatabaseFile {
  std::string path;      // absolute, for the system
  std::u16string shown;  // the same, for descriptions
};

// The file a Data Source value names: backslashes are separators, escaped
// bytes are bytes (connection_text.h), and a relative path resolves against
// the current directory. False when the current directory is unknown.
bool ResolveDataSource(std::u16string_view data_source, DatabaseFile* file);

// Memory for the copy: anonymous pages, which a large copy asks to have as
// transparent huge pages (a page fault per 2 MiB instead of per 4 KiB). A
// small copy keeps ordinary pages; a huge one would cost more to clear than
// its few page faults.
class FileCopy {
 public:
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;
  ~FileCopy();

  // Room for `capacity` bytes; null when the system has no memory for it.
  static std::unique_ptr<FileCopy> Allocate(std::size_t capacity);

  unsigned char* data() const { return data_; }
  std::size_t size = 0;  // the bytes read

 private:
  FileCopy(void* mapped, std::size_t length, unsigned char* data)
      : mapped_(mapped), length_(length), data_(data) {}

  void* mapped_;
  std::size_t length_;
  unsigned char* data_;
};

// Reads the whole file, or says why not: missing and unreadable files are
// told apart here from those SQLite rejects, which SQLite itself cannot do.
Status ReadWholeFile(const DatabaseFile& file, std::unique_ptr<FileCopy>* copy);

}  // namespace ado
