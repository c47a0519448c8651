#include "SqliteTransaction.h"

#include "SqliteStatement.h"
#include "engine/dataset/TableStore.h"

#include <QString>
#include <sqlite3.h>

namespace engine {

SqliteTransaction::SqliteTransaction(sqlite3* db) : db_(db)
{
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
    open_ = false;
    TableStore::countCommit();  // so that every table asks again whether its rows changed
}

}  // namespace engine
