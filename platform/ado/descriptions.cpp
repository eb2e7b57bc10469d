/*
 * Reads SQLite's UTF-16 message for a handle's last failure, or empty text when there is none.
 */
#include "platform/ado/descriptions.h"

#include <sqlite3.h>

namespace ado {

std::u16string SqliteMessage(sqlite3* db) {
  const void* message = sqlite3_errmsg16(db);
  return message != nullptr ? std::u16string(static_cast<const char16_t*>(message)) : u"";
}

}  // namespace ado
