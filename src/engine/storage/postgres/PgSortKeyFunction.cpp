#include "PgSortKeyFunction.h"

#include "PgCatalog.h"
#include "PgError.h"
#include "PgLayout.h"
#include "PgStoreConnection.h"
#include "PgTableLock.h"
#include "PgTransaction.h"
#include "engine/dataset/CollationWeights.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/LayoutRules.h"
#include "engine/storage/SqlIdentifier.h"

#include <QStringList>
#include <vector>

namespace engine {

using namespace collation;

namespace {

// The setting by which a session says that it writes the right keys itself.
constexpr const char* kSetting = "lorvak.sort_keys";
constexpr const char* kSupplied = "supplied";

// Code points from `first` on (up to the next range) share a weight of the form
// rank = code point + rankOffset, and their marks. Packed as rankOffset * 4 + upper * 2 + yo.
struct WeightRange {
    char32_t first;
    qint64 packed;
};

// Every code point the server's text can hold (no NUL, no surrogates), by the engine's own
// definition. Runs of code points that share their offset and marks make one range: about
// 2,600 with Qt 6.4's tables, most of them the alternating capital and small letters of the
// Latin, Greek and Cyrillic extensions.
const std::vector<WeightRange>& weightRanges()
{
    static const std::vector<WeightRange> ranges = [] {
        std::vector<WeightRange> made;
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const CharWeight weight = charWeight(c);
            const qint64 offset = qint64(weight.rank) - qint64(c);
            const qint64 packed = offset * 4 + (weight.upper ? 2 : 0) + (weight.yo ? 1 : 0);
            if (offset < 0 || packed > 0x7FFFFFFF)
                throw EngineError(QStringLiteral("Sort keys: no server form for the weight of U+%1").arg(uint(c), 4, 16));
            if (made.empty() || made.back().packed != packed)
                made.push_back({c, packed});
        }
        return made;
    }();
    return ranges;
}

QString arrayLiteral(bool firsts)
{
    QStringList items;
    for (const WeightRange& range : weightRanges())
        items << QString::number(firsts ? qint64(range.first) : range.packed);
    return QStringLiteral("'{%1}'::pg_catalog.int4[]").arg(items.join(u','));
}

QString literal(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString markSql(const char* flag)
{
    return QStringLiteral("CASE WHEN w.%1 THEN %2 ELSE %3 END")
        .arg(QLatin1String(flag), literal(QString(QChar(kVariant))), literal(QString(QChar(kPlain))));
}

// A level of marks: the characters' marks in order, those after the last variant left out.
QString marksSql(const char* flag)
{
    return QStringLiteral("pg_catalog.rtrim(coalesce(pg_catalog.string_agg(%1, '' ORDER BY w.n), ''), %2)")
        .arg(markSql(flag), literal(QString(QChar(kPlain))));
}

bool hasText(const QList<FieldDef>& fields)
{
    for (const FieldDef& field : fields) {
        if (field.type == FieldType::Text)
            return true;
    }
    return false;
}

bool hasTrigger(PgStoreConnection& connection, const QString& table)
{
    PgParams params;
    params.addText(connection.qualified(table)).addText(QLatin1String(PgCatalog::keysTriggerName));
    return connection
               .run(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger "
                                   "WHERE tgrelid = pg_catalog.to_regclass($1) AND tgname = $2)"),
                    params, true)
               .boolean(0, 0);
}

// Rows written past the program before the trigger: in a small table every row's keys are
// checked (a second or so at most, once); in a larger one, where that would hold the table
// for minutes, only the rows with text but no keys (what a plain insert leaves) are found, by
// one pass over the table, and a text changed then keeps its old keys until it changes again.
constexpr qint64 kEveryRowChecked = 20000;

void repairKeys(PgStoreConnection& connection, const PgLayout& layout)
{
    const bool everyRow =
        connection
            .run(QStringLiteral("SELECT count(*) FROM (SELECT FROM %1 LIMIT %2) s")
                     .arg(layout.table(), QString::number(kEveryRowChecked + 1)))
            .int64(0, 0) <= kEveryRowChecked;
    const QString keyOf = connection.qualified(QLatin1String(PgSortKeyFunction::functionName));
    for (int i = 0; i < layout.fields().size(); ++i) {
        if (layout.fields()[i].type != FieldType::Text)
            continue;
        const QString text = layout.column(i);
        const QString sensitive = layout.keyColumn(i, false);
        const QString insensitive = layout.keyColumn(i, true);
        const QString stale = everyRow ? QStringLiteral("%2 IS DISTINCT FROM %3(%4, false) OR %5 IS DISTINCT FROM %3(%4, true)")
                                       : QStringLiteral("(%4 IS NOT NULL AND (%2 IS NULL OR %5 IS NULL)) "
                                                        "OR (%4 IS NULL AND (%2 IS NOT NULL OR %5 IS NOT NULL))");
        connection.run(QStringLiteral("UPDATE %1 SET %2 = %3(%4, false), %5 = %3(%4, true) WHERE ")
                           .append(stale)
                           .arg(layout.table(), sensitive, keyOf, text, insensitive));
    }
}

}  // namespace

QString PgSortKeyFunction::sessionSql()
{
    return QStringLiteral("SET %1 = %2").arg(QLatin1String(kSetting), literal(QLatin1String(kSupplied)));
}

// One set-based statement: the text split into characters, each one's range found by a binary
// search in the server's own code (width_bucket), its two weight units and two marks
// computed, and the levels joined as sortKey joins them.
QString PgSortKeyFunction::functionSql(const PgStoreConnection& connection)
{
    const int low = (1 << kRankShift) - 1;
    const QString primary =
        QStringLiteral("coalesce(pg_catalog.string_agg(pg_catalog.chr(%1 + (w.rank >> %2)) || "
                       "pg_catalog.chr(%1 + (w.rank & %3)), '' ORDER BY w.n), '')")
            .arg(int(kWeightBase))
            .arg(kRankShift)
            .arg(low);
    const QString separator = QStringLiteral("pg_catalog.chr(%1)").arg(int(kSeparator));
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1(pg_catalog.text, pg_catalog.bool) RETURNS pg_catalog.text "
               "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $body$ "
               "SELECT %2 || %3 || %4 || CASE WHEN $2 THEN '' ELSE %3 || %5 END "
               "FROM (SELECT c.n, c.cp + (r.packed >> 2) AS rank, (r.packed & 2) <> 0 AS upper, "
               "(r.packed & 1) <> 0 AS yo "
               "FROM (SELECT u.n, pg_catalog.ascii(u.ch) AS cp "
               "FROM pg_catalog.unnest(pg_catalog.string_to_array($1, NULL)) WITH ORDINALITY AS u(ch, n)) c "
               "CROSS JOIN LATERAL (SELECT (%6)[pg_catalog.width_bucket(c.cp, %7)] AS packed) r) w "
               "$body$")
        .arg(connection.qualified(QLatin1String(functionName)), primary, separator, marksSql("yo"),
             marksSql("upper"), arrayLiteral(false), arrayLiteral(true));
}

void PgSortKeyFunction::ensureFunctions(PgStoreConnection& connection)
{
    connection.run(functionSql(connection));
    // The text fields' names come as the trigger's arguments; a row is reached as JSON, so
    // that one function serves every table. On an insert every key is computed, on an update
    // those of a field whose text or keys changed. The case-insensitive key is the other one
    // without its last level (the case marks), so the text is gone through once.
    const QString keyOf = connection.qualified(QLatin1String(functionName));
    connection.run(
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql "
            "SET search_path = pg_catalog, pg_temp AS $body$ "
            "DECLARE new_row pg_catalog.jsonb := pg_catalog.to_jsonb(NEW); old_row pg_catalog.jsonb; "
            "keys pg_catalog.jsonb := '{}'; field pg_catalog.text; sensitive pg_catalog.text; "
            "BEGIN "
            "IF TG_OP = 'UPDATE' THEN old_row := pg_catalog.to_jsonb(OLD); END IF; "
            "FOREACH field IN ARRAY TG_ARGV LOOP "
            "IF old_row IS NULL OR new_row -> field IS DISTINCT FROM old_row -> field "
            "OR new_row -> (field || '%4') IS DISTINCT FROM old_row -> (field || '%4') "
            "OR new_row -> (field || '%5') IS DISTINCT FROM old_row -> (field || '%5') THEN "
            "sensitive := %2(new_row ->> field, false); "
            "keys := keys || pg_catalog.jsonb_build_object(field || '%4', sensitive, field || '%5', "
            "pg_catalog.left(sensitive, pg_catalog.length(sensitive) - "
            "pg_catalog.strpos(pg_catalog.reverse(sensitive), %3))); "
            "END IF; END LOOP; "
            "IF keys <> '{}' THEN NEW := pg_catalog.jsonb_populate_record(NEW, keys); END IF; "
            "RETURN NEW; END $body$")
            .arg(connection.qualified(QLatin1String(triggerFunctionName)), keyOf,
                 QStringLiteral("pg_catalog.chr(%1)").arg(int(kSeparator)), layoutrules::keyColumnSuffix(false),
                 layoutrules::keyColumnSuffix(true)));
}

void PgSortKeyFunction::createTrigger(PgStoreConnection& connection, const QString& table,
                                      const QList<FieldDef>& fields)
{
    QStringList names;
    for (const FieldDef& field : fields) {
        if (field.type == FieldType::Text)
            names << literal(field.name);
    }
    if (names.isEmpty())
        return;
    connection.run(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT OR UPDATE ON %2 FOR EACH ROW "
                                  "WHEN (pg_catalog.current_setting(%3, true) IS DISTINCT FROM %4) "
                                  "EXECUTE FUNCTION %5(%6)")
                       .arg(quoteIdentifier(QLatin1String(PgCatalog::keysTriggerName)), connection.qualified(table),
                            literal(QLatin1String(kSetting)), literal(QLatin1String(kSupplied)),
                            connection.qualified(QLatin1String(triggerFunctionName)), names.join(QStringLiteral(", "))));
}

void PgSortKeyFunction::ensureTrigger(PgStoreConnection& connection, const QString& table, const PgLayout& layout)
{
    if (!hasText(layout.fields()) || hasTrigger(connection, table))
        return;
    try {
        PgTransaction transaction(connection.connection());
        PgParams key;
        key.addInt64(PgTableLock::keyFor(connection.schema(), QLatin1String(PgCatalog::tableName)));
        connection.run(QStringLiteral("SELECT pg_advisory_xact_lock($1)"), key, true);
        if (hasTrigger(connection, table))  // another workstation was first
            return;
        ensureFunctions(connection);
        createTrigger(connection, table, layout.fields());
        repairKeys(connection, layout);
        transaction.commit();
    } catch (const PgError& error) {
        if (error.sqlState() != "42501")  // insufficient_privilege
            throw;
        throw EngineError(QStringLiteral("%1 cannot be opened: the server does not keep its sort keys yet, and this "
                                         "user may not add that (%2); open it once as the schema's owner")
                              .arg(connection.tableLocation(table), error.message()));
    }
}

}  // namespace engine
