#pragma once

namespace engine {

// The name of an SQLite VFS over the system's default one that opens a table's rollback
// journal only when journalRefusal accepts it, before SQLite reads a byte of it and again once
// it is open (another user may have put it there meanwhile). SQLite looks for a journal to
// play back at every read, so a check at the opening alone would let a journal planted later
// rewrite an open table. A refused journal fails the read or write with SQLITE_CANTOPEN and
// changes nothing. Registered at the first call.
const char* guardedVfsName();

}  // namespace engine
