#pragma once
// SQLite's connections and statements, each owned by one object that hands it back to SQLite
// (statements before the connection they belong to: declare the connection first).
#include <sqlite3.h>

#include "base/free_with.h"

namespace velmorin {

using SqliteConnection = OwnedBy<sqlite3, sqlite3_close>;
using SqliteStatement = OwnedBy<sqlite3_stmt, sqlite3_finalize>;

}  // namespace velmorin
