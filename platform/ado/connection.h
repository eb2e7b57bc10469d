// A connection of the data-access layer: the database file that a
// connection text names, opened read-only and admitted only with its
// database password.
//
// The provider reads its database file whole when the connection opens and
// answers from that copy, read-only: the program never writes the file, and
// nothing done to the file afterwards (replaced, deleted, cut short or
// rewritten in place) changes an answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ado/status.h"

struct sqlite3;

namespace ado {

// Stand-ins for the COM/OLE layer's initialisation and shut-down, counted:
// each Initialize is matched by one Uninitialize, and the last Uninitialize
// shuts SQLite down (only when no other code of the process uses SQLite).
// The layer works without them; Initialize before its first use spares
// SQLite a global mutex on every allocation. Library code never calls them:
// only a program's own start and exit do.
bool Initialize();
void Uninitialize();

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the database that the connection text names (connection_text.h
  // has its grammar): "Provider" must be Microsoft.Jet.OLEDB.4.0, "Data
  // Source" is the file (backslashes are path separators; a relative path
  // resolves against the current directory), "Jet OLEDB:Database Password"
  // is the database password. user_id, password (workgroup security, which
  // this provider does not have) and options are accepted and not used.
  // Fails on an open connection.
  Status Open(std::u16string_view connection_string, std::u16string_view user_id,
              std::u16string_view password, std::int32_t options);
  // Closing a closed connection succeeds.
  Status Close();
  bool IsOpen() const { return db_ != nullptr; }

 private:
  friend class Recordset;
  class StatementCache;
  std::shared_ptr<sqlite3> db_;
  // Destroyed before db_: its statements are finalized first.
  std::unique_ptr<StatementCache> statements_;
};

}  // namespace ado
