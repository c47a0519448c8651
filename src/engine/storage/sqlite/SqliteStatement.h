#pragma once

#include "engine/dataset/EngineError.h"

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// A failed SQLite call. Its text is the one shown; the extended result code and SQLite's
// own message let the engine tell a damaged file from a busy or unwritable one.
class SqliteError : public EngineError {
public:
    SqliteError(const QString& shown, int code, const QString& sqliteMessage, int systemError = 0)
        : EngineError(kindOf(code), shown), code_(code), sqliteMessage_(sqliteMessage), systemError_(systemError) {}
    int code() const { return code_; }  // extended result code
    const QString& sqliteMessage() const { return sqliteMessage_; }
    int systemError() const { return systemError_; }  // the errno behind it, 0 when none

    // The disk, not the data: full, read-only, failing. Such a failure is never a row's fault.
    bool isStorageFailure() const;
    // The same failure told as one of writing `file` (the name the user knows it by).
    SqliteError forFile(const QString& file) const;

private:
    // A unique index conflict is a key violation; the rest are told apart by code().
    static Kind kindOf(int code);

    int code_;
    QString sqliteMessage_;
    int systemError_;
};

// Throws the SqliteError for a failed SQLite call: "Key violation" for a unique index
// conflict; for a failure of the disk what happened and the file's full path ("The disk is
// full while writing /path/lek_list.DB"); otherwise SQLite's message with the file name.
[[noreturn]] void throwSqliteError(sqlite3* db, int resultCode);

// Runs SQL without parameters or results (DDL, pragmas, transaction control).
void execSql(sqlite3* db, const QString& sql);

// A prepared statement, finalized on destruction. Values are bound from QVariant:
// null as NULL, integers as INTEGER, floating numbers as REAL, text as TEXT.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int position, const QVariant& value);  // 1-based
    void bindAll(const QVariantList& values);
    // True while a row is ready; false when done. Throws on failure.
    bool step();
    // Ready for another run, with no bindings; a reused statement must be reset so that
    // it keeps no read transaction open between uses.
    void reset();

    bool isNull(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int storageClass(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;

    sqlite3* db() const { return db_; }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Resets a reused statement when the scope ends, also when it ends by an exception.
class StatementReset {
public:
    explicit StatementReset(SqliteStatement& statement) : statement_(statement) {}
    ~StatementReset() { statement_.reset(); }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    SqliteStatement& statement_;
};

}  // namespace engine
