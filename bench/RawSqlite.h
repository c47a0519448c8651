#pragma once

#include <QString>
#include <QVariantList>
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// Plain SQLite on a table file, as a program without the engine would use it: prepared
// statements kept for reuse, a rollback journal with synchronous=FULL and no SQLite mutexes
// (one thread), like the engine's.
class RawSqlite {
public:
    explicit RawSqlite(const QString& path);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    // Prepared on first use, then reset and reused.
    sqlite3_stmt* statement(const std::string& sql);
    void exec(const char* sql);
    // One statement in its own durable transaction.
    void runInTransaction(sqlite3_stmt* statement);
    // Binds QVariant values from position 1: null, integers, doubles, text.
    static void bindAll(sqlite3_stmt* statement, const QVariantList& values);
    // Steps once; true while a row is ready. Throws on failure.
    bool step(sqlite3_stmt* statement);

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace bench
