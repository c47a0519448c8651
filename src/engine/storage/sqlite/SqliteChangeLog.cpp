/*
 * Keeps a log of changed row ids inside the table file. Triggers on the data table add an entry to
 * changed_rows for a row inserted, updated or deleted, and another trigger prunes old entries and
 * records in meta how far back the log still reaches. create and ensure put these parts in place;
 * mark then gives a reader the latest seq, from which it can later ask for what came after.
 * ReadTransaction lets several such reads see one state of the file.
 */
#include "SqliteChangeLog.h"

#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "SqliteValues.h"
#include "TableSchema.h"

#include <QStringList>
#include <sqlite3.h>

namespace engine {

using tablefile::cached;

namespace {

const QString kLogTable = QStringLiteral("changed_rows");

// The triggers by name, each with its statement; the data table's row id is "$id".
struct Trigger {
    const char* name;
    QString sql;
};

std::vector<Trigger> triggers()
{
    const QString id = QLatin1String(TableSchema::idColumn);
    const QString data = QLatin1String(TableSchema::dataTable);
    // An update that moves a row from id 5 to 9 logs both, 9 and then 5. Pruning runs only at
    // every 256th seq, so up to 255 entries more than kKept may be present. At seq 1024 the
    // entries up to 1024 - kKept go and changes_from rises to that number; max() keeps it from
    // falling back, or below its start while the log is still short.
    return {
        {"log$insert", QStringLiteral("CREATE TRIGGER \"log$insert\" AFTER INSERT ON %1 BEGIN "
                                      "INSERT INTO changed_rows (row_id) VALUES (NEW.%2); END")
                           .arg(data, id)},
        {"log$update", QStringLiteral("CREATE TRIGGER \"log$update\" AFTER UPDATE ON %1 BEGIN "
                                      "INSERT INTO changed_rows (row_id) VALUES (NEW.%2); "
                                      "INSERT INTO changed_rows (row_id) SELECT OLD.%2 WHERE OLD.%2 <> NEW.%2; END")
                           .arg(data, id)},
        {"log$delete", QStringLiteral("CREATE TRIGGER \"log$delete\" AFTER DELETE ON %1 BEGIN "
                                      "INSERT INTO changed_rows (row_id) VALUES (OLD.%2); END")
                           .arg(data, id)},
        {"log$prune", QStringLiteral("CREATE TRIGGER \"log$prune\" AFTER INSERT ON changed_rows "
                                     "WHEN NEW.seq % 256 = 0 BEGIN "
                                     "DELETE FROM changed_rows WHERE seq <= NEW.seq - %1; "
                                     "UPDATE meta SET value = max(CAST(value AS INTEGER), NEW.seq - %1) "
                                     "WHERE key = 'changes_from'; END")
                          .arg(SqliteChangeLog::kKept)},
    };
}

QStringList presentTriggers(sqlite3* db)
{
    QStringList names;
    SqliteStatement select(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
    while (select.step())
        names << select.text(0);
    return names;
}

bool hasLogTable(sqlite3* db)
{
    SqliteStatement select(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    select.bind(1, kLogTable);
    return select.step();
}

// The latest seq the log ever gave, pruned entries included.
qint64 latestSeq(sqlite3* db)
{
    // AUTOINCREMENT keeps its highest number here even after the entries are deleted, so a seq is
    // not given twice. No row means that nothing was logged yet.
    SqliteStatement select(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
    select.bind(1, kLogTable);
    return select.step() ? select.int64(0) : 0;
}

void setFrom(sqlite3* db, qint64 seq)
{
    // Deleting first makes this work whether the key is there or not. The value is stored as text,
    // hence the casts where it is read.
    SqliteStatement remove(db, QStringLiteral("DELETE FROM meta WHERE key = 'changes_from'"));
    remove.step();
    SqliteStatement insert(db, QStringLiteral("INSERT INTO meta (key, value) VALUES ('changes_from', ?)"));
    insert.bind(1, QString::number(seq));
    insert.step();
}

void createMissing(sqlite3* db, const QStringList& present)
{
    // The table must come first: the prune trigger is made on it, and latestSeq needs
    // sqlite_sequence, which SQLite creates with the first AUTOINCREMENT table.
    if (!hasLogTable(db)) {
        execSql(db, QStringLiteral("CREATE TABLE changed_rows (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "row_id INTEGER NOT NULL)"));
    }
    for (const Trigger& trigger : triggers()) {
        // Compared by name only: a trigger already there is kept with whatever statement it has.
        if (!present.contains(QLatin1String(trigger.name)))
            execSql(db, trigger.sql);
    }
    // Whatever was missing may have let changes go unlogged: the log starts after its latest entry.
    setFrom(db, latestSeq(db));
}

bool isWhole(sqlite3* db, const QStringList& present)
{
    for (const Trigger& trigger : triggers()) {
        if (!present.contains(QLatin1String(trigger.name)))
            return false;
    }
    if (!hasLogTable(db))
        return false;
    SqliteStatement from(db, QStringLiteral("SELECT 1 FROM meta WHERE key = 'changes_from'"));
    return from.step();
}

}  // namespace

void SqliteChangeLog::create(sqlite3* db)
{
    // Treats every trigger as missing, so the file must not have them yet. Unlike ensure, it opens
    // no transaction of its own.
    createMissing(db, {});
}

void SqliteChangeLog::ensure(sqlite3* db)
{
    // Checked first without a transaction, so that a file already complete is not locked for
    // writing.
    if (isWhole(db, presentTriggers(db)))
        return;
    SqliteTransaction transaction(db);
    const QStringList present = presentTriggers(db);  // again, under the write lock
    // Another connection may have completed the log between the two checks.
    if (isWhole(db, present))
        return;
    createMissing(db, present);
    transaction.commit();
}

SqliteChangeLog::SqliteChangeLog(sqlite3* db) : db_(db) {}

SqliteChangeLog::~SqliteChangeLog() = default;

// The schema cookie in the file's header (4 bytes, big-endian, at offset 40), which every
// change of the schema moves: read without a statement, as the change counter is.
qint64 SqliteChangeLog::schemaCookie() const
{
    sqlite3_file* file = nullptr;
    unsigned char cookie[4];
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xRead(file, cookie, 4, 40) != SQLITE_OK)
        return -1;
    // Bytes 0, 0, 1, 2 give 258. Widening the first byte before the shift keeps the result from
    // going negative, so -1 can only mean that the cookie was not read.
    return qint64(cookie[0]) << 24 | cookie[1] << 16 | cookie[2] << 8 | cookie[3];
}

bool SqliteChangeLog::whole(qint64 now) const
{
    // Triggers cannot come or go without moving the cookie, so the last answer holds while it
    // stands still. An unreadable cookie (-1) never matches, and the triggers are counted again.
    if (now >= 0 && now == wholeAt_)
        return whole_;
    SqliteStatement& triggers = cached(
        db_, triggers_,
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
                       "('log$insert', 'log$update', 'log$delete', 'log$prune')"));
    const StatementReset reset(triggers);
    // Qualified because the local statement hides the function of the same name.
    whole_ = triggers.step() && triggers.int64(0) == qint64(::engine::triggers().size());
    wholeAt_ = now;
    return whole_;
}

qint64 SqliteChangeLog::mark() const
{
    // Without all the triggers, changes may go unlogged and a seq would promise too much, so there
    // is no mark. A whole log that is still empty gives 0, not -1.
    if (!whole())
        return -1;
    SqliteStatement& latest = cached(
        db_, latest_,
        QStringLiteral("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'changed_rows'), 0)"));
    const StatementReset reset(latest);
    return latest.step() ? latest.int64(0) : -1;
}

SqliteChangeLog::ReadTransaction::ReadTransaction(const SqliteChangeLog& log) : log_(log)
{
    // A plain BEGIN takes no lock yet; the first read inside fixes the state that the later ones
    // see.
    SqliteStatement& begin = cached(log_.db_, log_.begin_, QStringLiteral("BEGIN"));
    const StatementReset reset(begin);
    begin.step();
}

SqliteChangeLog::ReadTransaction::~ReadTransaction()
{
    if (open_)
        sqlite3_exec(log_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteChangeLog::ReadTransaction::commit()
{
    SqliteStatement& commit = cached(log_.db_, log_.commit_, QStringLiteral("COMMIT"));
    const StatementReset reset(commit);
    commit.step();
    // Cleared only after the step, so if that throws, the destructor still rolls back.
    open_ = false;
}

}  // namespace engine
