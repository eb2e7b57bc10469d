// The data-access layer: a connection and a record set in the manner of ADO
// with the Jet provider, backed by SQLite. It offers exactly what the
// location database components and the lookup library use. Texts cross this
// layer as UTF-16; no error escapes it: every call that can fail returns a
// Status whose description names the cause in Chinese.
//
//   connection.h       Connection, and the layer's start and shut-down
//   recordset.h        Recordset
//   status.h, variant.h
//   connection_text.h  the grammar of the connection text, and making one
//   provider_file.h    where the database is, its password, and the admission of a file
#pragma once

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/status.h"
#include "platform/ado/variant.h"
