/*
 * Wraps one SQLite connection and a cache of prepared statements keyed by their SQL text. Callers
 * fetch a statement, bind values to it, then step it themselves or pass it to runInTransaction().
 * The cache owns the statements, so callers must not finalize them, and fetching the same text
 * again rewinds the one already handed out.
 */
#include "RawSqlite.h"

#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

RawSqlite::RawSqlite(const QString& path)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(db_, "open");
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode = DELETE");
    exec("PRAGMA synchronous = FULL");
}

RawSqlite::~RawSqlite()
{
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

sqlite3_stmt* RawSqlite::statement(const std::string& sql)
{
    // A new entry starts as null, and a failed prepare leaves it null, so a later call tries
    // again.
    sqlite3_stmt*& slot = statements_[sql];
    if (!slot) {
        if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &slot, nullptr) != SQLITE_OK)
            fail(db_, sql.c_str());
    } else {
        sqlite3_reset(slot);
        // sqlite3_reset keeps the old bindings, so they are cleared separately; an unbound
        // parameter then reads as NULL.
        sqlite3_clear_bindings(slot);
    }
    return slot;
}

void RawSqlite::exec(const char* sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_, sql);
}

void RawSqlite::runInTransaction(sqlite3_stmt* statement)
{
    sqlite3_stmt* begin = this->statement("BEGIN");
    step(begin);
    try {
        step(statement);
        // Ends the statement before COMMIT, which SQLite refuses while a write is still pending.
        sqlite3_reset(statement);
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
    step(this->statement("COMMIT"));
}

void RawSqlite::bindAll(sqlite3_stmt* statement, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const int position = i + 1;
        if (value.isNull()) {
            sqlite3_bind_null(statement, position);
        } else if (value.typeId() == QMetaType::Double) {
            sqlite3_bind_double(statement, position, value.toDouble());
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte array dies
            // at the end of this block.
            sqlite3_bind_text(statement, position, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            // Whatever is not null, a double or a string is bound as a 64-bit integer.
            sqlite3_bind_int64(statement, position, value.toLongLong());
        }
    }
}

bool RawSqlite::step(sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(sqlite3_db_handle(statement), "step");
    return false;
}

}  // namespace bench
