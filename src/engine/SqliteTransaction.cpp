/*
 * Runs a write transaction for the object's lifetime and rolls back unless commit() succeeded.
 */
#include "SqliteTransaction.h"

#include "SqliteStatement.h"

#include <QString>
#include <atomic>
#include <sqlite3.h>

namespace engine {

namespace {
std::atomic<quint64> committed{0};
}

SqliteTransaction::SqliteTransaction(sqlite3* db) : db_(db)
{
    // IMMEDIATE takes the write lock now rather than at the first write.
    execSql(db_, QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (open_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    execSql(db_, QStringLiteral("COMMIT"));
    // A COMMIT that throws skips this, so the destructor still rolls back.
    open_ = false;
    ++committed;
}

quint64 SqliteTransaction::commits()
{
    return committed;
}

}  // namespace engine
