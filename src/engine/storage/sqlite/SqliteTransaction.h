#pragma once

#include <QtGlobal>

struct sqlite3;

namespace engine {

// A write transaction: begun at once (so a writer never waits to upgrade a read lock),
// rolled back unless committed. Every write of the store runs in one, and its commit is
// counted (TableStore::commitsMade), so that no write path can forget to.
class SqliteTransaction {
public:
    explicit SqliteTransaction(sqlite3* db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    sqlite3* db_;
    bool open_ = true;
};

}  // namespace engine
