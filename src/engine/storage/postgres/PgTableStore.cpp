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

#include <algorithm>
#include <limits>

// Opening a table on the server, its layout, indexes and protection.

namespace engine {

namespace {

// A verifier no password can match: the metadata written past the program.
constexpr const char* kDamagedVerifier = "its password verifier is damaged";

bool hasText(const QList<FieldDef>& fields)
{
    return std::any_of(fields.begin(), fields.end(), [](const FieldDef& field) { return field.type == FieldType::Text; });
}

// The version row's read, failed where the role may not read the log: its table then re-reads
// its rows after a change. A lost connection is no such answer.
bool readableVersionRow(PgStoreConnection& connection, PgResult& result)
{
    try {
        return connection.checkedResult(std::move(result)).rows() > 0;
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
    // The lock's try with what the server's catalogs say of the schema and the table (read
    // after the lock is had, so that a table removed meanwhile shows as missing); then, once
    // the schema is known to be the program's, its metadata. Known so by an opening before on
    // this connection, the metadata comes in the same round trip, its answer used only once
    // the catalogs' say it still is: one round trip.
    const PgTableLock::Mode lockMode = mode == LockMode::Exclusive ? PgTableLock::Mode::Exclusive
                                                                   : PgTableLock::Mode::Shared;
    PgStoreConnection& server = *store->connection_;
    const std::optional<PgTableLock::Try> attempt =
        PgTableLock::tryOf(server.connection(), server.schema(), table, lockMode);
    if (!attempt)
        throwPgTableLocked(server, table, mode == LockMode::Exclusive);
    std::vector<PgStoreConnection::Query> asked{
        {attempt->statement.sql, attempt->params, PgConnection::Format::Binary, attempt->statement.name},
        PgOwnership::query(server, table), layoutQuery(server.qualified(table))};
    // The change log's mark last: a role that may only read rows may lack the right to read
    // it, and its read then fails alone.
    const auto metadataQueries = [&] {
        return std::vector<PgStoreConnection::Query>{PgCatalog::entryQuery(server, table),
                                                     PgChangeLog::versionRowQuery(server, table)};
    };
    const bool metadataAlong = server.metadataSeenSafe();
    if (metadataAlong) {
        for (PgStoreConnection::Query& query : metadataQueries())
            asked.push_back(std::move(query));
    }
    std::vector<PgResult> facts = server.runAll(asked);
    store->lock_ = PgTableLock::taken(server.connection(), *attempt, server.checkedResult(std::move(facts[0])));
    if (!store->lock_)
        throwPgTableLocked(server, table, mode == LockMode::Exclusive);
    const PgOwnership ownership = PgOwnership::fromResult(server, table, server.checkedResult(std::move(facts[1])));
    ownership.requireProgramTable();
    if (!ownership.metadataExists())
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Table does not exist: %1").arg(store->location_));
    server.setMetadataSeenSafe();
    const PgResult layoutFacts = server.checkedResult(std::move(facts[2]));
    const bool logTriggers = ownership.tableHasChangeLogTriggers();
    std::vector<PgResult> stored;
    if (metadataAlong) {
        stored.push_back(std::move(facts[3]));
        stored.push_back(std::move(facts[4]));
    } else {
        std::vector<PgStoreConnection::Query> metadata = metadataQueries();
        if (!logTriggers)
            metadata.pop_back();
        stored = server.runAll(metadata);
    }
    std::optional<PgCatalog::Entry> found = PgCatalog::entryFrom(server, table, server.checkedResult(std::move(stored[0])));
    if (!found)
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Table does not exist: %1").arg(store->location_));
    const PgCatalog::Entry entry = std::move(*found);
    const bool versionRowRead = logTriggers && readableVersionRow(server, stored[1]);
    store->fields_ = entry.fields;
    store->layout_ = std::make_unique<PgLayout>(server.qualified(table), table, entry.fields);
    store->layout_->setServerOid(checkLayoutFacts(server, table, *store->layout_, entry.indexes, layoutFacts));
    store->markedProtected_ = ownership.tableMarkedProtected();
    if (store->markedProtected_ && entry.verifier.isEmpty())
        throw missingVerifier(store->location_);
    if (!entry.verifier.isEmpty() && !PasswordVerifier::wellFormed(entry.verifier))
        throw damaged(store->location_, QLatin1String(kDamagedVerifier));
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
    const bool logWhole = versionRowRead;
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
    transaction.commit();
    markedProtected_ = markedProtected_ || hasVerifier;
}

// Defined here because the unique_ptr members need PgLayout and PgTableLock to be complete types.
// lock_ is declared after connection_, so it is released while the connection still exists.
PgTableStore::~PgTableStore() = default;

EngineError PgTableStore::damaged(const QString& location, const QString& reason)
{
    return EngineError(QStringLiteral("%1 is damaged: %2").arg(location, reason));
}

void PgTableStore::requireExclusive() const
{
    // addIndex() and deleteIndex() call this before touching anything, since a Shared opening may
    // have other users beside it.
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
    transaction.commit();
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
    transaction.commit();
}

// --- Protection -----------------------------------------------------------------------

QByteArray PgTableStore::passwordVerifier() const
{
    QByteArray verifier = entryOf(*connection_, name_).verifier;
    if (verifier.isEmpty() && markedProtected_)
        throw missingVerifier(location_);
    if (!verifier.isEmpty() && !PasswordVerifier::wellFormed(verifier))
        throw damaged(location_, QLatin1String(kDamagedVerifier));
    return verifier;
}

bool PgTableStore::isProtected() const
{
    return !passwordVerifier().isEmpty();
}

bool PgTableStore::checkPassword(const QString& password) const
{
    const QByteArray verifier = passwordVerifier();
    // A table without a verifier accepts whatever password is given.
    return verifier.isEmpty() || PasswordVerifier::matches(verifier, password);
}

void PgTableStore::setPassword(const QString& password, HashCost cost)
{
    const QByteArray verifier = password.isEmpty() ? QByteArray() : PasswordVerifier::make(password, cost);
    PgTransaction transaction(connection_->connection());
    PgCatalog::setVerifier(*connection_, name_, verifier);
    transaction.commit();
    markedProtected_ = !verifier.isEmpty();
}

void PgTableStore::setPasswordVerifier(const QByteArray& verifier)
{
    if (verifier.isEmpty())
        throw EngineError(QStringLiteral("An empty password verifier protects nothing"));
    PgTransaction transaction(connection_->connection());
    PgCatalog::setVerifier(*connection_, name_, verifier);
    transaction.commit();
    markedProtected_ = !verifier.isEmpty();
}

}  // namespace engine
