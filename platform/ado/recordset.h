// A record set of the data-access layer: the result of one read-only
// statement (or all rows of a table) on an open connection.
//
// Lifetimes: a client-side result is read whole at Open and keeps nothing of
// its connection. A server-side result shares ownership of the SQLite handle
// with its connection, so closing or destroying the Connection never leaves it
// dangling: the result goes on reading, and the copy is released when the
// last of them closes. A Connection and its results belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ado/connection.h"
#include "platform/ado/status.h"
#include "platform/ado/variant.h"

namespace ado {

enum CursorLocation : std::int32_t { kUseNone = 1, kUseServer = 2, kUseClient = 3 };
enum CommandOption : std::int32_t { kCmdUnspecified = -1, kCmdText = 1, kCmdTable = 2 };

class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Client-side (the default): Open reads the whole result into memory, up
  // to a bound on its size. Server-side or none: Open keeps the statement
  // and MoveNext steps it, for results too large to hold. A new location
  // applies from the next Open.
  Status SetCursorLocation(std::int32_t location);
  std::int32_t cursor_location() const { return cursor_location_; }

  // options: kCmdText (source is one read-only statement; kCmdUnspecified
  // means the same) or kCmdTable (source is a table name; all its rows).
  // cursor_type and lock_type are accepted as given; the result is always
  // read-only. Fails on an open record set: close it first.
  Status Open(std::u16string_view source, Connection* active_connection, std::int32_t cursor_type,
              std::int32_t lock_type, std::int32_t options);
  // Closing a closed record set succeeds.
  Status Close();
  bool IsOpen() const { return open_; }

  // True when there is no current row (an empty result is at its end at once).
  bool Eof() const;
  Status MoveNext();

  // The value of the named field (case-insensitive) in the current row.
  Status Collect(std::u16string_view field, Variant* value) const;
  // Only the empty filter (no filter) is supported.
  Status SetFilter(std::u16string_view filter);

 private:
  struct Result;
  std::int32_t cursor_location_ = kUseClient;
  bool open_ = false;
  std::unique_ptr<Result> result_;
};

}  // namespace ado
