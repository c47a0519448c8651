#include "PgTableStore.h"

#include "PgCatalog.h"
#include "PgChangeLog.h"
#include "PgError.h"
#include "PgLayout.h"
#include "PgLockHolders.h"
#include "PgOwnership.h"
#include "PgSortKeyFunction.h"
#include "PgStoreConnection.h"
#include "PgTableLock.h"
#include "PgTransaction.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordVerifier.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>
#include <string_view>

// Opening a table on the server, its layout, indexes and protection.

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
      'name', ic.relname, 'unique', i.indisunique,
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

EngineError damaged(const QString& location, const QString& reason)
{
    return EngineError(QStringLiteral("%1 is damaged: %2").arg(location, reason));
}

bool hasText(const QList<FieldDef>& fields)
{
    return std::any_of(fields.begin(), fields.end(), [](const FieldDef& field) { return field.type == FieldType::Text; });
}

// A role that may only read rows may lack the right to read the log: its tables then re-read
// their rows after a change.
bool readableVersionRow(PgStoreConnection& connection, const QString& table)
{
    try {
        return PgChangeLog::hasVersionRow(connection, table);
    } catch (const EngineError&) {
        if (connection.connection().isLost())
            throw;
        return false;
    }
}

// Only the table's owner can take its mark away; a verifier gone while the mark stays was
// taken by someone who could change the metadata but was not meant to open the table.
EngineError missingVerifier(const QString& location)
{
    return EngineError(QStringLiteral("%1 is protected by a password, but its password verifier is missing")
                           .arg(location));
}

EngineError damagedVerifier(const QString& location)
{
    return damaged(location, QStringLiteral("its password verifier is damaged"));
}

// The metadata table is known to be there and the program's: the table was opened.
PgCatalog::Entry entryOf(PgStoreConnection& connection, const QString& table)
{
    std::optional<PgCatalog::Entry> entry = PgCatalog::read(connection, table, true);
    if (!entry)
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Table does not exist: %1").arg(connection.tableLocation(table)));
    return std::move(*entry);
}

}  // namespace

std::unique_ptr<PgTableStore> PgTableStore::open(std::shared_ptr<PgStoreConnection> connection, const QString& table,
                                                 LockMode mode)
{
    std::unique_ptr<PgTableStore> store(new PgTableStore);
    store->connection_ = std::move(connection);
    store->name_ = table;
    store->location_ = store->connection_->tableLocation(table);
    store->lockMode_ = mode;
    store->lock_ = PgTableLock::tryLock(store->connection_->connection(), store->connection_->schema(), table,
                                        mode == LockMode::Exclusive ? PgTableLock::Mode::Exclusive
                                                                    : PgTableLock::Mode::Shared);
    if (!store->lock_)
        throwPgTableLocked(*store->connection_, table, mode == LockMode::Exclusive);
    // Read under the lock, so that a table removed meanwhile shows as missing. Nothing of the
    // schema is read before it is known to be the program's.
    PgStoreConnection& server = *store->connection_;
    const PgOwnership ownership = PgOwnership::read(server, table);
    ownership.requireProgramTable();
    if (!ownership.metadataExists())
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Table does not exist: %1").arg(store->location_));
    const PgCatalog::Entry entry = entryOf(server, table);
    store->fields_ = entry.fields;
    store->layout_ = std::make_unique<PgLayout>(server.qualified(table), table, entry.fields);
    store->layout_->setServerOid(checkLayout(server, table, *store->layout_, entry.indexes));
    store->markedProtected_ = ownership.tableMarkedProtected();
    if (store->markedProtected_ && entry.verifier.isEmpty())
        throw missingVerifier(store->location_);
    if (!entry.verifier.isEmpty() && !PasswordVerifier::wellFormed(entry.verifier))
        throw damagedVerifier(store->location_);
    if (entry.changes == std::numeric_limits<qint64>::max())
        throw counterAtItsEnd(store->location_);
    if (ownership.actsAsOwner())
        store->bringUpToDate(ownership, !entry.verifier.isEmpty());
    // What an opening adds to a table of an earlier version must be the owner's: only a
    // connection acting as the owner (role=) adds it, as a member's own it would be refused.
    const bool makesAsOwner = ownership.actsAsOwner();
    if (!ownership.tableHasTrigger(QLatin1String(PgCatalog::keysTriggerName))) {
        if (!makesAsOwner && hasText(entry.fields)) {
            throw EngineError(QStringLiteral("%1 cannot be opened: the server does not keep its sort keys yet, and this "
                                             "user may not add that (%2); open it once as the schema's owner")
                                  .arg(store->location_, ownership.notOwnerReason()));
        }
        PgSortKeyFunction::ensureTrigger(server, table, *store->layout_);
    }
    // A table made before the change log gets it here when the role may add it; without one
    // its readers re-read their rows after a change. Its triggers are known already.
    const bool logWhole = ownership.tableHasChangeLogTriggers() && readableVersionRow(server, table);
    store->hasChangeLog_ = logWhole || (makesAsOwner && PgChangeLog::ensure(server, table));
    return store;
}

// A schema made by an earlier version: the counter's function made as this one makes it, a
// protected table marked so. Only the owner may; the others use it as it is.
void PgTableStore::bringUpToDate(const PgOwnership& ownership, bool hasVerifier)
{
    if (ownership.counterFunctionCurrent() && (ownership.tableMarkedProtected() || !hasVerifier))
        return;
    PgTransaction transaction(connection_->connection());
    PgCatalog::ensure(*connection_);  // under the metadata's lock: two owners opening at once take turns
    if (hasVerifier && !ownership.tableMarkedProtected())
        PgCatalog::markProtected(*connection_, name_, true);
    commit(transaction);
    markedProtected_ = markedProtected_ || hasVerifier;
}

PgTableStore::~PgTableStore() = default;

quint32 PgTableStore::checkLayout(PgStoreConnection& connection, const QString& table, const PgLayout& layout,
                                  const QList<PgCatalog::StoredIndex>& indexes)
{
    const QString location = connection.tableLocation(table);
    PgParams params;
    params.addText(layout.table());
    const PgResult result = connection.run(QLatin1String(kLayoutSql), params, true, PgConnection::Format::Text);
    const QJsonObject facts = QJsonDocument::fromJson(result.text(0, 0).toUtf8()).object();
    if (facts.value(QLatin1String("oid")).isNull())
        throw damaged(location, QStringLiteral("its table is missing on the server"));

    const QJsonArray columns = facts.value(QLatin1String("columns")).toArray();
    const std::vector<PgLayout::Column> expected = layout.expectedColumns();
    bool matches = columns.size() == qsizetype(expected.size());
    for (qsizetype i = 0; matches && i < columns.size(); ++i) {
        const QJsonObject column = columns[i].toObject();
        const PgLayout::Column found{column.value(QLatin1String("name")).toString(),
                                     column.value(QLatin1String("type")).toString(),
                                     column.value(QLatin1String("notNull")).toBool(),
                                     column.value(QLatin1String("collation")).toString()};
        matches = found == expected[size_t(i)];
    }
    if (!matches)
        throw damaged(location, QStringLiteral("its table on the server does not match its field list"));
    // The row id handed out by the server alone (GENERATED ALWAYS), and no other column made by it.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].toObject().value(QLatin1String("identity")).toString() != QLatin1String(i == 0 ? "a" : ""))
            throw damaged(location, QStringLiteral("the row ids of its table on the server are not the server's own"));
    }

    // Exactly one range check for each UInt16 field, as the program makes it.
    QStringList checked;
    for (const FieldDef& field : layout.fields()) {
        if (field.type == FieldType::UInt16)
            checked << field.name;
    }
    QStringList found;
    for (const QJsonValue& item : facts.value(QLatin1String("checks")).toArray()) {
        const QJsonObject check = item.toObject();
        if (!check.value(QLatin1String("asMade")).toBool())
            throw damaged(location, QStringLiteral("the value checks of its table on the server were changed"));
        found << check.value(QLatin1String("column")).toString();
    }
    checked.sort();
    found.sort();
    if (found != checked)
        throw damaged(location, QStringLiteral("the value checks of its table on the server were changed"));

    // Each index there, over its columns, unique where the program made it so, whole (no
    // condition, no expression) and in use.
    QHash<QString, QJsonObject> onServer;
    for (const QJsonValue& item : facts.value(QLatin1String("indexes")).toArray())
        onServer.insert(item.toObject().value(QLatin1String("name")).toString(), item.toObject());
    QList<std::pair<QString, std::pair<bool, QStringList>>> wanted{
        {PgLayout::idKeyName(table), {true, {QStringLiteral("$id")}}}};
    for (const PgCatalog::StoredIndex& index : indexes)
        wanted.append({index.sqlName, {PgLayout::isUnique(index.def), layout.indexColumnNames(index.def)}});
    for (const auto& [name, shape] : wanted) {
        const auto index = onServer.constFind(name);
        if (index == onServer.cend())
            throw damaged(location, QStringLiteral("its index %1 is missing on the server").arg(name));
        QStringList indexColumns;
        for (const QJsonValue& column : index->value(QLatin1String("columns")).toArray())
            indexColumns << column.toString();
        if (index->value(QLatin1String("unique")).toBool() != shape.first || indexColumns != shape.second
            || !index->value(QLatin1String("whole")).toBool())
            throw damaged(location, QStringLiteral("its index %1 on the server was changed").arg(name));
    }

    // The program's triggers there are as it made them and enabled; which of them must be
    // there the opening tells (PgOwnership).
    for (const QJsonValue& item : facts.value(QLatin1String("triggers")).toArray()) {
        const QJsonObject trigger = item.toObject();
        const QString name = trigger.value(QLatin1String("name")).toString();
        const auto shape = std::find_if(PgCatalog::programTriggers.begin(), PgCatalog::programTriggers.end(),
                                        [&](const PgCatalog::TriggerShape& made) { return name == QLatin1String(made.name); });
        if (shape == PgCatalog::programTriggers.end())
            continue;  // not the program's: PgOwnership refuses it
        if (trigger.value(QLatin1String("type")).toInt() != shape->type
            || trigger.value(QLatin1String("function")).toString() != QLatin1String(shape->function)
            || trigger.value(QLatin1String("conditional")).toBool() != shape->conditional)
            throw damaged(location, QStringLiteral("its trigger %1 on the server was changed").arg(name));
        // 'O' fires in every ordinary session, 'A' always; 'D' never, 'R' only in a replica.
        const QString enabled = trigger.value(QLatin1String("enabled")).toString();
        if (enabled != QLatin1String("O") && enabled != QLatin1String("A"))
            throw damaged(location, QStringLiteral("its trigger %1 on the server is disabled").arg(name));
    }
    return quint32(facts.value(QLatin1String("oid")).toDouble());
}

void PgTableStore::requireExclusive() const
{
    if (lockMode_ != LockMode::Exclusive)
        throw EngineError(QStringLiteral("Table is not open exclusively: %1").arg(location_));
}

void PgTableStore::requireLock() const
{
    if (!lock_->isHeld())
        throwPgTableLocked(*connection_, name_, lockMode_ == LockMode::Exclusive);
}

// A counter no write can move on: set so by hand, since counting that far takes ages.
EngineError PgTableStore::counterAtItsEnd(const QString& location)
{
    return damaged(location, QStringLiteral("its change counter is at its largest value"));
}

PgResult PgTableStore::runOnTable(const QString& sql, const PgParams& params) const
{
    try {
        return connection_->runOnTable(layout_->serverOid(), sql, params);
    } catch (const PgError& error) {
        if (PgCatalog::counterOverflowed(error))
            throw counterAtItsEnd(location_);
        throw;
    }
}

void PgTableStore::commit(PgTransaction& transaction) const
{
    transaction.commit();
    countCommit();
}

// --- Layout ---------------------------------------------------------------------------

IndexDefList PgTableStore::readIndexDefs() const
{
    return PgCatalog::definitions(entryOf(*connection_, name_).indexes);
}

void PgTableStore::addIndex(const IndexDef& given)
{
    requireExclusive();
    const IndexDef index = PgLayout::stored(given);
    layout_->indexFields(index);
    QList<PgCatalog::StoredIndex> indexes = entryOf(*connection_, name_).indexes;
    for (const PgCatalog::StoredIndex& existing : indexes) {
        if (existing.def.name.compare(index.name, Qt::CaseInsensitive) == 0) {
            throw EngineError(index.name.isEmpty() ? QStringLiteral("The table already has a primary key")
                                                   : QStringLiteral("Index already exists: %1").arg(index.name));
        }
    }
    const QString sqlName = PgLayout::sqlIndexName(name_, index);
    PgTransaction transaction(connection_->connection());
    try {
        connection_->run(layout_->createIndexSql(index, sqlName));
    } catch (const EngineError& error) {
        if (error.kind() != EngineError::Kind::KeyViolation)
            throw;
        throw EngineError(EngineError::Kind::KeyViolation, QStringLiteral("Key violation: rows share a key of the unique %1")
                              .arg(index.name.isEmpty() ? QStringLiteral("primary key")
                                                        : QStringLiteral("index '%1'").arg(index.name)));
    }
    if (index.name.isEmpty())
        indexes.prepend({index, sqlName});
    else
        indexes.append({index, sqlName});
    PgCatalog::setIndexes(*connection_, name_, indexes);
    commit(transaction);
}

void PgTableStore::deleteIndex(const QString& name)
{
    requireExclusive();
    QList<PgCatalog::StoredIndex> indexes = entryOf(*connection_, name_).indexes;
    const auto found = std::find_if(indexes.begin(), indexes.end(), [&](const PgCatalog::StoredIndex& index) {
        return index.def.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (found == indexes.end())
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Index not found: %1").arg(name));
    const QString sqlName = found->sqlName;
    indexes.erase(found);
    PgTransaction transaction(connection_->connection());
    connection_->run(QStringLiteral("DROP INDEX ") + connection_->qualified(sqlName));
    PgCatalog::setIndexes(*connection_, name_, indexes);
    commit(transaction);
}

// --- Protection -----------------------------------------------------------------------

QByteArray PgTableStore::passwordVerifier() const
{
    QByteArray verifier = entryOf(*connection_, name_).verifier;
    if (verifier.isEmpty() && markedProtected_)
        throw missingVerifier(location_);
    if (!verifier.isEmpty() && !PasswordVerifier::wellFormed(verifier))
        throw damagedVerifier(location_);
    return verifier;
}

bool PgTableStore::isProtected() const
{
    return !passwordVerifier().isEmpty();
}

bool PgTableStore::checkPassword(const QString& password) const
{
    const QByteArray verifier = passwordVerifier();
    return verifier.isEmpty() || PasswordVerifier::matches(verifier, password);
}

void PgTableStore::setPassword(const QString& password, HashCost cost)
{
    const QByteArray verifier = password.isEmpty() ? QByteArray() : PasswordVerifier::make(password, cost);
    PgTransaction transaction(connection_->connection());
    PgCatalog::setVerifier(*connection_, name_, verifier);
    commit(transaction);
    markedProtected_ = !verifier.isEmpty();
}

void PgTableStore::setPasswordVerifier(const QByteArray& verifier)
{
    if (verifier.isEmpty())
        throw EngineError(QStringLiteral("An empty password verifier protects nothing"));
    PgTransaction transaction(connection_->connection());
    PgCatalog::setVerifier(*connection_, name_, verifier);
    commit(transaction);
    markedProtected_ = !verifier.isEmpty();
}

}  // namespace engine
