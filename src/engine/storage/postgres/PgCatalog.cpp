/*
 * Keeps one metadata row per table and turns it to and from an Entry, with the field and index
 * lists stored as JSON text. Reads check the schema's ownership first, unless the caller says the
 * table is known, and treat missing metadata as no entry. ensure has to run before the first
 * insert, since it makes the metadata table and the function that the trigger from triggerSql
 * calls. Row writes raise the change counter through that trigger, while setIndexes and
 * setVerifier raise it in their own UPDATE.
 */
#include "PgCatalog.h"

#include "PgError.h"
#include "PgOwnership.h"
#include "PgParams.h"
#include "PgStoreConnection.h"
#include "PgTableLock.h"
#include "PgTypes.h"
#include "engine/dataset/EngineError.h"
#include "engine/storage/SqlIdentifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace engine {

namespace {

// These names are stored in the field lists, so changing one would make lists already written
// unreadable.
const char* typeName(FieldType type)
{
    switch (type) {
    case FieldType::Int16:
        return "Int16";
    case FieldType::UInt16:
        return "UInt16";
    case FieldType::Int32:
        return "Int32";
    case FieldType::Text:
        return "Text";
    case FieldType::Money:
        return "Money";
    }
    return "";
}

std::optional<FieldType> typeNamed(const QString& name)
{
    // This list stands apart from the switch in typeName: a type added only there would be written
    // but refused as damaged when read back.
    for (const FieldType type : {FieldType::Int16, FieldType::UInt16, FieldType::Int32, FieldType::Text, FieldType::Money}) {
        if (name == QLatin1String(typeName(type)))
            return type;
    }
    return std::nullopt;
}

EngineError damaged(const PgStoreConnection& connection, const QString& table, const QString& reason)
{
    return EngineError(QStringLiteral("%1 is damaged: %2").arg(connection.tableLocation(table), reason));
}

QJsonArray arrayIn(const PgStoreConnection& connection, const QString& table, const QString& text, const char* what)
{
    QJsonParseError error;
    // Valid JSON that is not an array, such as an object, is refused like a syntax error.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw damaged(connection, table, QStringLiteral("its %1 cannot be read").arg(QLatin1String(what)));
    return document.array();
}

QList<FieldDef> fieldsFrom(const PgStoreConnection& connection, const QString& table, const QString& text)
{
    QList<FieldDef> fields;
    for (const QJsonValue& item : arrayIn(connection, table, text, "field list")) {
        // An item that is not an object converts to an empty one, so its type and name come out
        // empty and the check below refuses it.
        const QJsonObject object = item.toObject();
        const std::optional<FieldType> type = typeNamed(object.value(QLatin1String("type")).toString());
        const QString name = object.value(QLatin1String("name")).toString();
        if (!type || name.isEmpty())
            throw damaged(connection, table, QStringLiteral("its field list cannot be read"));
        fields << FieldDef{name, *type, object.value(QLatin1String("size")).toInt(),
                           object.value(QLatin1String("required")).toBool()};
    }
    // An empty array parses well but describes no table; an empty index list, by contrast, is
    // accepted.
    if (fields.isEmpty())
        throw damaged(connection, table, QStringLiteral("it has no fields"));
    return fields;
}

QList<PgCatalog::StoredIndex> indexesFrom(const PgStoreConnection& connection, const QString& table, const QString& text)
{
    QList<PgCatalog::StoredIndex> indexes;
    for (const QJsonValue& item : arrayIn(connection, table, text, "index list")) {
        const QJsonObject object = item.toObject();
        // Only the server's name for the index is required here; an empty index name passes.
        const QString sqlName = object.value(QLatin1String("sql")).toString();
        if (sqlName.isEmpty())
            throw damaged(connection, table, QStringLiteral("its index list cannot be read"));
        indexes << PgCatalog::StoredIndex{{object.value(QLatin1String("name")).toString(),
                                           object.value(QLatin1String("fields")).toString(),
                                           IndexOptions(object.value(QLatin1String("options")).toInt())},
                                          sqlName};
    }
    return indexes;
}

PgParams named(const QString& table)
{
    // The table's name is $1 in the statements that look up a row; setIndexes and setVerifier
    // append their value after it as $2.
    PgParams params;
    params.addText(table);
    return params;
}

}  // namespace

QString PgCatalog::fieldsText(const QList<FieldDef>& fields)
{
    // The array keeps the list's order, and fieldsFrom reads it back in that order, so field
    // positions survive the round trip.
    QJsonArray array;
    for (const FieldDef& field : fields) {
        array.append(QJsonObject{{QStringLiteral("name"), field.name},
                                 {QStringLiteral("type"), QLatin1String(typeName(field.type))},
                                 {QStringLiteral("size"), field.size},
                                 {QStringLiteral("required"), field.required}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString PgCatalog::indexesText(const QList<StoredIndex>& indexes)
{
    QJsonArray array;
    for (const StoredIndex& index : indexes) {
        array.append(QJsonObject{{QStringLiteral("name"), index.def.name},
                                 {QStringLiteral("fields"), index.def.fields},
                                 {QStringLiteral("options"), int(index.def.options.toInt())},
                                 {QStringLiteral("sql"), index.sqlName}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

IndexDefList PgCatalog::definitions(const QList<StoredIndex>& indexes)
{
    IndexDefList result;
    for (const StoredIndex& index : indexes)
        result << index.def;
    return result;
}

// The metadata table is read only once it is known to be the program's: behind its name a
// view of another role's would run that role's functions with the reader's rights.
bool PgCatalog::hasTable(PgStoreConnection& connection, const QString& table)
{
    const PgOwnership ownership = PgOwnership::read(connection);
    ownership.requireSafeSchema();
    if (!ownership.metadataExists())
        return false;
    // Answers from the metadata row alone: a table on the server without a row here counts as
    // absent.
    return connection.run(QStringLiteral("SELECT 1 FROM %1 WHERE table_name = $1").arg(connection.qualified(QLatin1String(tableName))),
                          named(table), true)
               .rows() > 0;
}

std::optional<PgCatalog::Entry> PgCatalog::read(PgStoreConnection& connection, const QString& table, bool known)
{
    // The check comes before the query because selecting from a metadata table that does not exist
    // would be a server error, not an empty answer.
    if (!known) {
        const PgOwnership ownership = PgOwnership::read(connection);
        ownership.requireSafeSchema();
        if (!ownership.metadataExists())
            return std::nullopt;
    }
    // Built from the same two halves that a batched read uses, so both ways ask for and interpret
    // the row alike.
    const PgStoreConnection::Query asked = entryQuery(connection, table);
    return entryFrom(connection, table, connection.run(asked.sql, asked.params, true, asked.results));
}

PgStoreConnection::Query PgCatalog::entryQuery(const PgStoreConnection& connection, const QString& table)
{
    // entryFrom reads these columns by number, 0 for format_version to 4 for changes, so a change
    // of order here must be made there too.
    return {QStringLiteral("SELECT format_version, fields, indexes, verifier, changes FROM %1 WHERE table_name = $1")
                .arg(connection.qualified(QLatin1String(tableName))),
            named(table), PgConnection::Format::Binary, {}};
}

std::optional<PgCatalog::Entry> PgCatalog::entryFrom(const PgStoreConnection& connection, const QString& table,
                                                     const PgResult& row)
{
    // table_name is the primary key, so there is one row or none, and none means no such table
    // rather than damage.
    if (row.rows() == 0)
        return std::nullopt;
    Entry entry;
    entry.version = row.int32(0, 0);
    // Tested before the lists are parsed, so that a later layout is reported as newer and not as
    // damaged: with formatVersion 1, a row saying 2 stops here.
    if (entry.version > formatVersion) {
        throw EngineError(
            QStringLiteral("%1 was made by a newer version of the program").arg(connection.tableLocation(table)));
    }
    entry.fields = fieldsFrom(connection, table, row.text(0, 1));
    entry.indexes = indexesFrom(connection, table, row.text(0, 2));
    // NULL leaves the verifier empty, which is how an Entry says the table is unprotected.
    if (!row.isNull(0, 3))
        entry.verifier = row.bytes(0, 3);
    entry.changes = row.int64(0, 4);
    return entry;
}

QStringList PgCatalog::tableNames(PgStoreConnection& connection)
{
    QStringList names;
    const PgOwnership ownership = PgOwnership::read(connection);
    ownership.requireSafeSchema();
    if (!ownership.metadataExists())
        return names;
    const PgResult rows = connection.run(
        QStringLiteral("SELECT table_name FROM %1").arg(connection.qualified(QLatin1String(tableName))), PgParams(), false);
    for (int i = 0; i < rows.rows(); ++i)
        names << rows.text(i, 0);
    // Sorted here rather than by the server, so the order does not depend on the database's
    // collation; it goes by character code, "B" before "a".
    names.sort();
    return names;
}

void PgCatalog::ensure(PgStoreConnection& connection)
{
    const QString meta = connection.qualified(QLatin1String(tableName));
    // Two workstations making their first tables at once would both try to make these: the
    // second waits for the first's transaction (IF NOT EXISTS alone still races).
    PgParams key;
    key.addInt64(PgTableLock::keyFor(connection.schema(), QLatin1String(tableName)));
    // The lock lasts until the caller's transaction ends. Without an open transaction it would be
    // gone as soon as this statement finished, before the CREATE it guards.
    connection.run(QStringLiteral("SELECT pg_advisory_xact_lock($1)"), key, true);
    // IF NOT EXISTS leaves a table already there as it is, so a column added to this text would
    // not reach schemas that have one.
    connection.run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_name text PRIMARY KEY, "
                                  "format_version integer NOT NULL, fields text NOT NULL, indexes text NOT NULL, "
                                  "verifier bytea, changes bigint NOT NULL DEFAULT 0)")
                       .arg(meta));
    // The counter's upkeep, with the metadata table's name fixed in it, so its plan is made
    // once. It runs with the owner's rights (writers need none on the metadata) and its own
    // search_path (a writer's could bring in operators of another role's); nobody may call it
    // but its triggers.
    const QString function = connection.qualified(QLatin1String(triggerName));
    // Replacing the function keeps the triggers that call it attached. New functions may be run by
    // PUBLIC by default, hence the REVOKE; a trigger that fires does not check that right, so
    // writers are not stopped by it.
    connection.run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql "
                                  "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $body$%2$body$; "
                                  "REVOKE ALL ON FUNCTION %1() FROM PUBLIC")
                       .arg(function, counterFunctionBody(connection)));
}

QString PgCatalog::counterFunctionBody(const PgStoreConnection& connection)
{
    // TG_TABLE_NAME is the table whose trigger fired, so one function serves them all, provided
    // table_name holds the table's exact name on the server. The result of an AFTER trigger is
    // ignored, so NULL will do.
    return QStringLiteral(" BEGIN UPDATE %1 SET changes = changes + 1 WHERE table_name = TG_TABLE_NAME; RETURN NULL; END ")
        .arg(connection.qualified(QLatin1String(tableName)));
}

QString PgCatalog::triggerSql(const PgStoreConnection& connection, const QString& table)
{
    // Fires once per statement, whatever the number of rows: an UPDATE of 500 rows adds 1 to the
    // counter, and so does one that matches none.
    return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2 "
                          "FOR EACH STATEMENT EXECUTE FUNCTION %3()")
        .arg(quoteIdentifier(QLatin1String(triggerName)), connection.qualified(table),
             connection.qualified(QLatin1String(triggerName)));
}

void PgCatalog::insert(PgStoreConnection& connection, const QString& table, const Entry& entry)
{
    PgParams params;
    // The order of these calls is the order of $1 to $4, and the verifier follows as $5.
    // entry.changes is not written: a new row starts at the column's default of 0.
    params.addText(table).addInt32(entry.version).addText(fieldsText(entry.fields)).addText(indexesText(entry.indexes));
    entry.verifier.isEmpty() ? params.addNull(pgtype::Bytea) : params.addBytes(entry.verifier);
    connection.run(QStringLiteral("INSERT INTO %1 (table_name, format_version, fields, indexes, verifier) "
                                  "VALUES ($1, $2, $3, $4, $5)")
                       .arg(connection.qualified(QLatin1String(tableName))),
                   params, false);
    // Without a verifier no statement is sent, so a mark already on the table would stay.
    if (!entry.verifier.isEmpty())
        markProtected(connection, table, true);
}

void PgCatalog::remove(PgStoreConnection& connection, const QString& table)
{
    // Removes only the metadata row, not the table itself; a name without a row is no error.
    connection.run(QStringLiteral("DELETE FROM %1 WHERE table_name = $1").arg(connection.qualified(QLatin1String(tableName))),
                   named(table), false);
}

void PgCatalog::setIndexes(PgStoreConnection& connection, const QString& table, const QList<StoredIndex>& indexes)
{
    PgParams params = named(table);
    params.addText(indexesText(indexes));
    // The counter's trigger sits on the tables and does not fire for this row, so the count is
    // raised here; otherwise a session comparing counters would miss the new indexes.
    connection.run(QStringLiteral("UPDATE %1 SET indexes = $2, changes = changes + 1 WHERE table_name = $1")
                       .arg(connection.qualified(QLatin1String(tableName))),
                   params, false);
}

void PgCatalog::setVerifier(PgStoreConnection& connection, const QString& table, const QByteArray& verifier)
{
    PgParams params = named(table);
    verifier.isEmpty() ? params.addNull(pgtype::Bytea) : params.addBytes(verifier);
    connection.run(QStringLiteral("UPDATE %1 SET verifier = $2, changes = changes + 1 WHERE table_name = $1")
                       .arg(connection.qualified(QLatin1String(tableName))),
                   params, false);
    // Row and mark change in two statements, so only a surrounding transaction keeps them in step.
    // A mark left behind without its verifier would get the table refused at opening.
    markProtected(connection, table, !verifier.isEmpty());
}

// A constant text: nothing of the user's reaches the statement but the quoted table name.
void PgCatalog::markProtected(PgStoreConnection& connection, const QString& table, bool isProtected)
{
    // COMMENT takes no bound parameters, so the mark is written in as a literal and must hold no
    // single quote. NULL takes the comment away.
    connection.run(QStringLiteral("COMMENT ON TABLE %1 IS %2")
                       .arg(connection.qualified(table),
                            isProtected ? QStringLiteral("'%1'").arg(QLatin1String(protectedMark)) : QStringLiteral("NULL")));
}

// Both counters are kept by the program's "lorvak$changed..." functions, which the server's
// account of the failure names.
bool PgCatalog::counterOverflowed(const PgError& error)
{
    // 22003 is also what a row's own out-of-range number gives, so the code alone is not enough.
    // The trigger's name is also the start of "lorvak$changed$log", so one test covers both
    // counters.
    return error.sqlState() == "22003" && error.context().contains(QLatin1String(triggerName));
}

QString PgCatalog::changesSql(const PgStoreConnection& connection)
{
    // Makes no ownership check and expects the metadata table to exist; a table whose entry is
    // gone gives no row rather than 0.
    return QStringLiteral("SELECT changes FROM %1 WHERE table_name = $1").arg(connection.qualified(QLatin1String(tableName)));
}

}  // namespace engine
