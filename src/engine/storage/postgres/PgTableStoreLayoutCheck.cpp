#include "PgTableStore.h"

#include "PgCatalog.h"
#include "PgChangeLog.h"
#include "PgLayout.h"
#include "PgSortKeyFunction.h"
#include "PgStoreConnection.h"
#include "engine/dataset/EngineError.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>
#include <string_view>

// The opening's check of a table on the server against its layout, all it reads in one round
// trip: what someone changed by hand past the program is refused as damage, never read as
// something else.

namespace engine {

namespace {

// What checkLayout compares with the layout, in one round trip: the table's oid (null when
// it is missing), its columns, range checks, indexes and triggers. $1 the table's qualified name.
const char* const kLayoutSql = R"sql(
WITH t AS (SELECT to_regclass($1) AS oid)
SELECT json_build_object(
  'oid', (SELECT t.oid::bigint FROM t),
  'columns', (SELECT json_agg(json_build_object(
      'name', a.attname, 'type', format_type(a.atttypid, a.atttypmod), 'notNull', a.attnotnull,
      'collation', CASE WHEN a.attcollation IN (0, 100) THEN '' ELSE co.collname::text END,
      'identity', a.attidentity::text) ORDER BY a.attnum)
    FROM t, pg_attribute a LEFT JOIN pg_collation co ON co.oid = a.attcollation
    WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped),
  'checks', (SELECT json_agg(json_build_object(
      'column', a.attname,
      'asMade', CASE WHEN c.convalidated AND cardinality(c.conkey) = 1 AND a.attname IS NOT NULL
                THEN pg_get_constraintdef(c.oid) = format('CHECK (((%1$I >= 0) AND (%1$I <= 65535)))', a.attname)
                ELSE false END))
    FROM t, pg_constraint c LEFT JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1]
    WHERE c.conrelid = t.oid AND c.contype = 'c'),
  'indexes', (SELECT json_agg(json_build_object(
      'name', ic.relname, 'unique', i.indisunique, 'keys', i.indnkeyatts,
      'whole', i.indpred IS NULL AND i.indexprs IS NULL AND i.indisvalid AND i.indisready,
      'columns', (SELECT json_agg(a.attname ORDER BY k.n)
                  FROM unnest(i.indkey::int2[]) WITH ORDINALITY k(attnum, n)
                  JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum)))
    FROM t, pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid
    WHERE i.indrelid = t.oid),
  'triggers', (SELECT json_agg(json_build_object(
      'name', tg.tgname, 'type', tg.tgtype, 'enabled', tg.tgenabled::text, 'function', p.proname,
      'conditional', tg.tgqual IS NOT NULL))
    FROM t, pg_trigger tg JOIN pg_proc p ON p.oid = tg.tgfoid
    WHERE tg.tgrelid = t.oid AND NOT tg.tgisinternal))::text
)sql";

static_assert(std::string_view(PgCatalog::programTriggers[1].function) == PgSortKeyFunction::triggerFunctionName);
static_assert(std::string_view(PgCatalog::programTriggers[2].function) == PgChangeLog::functionName);

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// The columns as the layout makes them, the row id handed out by the server alone
// (GENERATED ALWAYS) and no other column filled by it.
std::optional<QString> columnsDiffer(const QJsonArray& columns, const PgLayout& layout)
{
    const std::vector<PgLayout::Column> expected = layout.expectedColumns();
    bool matches = columns.size() == qsizetype(expected.size());
    for (qsizetype i = 0; matches && i < columns.size(); ++i) {
        const QJsonObject column = columns[i].toObject();
        const PgLayout::Column found{text(column, "name"), text(column, "type"),
                                     column.value(QLatin1String("notNull")).toBool(), text(column, "collation")};
        matches = found == expected[size_t(i)];
    }
    if (!matches)
        return QStringLiteral("its table on the server does not match its field list");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (text(columns[i].toObject(), "identity") != QLatin1String(i == 0 ? "a" : ""))
            return QStringLiteral("the row ids of its table on the server are not the server's own");
    }
    return std::nullopt;
}

// Exactly one range check for each UInt16 field, as the program makes it, and no other.
std::optional<QString> checksDiffer(const QJsonArray& checks, const PgLayout& layout)
{
    QStringList wanted;
    for (const FieldDef& field : layout.fields()) {
        if (field.type == FieldType::UInt16)
            wanted << field.name;
    }
    QStringList found;
    for (const QJsonValue& item : checks) {
        if (!item.toObject().value(QLatin1String("asMade")).toBool())
            found << QString();  // matches no field's
        else
            found << text(item.toObject(), "column");
    }
    wanted.sort();
    found.sort();
    if (found != wanted)
        return QStringLiteral("the value checks of its table on the server were changed");
    return std::nullopt;
}

// Each index there under its name, over its columns, unique where the program made it so,
// whole (no condition, no expression) and in use; the row id's own one too. A unique index
// carries the row id beside its key columns, or, made by an earlier version, nothing.
std::optional<QString> indexesDiffer(const QJsonArray& indexes, const QString& table, const PgLayout& layout,
                                     const QList<PgCatalog::StoredIndex>& stored)
{
    QHash<QString, QJsonObject> onServer;
    for (const QJsonValue& item : indexes)
        onServer.insert(text(item.toObject(), "name"), item.toObject());
    struct Wanted {
        QString name;
        bool unique;
        QStringList columns;
    };
    QList<Wanted> wanted{{PgLayout::idKeyName(table), true, {QStringLiteral("$id")}}};
    for (const PgCatalog::StoredIndex& index : stored)
        wanted.append({index.sqlName, PgLayout::isUnique(index.def), layout.indexColumnNames(index.def)});
    for (const Wanted& index : wanted) {
        const auto found = onServer.constFind(index.name);
        if (found == onServer.cend())
            return QStringLiteral("its index %1 is missing on the server").arg(index.name);
        QStringList columns;
        for (const QJsonValue& column : found->value(QLatin1String("columns")).toArray())
            columns << column.toString();
        const qsizetype keys = found->value(QLatin1String("keys")).toInt();
        const bool columnsMatch = keys == index.columns.size()
                                  && (columns == index.columns
                                      || (index.unique && columns == index.columns + QStringList{QStringLiteral("$id")}));
        if (found->value(QLatin1String("unique")).toBool() != index.unique || !columnsMatch
            || !found->value(QLatin1String("whole")).toBool())
            return QStringLiteral("its index %1 on the server was changed").arg(index.name);
    }
    return std::nullopt;
}

// The program's triggers there are as it made them and enabled; which of them must be there
// the opening tells (PgOwnership, which also refuses any other).
std::optional<QString> triggersDiffer(const QJsonArray& triggers)
{
    for (const QJsonValue& item : triggers) {
        const QJsonObject trigger = item.toObject();
        const QString name = text(trigger, "name");
        const auto shape = std::find_if(PgCatalog::programTriggers.begin(), PgCatalog::programTriggers.end(),
                                        [&](const PgCatalog::TriggerShape& made) { return name == QLatin1String(made.name); });
        if (shape == PgCatalog::programTriggers.end())
            continue;
        if (trigger.value(QLatin1String("type")).toInt() != shape->type
            || text(trigger, "function") != QLatin1String(shape->function)
            || trigger.value(QLatin1String("conditional")).toBool() != shape->conditional)
            return QStringLiteral("its trigger %1 on the server was changed").arg(name);
        // 'O' fires in every ordinary session, 'A' always; 'D' never, 'R' only in a replica.
        const QString enabled = text(trigger, "enabled");
        if (enabled != QLatin1String("O") && enabled != QLatin1String("A"))
            return QStringLiteral("its trigger %1 on the server is disabled").arg(name);
    }
    return std::nullopt;
}

}  // namespace

quint32 PgTableStore::checkLayout(PgStoreConnection& connection, const QString& table, const PgLayout& layout,
                                  const QList<PgCatalog::StoredIndex>& indexes)
{
    const PgStoreConnection::Query asked = layoutQuery(layout.table());
    return checkLayoutFacts(connection, table, layout, indexes,
                            connection.run(asked.sql, asked.params, true, asked.results));
}

PgStoreConnection::Query PgTableStore::layoutQuery(const QString& qualifiedTable)
{
    PgParams params;
    params.addText(qualifiedTable);
    return {QLatin1String(kLayoutSql), std::move(params), PgConnection::Format::Text, {}};
}

quint32 PgTableStore::checkLayoutFacts(PgStoreConnection& connection, const QString& table, const PgLayout& layout,
                                       const QList<PgCatalog::StoredIndex>& indexes, const PgResult& result)
{
    const QJsonObject facts = QJsonDocument::fromJson(result.text(0, 0).toUtf8()).object();
    const auto part = [&](const char* key) { return facts.value(QLatin1String(key)).toArray(); };
    std::optional<QString> damage;
    if (facts.value(QLatin1String("oid")).isNull())
        damage = QStringLiteral("its table is missing on the server");
    if (!damage)
        damage = columnsDiffer(part("columns"), layout);
    if (!damage)
        damage = checksDiffer(part("checks"), layout);
    if (!damage)
        damage = indexesDiffer(part("indexes"), table, layout, indexes);
    if (!damage)
        damage = triggersDiffer(part("triggers"));
    if (damage)
        throw damaged(connection.tableLocation(table), *damage);
    return quint32(facts.value(QLatin1String("oid")).toDouble());
}

}  // namespace engine
