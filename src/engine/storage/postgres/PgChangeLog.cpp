/*
 * Installs and looks after statement triggers that number each writing statement on a table and
 * list the row ids it touched. attach() builds the two log tables, the shared trigger function and
 * a table's four triggers, then writes its version row. From there the server does the logging
 * inside each writer's transaction, with no call from this code. ensure() checks with isWhole()
 * and calls attach() only where something is missing, while forget() clears a dropped table's
 * entries. Everything is keyed by the bare table name, which the trigger function sees as
 * TG_TABLE_NAME.
 */
#include "PgChangeLog.h"

#include "PgCatalog.h"
#include "PgParams.h"
#include "PgStoreConnection.h"
#include "PgTableLock.h"
#include "PgTransaction.h"
#include "engine/dataset/EngineError.h"
#include "engine/storage/SqlIdentifier.h"

namespace engine {

namespace {

// One statement trigger as attach() creates it; the three texts are pasted into CREATE TRIGGER.
struct LogTrigger {
    const char* name;
    const char* event;
    // Goes straight before FOR EACH STATEMENT, so a text that is not empty must end in a space.
    const char* transitions;
};

// The aliases must match those in functionSql(), which reads the rows through them. An event may
// name only the transition tables PostgreSQL gives it: no old rows for INSERT, no new ones for
// DELETE, neither for TRUNCATE.
const LogTrigger kTriggers[] = {
    {PgCatalog::logTriggerNames[0], "INSERT", "REFERENCING NEW TABLE AS \"lorvak$new\" "},
    {PgCatalog::logTriggerNames[1], "UPDATE", "REFERENCING OLD TABLE AS \"lorvak$old\" NEW TABLE AS \"lorvak$new\" "},
    {PgCatalog::logTriggerNames[2], "DELETE", "REFERENCING OLD TABLE AS \"lorvak$old\" "},
    {PgCatalog::logTriggerNames[3], "TRUNCATE", ""},
};

// The entries of one statement: the rows' ids, or one null entry when they cannot be listed.
// Every name fully qualified, under a fixed search_path, with the rights of the schema's owner.
QString functionSql(const PgStoreConnection& connection)
{
    const QString log = connection.qualified(QLatin1String(PgChangeLog::logTable));
    const QString at = connection.qualified(QLatin1String(PgChangeLog::versionTable));
    // The first UPDATE raises the version and holds the row's lock until the writer ends; without
    // a version row nothing is logged. Counting stops at kMostListed + 1: 1024 rows give 1024
    // entries, 1025 give a single null one. A statement that touched no row still uses up a
    // version. UNION lists an id once when an update kept it, and both ids when it changed. At
    // version 512 entries up to 256 go and "$kept_from" becomes 256; at version 16 the bound is
    // -240, so nothing goes and greatest() keeps the old value.
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $body$ "
               "DECLARE v bigint; listed bigint := 0; "
               "BEGIN "
               "UPDATE %3 SET \"$version\" = \"$version\" + 1 WHERE \"$table\" = TG_TABLE_NAME RETURNING \"$version\" INTO v; "
               "IF NOT FOUND THEN RETURN NULL; END IF; "
               "IF TG_OP = 'INSERT' THEN "
               "  SELECT count(*) INTO listed FROM (SELECT 1 FROM \"lorvak$new\" LIMIT %4 + 1) s; "
               "  IF listed <= %4 THEN INSERT INTO %2 SELECT TG_TABLE_NAME, v, n.\"$id\" FROM \"lorvak$new\" n; END IF; "
               "ELSIF TG_OP = 'UPDATE' THEN "
               "  SELECT count(*) INTO listed FROM (SELECT 1 FROM \"lorvak$new\" LIMIT %4 + 1) s; "
               "  IF listed <= %4 THEN INSERT INTO %2 SELECT TG_TABLE_NAME, v, n.\"$id\" FROM \"lorvak$new\" n "
               "    UNION SELECT TG_TABLE_NAME, v, o.\"$id\" FROM \"lorvak$old\" o; END IF; "
               "ELSIF TG_OP = 'DELETE' THEN "
               "  SELECT count(*) INTO listed FROM (SELECT 1 FROM \"lorvak$old\" LIMIT %4 + 1) s; "
               "  IF listed <= %4 THEN INSERT INTO %2 SELECT TG_TABLE_NAME, v, o.\"$id\" FROM \"lorvak$old\" o; END IF; "
               "ELSE listed := %4 + 1; "
               "END IF; "
               "IF listed > %4 THEN INSERT INTO %2 VALUES (TG_TABLE_NAME, v, NULL); END IF; "
               "IF v % 16 = 0 THEN "
               "  DELETE FROM %2 WHERE \"$table\" = TG_TABLE_NAME AND \"$version\" <= v - %5; "
               "  UPDATE %3 SET \"$kept_from\" = greatest(\"$kept_from\", v - %5) WHERE \"$table\" = TG_TABLE_NAME; "
               "END IF; "
               "RETURN NULL; END $body$")
        .arg(connection.qualified(QLatin1String(PgChangeLog::functionName)), log, at)
        .arg(PgChangeLog::kMostListed)
        .arg(PgChangeLog::kKept);
}

// The value for $1 in the log's statements: the name without schema or quotes, since it has to
// equal TG_TABLE_NAME.
PgParams named(const QString& table)
{
    PgParams params;
    params.addText(table);
    return params;
}

}  // namespace

const QStringList& PgChangeLog::triggerNames()
{
    // Built once, on the first call, from kTriggers, so isWhole() looks for exactly the triggers
    // attach() creates.
    static const QStringList names = [] {
        QStringList all;
        for (const LogTrigger& trigger : kTriggers)
            all << QLatin1String(trigger.name);
        return all;
    }();
    return names;
}

void PgChangeLog::attach(PgStoreConnection& connection, const QString& table)
{
    const QString log = connection.qualified(QLatin1String(logTable));
    const QString at = connection.qualified(QLatin1String(versionTable));
    connection.run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"$table\" text NOT NULL, "
                                  "\"$version\" bigint NOT NULL, \"$row\" bigint)")
                       .arg(log));
    // The index name carries no schema because PostgreSQL puts an index in its table's schema and
    // accepts no other there. Pruning finds its entries by these two columns.
    connection.run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"$table\", \"$version\")")
                       .arg(quoteIdentifier(QStringLiteral("lorvak$changes$by_version")), log));
    connection.run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"$table\" text PRIMARY KEY, "
                                  "\"$version\" bigint NOT NULL, \"$kept_from\" bigint NOT NULL)")
                       .arg(at));
    // Has to come before the triggers, which name the function. All tables of the schema share it,
    // so replacing it changes the logging of those attached earlier too.
    connection.run(functionSql(connection));
    // With the owner's rights, as the change counter's: writers of rows only read the log.
    connection.run(QStringLiteral("REVOKE ALL ON FUNCTION %1() FROM PUBLIC")
                       .arg(connection.qualified(QLatin1String(functionName))));
    // Dropped first because CREATE TRIGGER fails on a name already taken, and a table may still
    // have some of its triggers.
    for (const LogTrigger& trigger : kTriggers) {
        connection.run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                           .arg(quoteIdentifier(QLatin1String(trigger.name)), connection.qualified(table)));
        connection.run(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 %4FOR EACH STATEMENT EXECUTE FUNCTION %5()")
                           .arg(quoteIdentifier(QLatin1String(trigger.name)), QLatin1String(trigger.event),
                                connection.qualified(table), QLatin1String(trigger.transitions),
                                connection.qualified(QLatin1String(functionName))));
    }
    // Versions go on from where an earlier log of the name left off, and never come back.
    connection.run(QStringLiteral("INSERT INTO %1 VALUES ($1, 1, 1) ON CONFLICT (\"$table\") DO UPDATE "
                                  "SET \"$version\" = %1.\"$version\" + 1, \"$kept_from\" = %1.\"$version\" + 1")
                       .arg(at),
                   named(table), false);
}

bool PgChangeLog::isWhole(PgStoreConnection& connection, const QString& table)
{
    PgParams params;
    params.addText(connection.qualified(table)).addText(connection.qualified(QLatin1String(versionTable)));
    // An array literal such as {a,b}, cast to text[] in the query. The names go in unquoted, so
    // they must hold no comma, brace, quote, backslash or space.
    params.addText(u'{' + triggerNames().join(u',') + u'}');
    // to_regclass gives null for a missing table where a plain reference would raise an error; a
    // missing data table then simply counts no triggers.
    const bool triggers =
        connection
            .run(QStringLiteral("SELECT to_regclass($2) IS NOT NULL AND (SELECT count(*) FROM pg_trigger "
                                "WHERE tgrelid = to_regclass($1) AND tgname = ANY($3::text[])) = %1")
                     .arg(triggerNames().size()),
                 params, true)
            .boolean(0, 0);
    // The order matters: the version row is read only once its table is known to exist.
    return triggers && hasVersionRow(connection, table);
}

bool PgChangeLog::hasVersionRow(PgStoreConnection& connection, const QString& table)
{
    return connection.run(markSql(connection), named(table), true).rows() > 0;
}

PgStoreConnection::Query PgChangeLog::versionRowQuery(const PgStoreConnection& connection, const QString& table)
{
    return {markSql(connection), named(table), PgConnection::Format::Binary, {}};
}

bool PgChangeLog::ensure(PgStoreConnection& connection, const QString& table)
{
    // Checked without the lock, so the usual case costs only reads. Two sessions may both find the
    // log incomplete; the second then attaches again after the first, which only moves the version
    // on by one.
    if (isWhole(connection, table))
        return true;
    try {
        PgTransaction transaction(connection.connection());
        PgParams key;
        key.addInt64(PgTableLock::keyFor(connection.schema(), QLatin1String(PgCatalog::tableName)));
        // Held until the transaction ends, so no unlock is needed. It comes before attach()
        // because CREATE TABLE IF NOT EXISTS can still fail when two sessions run it at once.
        connection.run(QStringLiteral("SELECT pg_advisory_xact_lock($1)"), key, true);
        attach(connection, table);
        transaction.commit();
    } catch (const EngineError&) {
        // A lost connection is passed on, since the caller could not go on without a log either.
        if (connection.connection().isLost())
            throw;
        return false;  // rolled back: the table goes on without a log
    }
    connection.tablesReplaced();  // the log's tables may be new: statements about them anew
    return true;
}

void PgChangeLog::forget(PgStoreConnection& connection, const QString& table)
{
    const QString log = connection.qualified(QLatin1String(logTable));
    PgParams where;
    where.addText(log);
    // Asked first because a DELETE on a missing table would fail and abort the caller's whole
    // transaction.
    if (!connection.run(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), where, true).boolean(0, 0))
        return;  // a schema made before the log
    connection.run(QStringLiteral("DELETE FROM %1 WHERE \"$table\" = $1").arg(log), named(table), false);
}

QString PgChangeLog::markSql(const PgStoreConnection& connection)
{
    // A plain read: it does not wait for a writer holding the row, and shows the last committed
    // version or the one this transaction wrote itself.
    return QStringLiteral("SELECT \"$version\" FROM %1 WHERE \"$table\" = $1")
        .arg(connection.qualified(QLatin1String(versionTable)));
}

}  // namespace engine
