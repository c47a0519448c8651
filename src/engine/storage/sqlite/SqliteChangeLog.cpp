#include "SqliteChangeLog.h"

#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "SqliteValues.h"
#include "TableSchema.h"

#include <QStringList>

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
    SqliteStatement select(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
    select.bind(1, kLogTable);
    return select.step() ? select.int64(0) : 0;
}

void setFrom(sqlite3* db, qint64 seq)
{
    SqliteStatement remove(db, QStringLiteral("DELETE FROM meta WHERE key = 'changes_from'"));
    remove.step();
    SqliteStatement insert(db, QStringLiteral("INSERT INTO meta (key, value) VALUES ('changes_from', ?)"));
    insert.bind(1, QString::number(seq));
    insert.step();
}

void createMissing(sqlite3* db, const QStringList& present)
{
    if (!hasLogTable(db)) {
        execSql(db, QStringLiteral("CREATE TABLE changed_rows (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "row_id INTEGER NOT NULL)"));
    }
    for (const Trigger& trigger : triggers()) {
        if (!present.contains(QLatin1String(trigger.name)))
            execSql(db, trigger.sql);
    }
    // Whatever was missing may have let changes go unlogged: the log starts after its latest entry.
    setFrom(db, latestSeq(db));
}

bool whole(sqlite3* db, const QStringList& present)
{
    for (const Trigger& trigger : triggers()) {
        if (!present.contains(QLatin1String(trigger.name)))
            return false;
    }
    return hasLogTable(db);
}

}  // namespace

void SqliteChangeLog::create(sqlite3* db)
{
    createMissing(db, {});
}

void SqliteChangeLog::ensure(sqlite3* db)
{
    if (whole(db, presentTriggers(db)))
        return;
    SqliteTransaction transaction(db);
    const QStringList present = presentTriggers(db);  // again, under the write lock
    if (whole(db, present))
        return;
    createMissing(db, present);
    transaction.commit();
}

SqliteChangeLog::SqliteChangeLog(sqlite3* db) : db_(db) {}

SqliteChangeLog::~SqliteChangeLog() = default;

qint64 SqliteChangeLog::mark() const
{
    SqliteStatement& exists = cached(
        db_, exists_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'log$%'"));
    {
        const StatementReset reset(exists);
        if (!exists.step() || exists.int64(0) < qint64(triggers().size()))
            return -1;
    }
    SqliteStatement& latest = cached(
        db_, latest_,
        QStringLiteral("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'changed_rows'), 0)"));
    const StatementReset reset(latest);
    return latest.step() ? latest.int64(0) : -1;
}

SqliteChangeLog::Read SqliteChangeLog::since(qint64 mark, int mostRows) const
{
    Read read;
    if (mark < 0)
        return read;
    execSql(db_, QStringLiteral("BEGIN"));
    try {
        read.mark = this->mark();
        if (read.mark >= 0) {
            SqliteStatement& from = cached(
                db_, from_, QStringLiteral("SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'changes_from'"));
            {
                const StatementReset reset(from);
                read.known = from.step() && from.int64(0) <= mark;
            }
            if (read.known && read.mark > mark) {
                SqliteStatement& rows = cached(
                    db_, rows_,
                    QStringLiteral("SELECT DISTINCT row_id FROM changed_rows WHERE seq > ? LIMIT ?"));
                const StatementReset reset(rows);
                rows.bind(1, mark);
                rows.bind(2, mostRows + 1);
                while (rows.step())
                    read.rowIds.push_back(rows.int64(0));
                if (int(read.rowIds.size()) > mostRows) {
                    read.known = false;
                    read.rowIds.clear();
                }
            }
        }
    } catch (...) {
        execSql(db_, QStringLiteral("ROLLBACK"));
        throw;
    }
    execSql(db_, QStringLiteral("COMMIT"));
    return read;
}

}  // namespace engine
