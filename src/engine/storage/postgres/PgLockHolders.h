#pragma once

#include "engine/dataset/LockHolder.h"

#include <QString>
#include <vector>

namespace engine {

class PgConnection;
class PgStoreConnection;

// Who holds a table's lock (PgTableLock) in this database, read from pg_locks, which every
// role may read whole, and from pg_stat_activity, which shows every role the other sessions'
// application names and roles (their addresses and times only to their own role): the login
// and host from the program's application name (PgApplicationName.h), else the session's
// role; the time from the holder's time mark. `exclusiveOnly` for the holder in the way of a
// shared opening. Earliest first; at most a screenful.
std::vector<LockHolder> pgLockHolders(PgConnection& connection, const QString& schema, const QString& table,
                                      bool exclusiveOnly);

// The refusal of the table to an opening (exclusive or not), naming its holders as far as
// they can be read.
[[noreturn]] void throwPgTableLocked(PgStoreConnection& connection, const QString& table, bool askedExclusive);

}  // namespace engine
