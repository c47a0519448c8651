#include "PgSchema.h"

#include "PgAliasLocation.h"
#include "PgCatalog.h"
#include "PgChangeLog.h"
#include "PgLayout.h"
#include "PgLockHolders.h"
#include "PgRowInserts.h"
#include "PgSortKeyFunction.h"
#include "PgStoreConnection.h"
#include "PgTableLock.h"
#include "PgTableStore.h"
#include "PgTransaction.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordVerifier.h"

namespace engine {

namespace {

// Creating or removing a table needs it closed everywhere, as a file being replaced does.
std::unique_ptr<PgTableLock> lockForReplacing(PgStoreConnection& connection, const QString& table)
{
    std::unique_ptr<PgTableLock> lock =
        PgTableLock::tryLock(connection.connection(), connection.schema(), table, PgTableLock::Mode::Exclusive);
    if (!lock)
        throwPgTableLocked(connection, table, true);
    return lock;
}

}  // namespace

std::unique_ptr<PgSchema> PgSchema::connect(const QString& aliasName, const QString& location)
{
    const PgAliasLocation where = PgAliasLocation::parse(location, aliasName);
    auto connection = std::make_shared<PgStoreConnection>(PgConnection::open(where.uri), where.schema);
    PgParams params;
    params.addText(where.schema);
    if (connection->run(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), params, false).rows() == 0) {
        throw EngineError(
            QStringLiteral("Schema of alias '%1' does not exist: %2").arg(aliasName, connection->place()));
    }
    connection->run(PgSortKeyFunction::sessionSql());
    return std::unique_ptr<PgSchema>(new PgSchema(std::move(connection)));
}

PgSchema::PgSchema(std::shared_ptr<PgStoreConnection> connection)
    : connection_(std::move(connection)), place_(connection_->place())
{
}

PgSchema::~PgSchema() = default;

QString PgSchema::tableLocation(const QString& tableName) const
{
    return connection_->tableLocation(tableName);
}

bool PgSchema::exists(const QString& tableName) const
{
    return PgCatalog::hasTable(*connection_, tableName);
}

QStringList PgSchema::tableNames() const
{
    return PgCatalog::tableNames(*connection_);
}

std::unique_ptr<TableStore> PgSchema::open(const QString& tableName, TableStore::LockMode mode) const
{
    return PgTableStore::open(connection_, tableName, mode);
}

void PgSchema::create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes) const
{
    create(tableName, fields, indexes, {}, QString(), TableStore::HashCost::Minimal);
}

void PgSchema::create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                      const std::vector<QVariantList>& rows, const QString& password, TableStore::HashCost cost,
                      std::size_t* failedRow) const
{
    PgLayout::validate(tableName, fields, indexes);
    const PgLayout layout(connection_->qualified(tableName), tableName, fields);
    PgCatalog::Entry entry;
    entry.fields = fields;
    for (const IndexDef& given : indexes) {
        const IndexDef index = PgLayout::stored(given);
        const PgCatalog::StoredIndex kept{index, PgLayout::sqlIndexName(tableName, index)};
        index.name.isEmpty() ? entry.indexes.prepend(kept) : entry.indexes.append(kept);
    }
    if (!password.isEmpty())
        entry.verifier = PasswordVerifier::make(password, cost);

    const auto lock = lockForReplacing(*connection_, tableName);
    {
        PgTransaction transaction(connection_->connection());
        PgCatalog::ensure(*connection_);
        PgSortKeyFunction::ensureFunctions(*connection_);
        if (PgCatalog::hasTable(*connection_, tableName)) {
            connection_->run(QStringLiteral("DROP TABLE IF EXISTS ") + layout.table());
            PgCatalog::remove(*connection_, tableName);
        }
        connection_->run(layout.createTableSql());
        connection_->tablesReplaced();
        connection_->run(PgCatalog::triggerSql(*connection_, tableName));
        PgSortKeyFunction::createTrigger(*connection_, tableName, fields);
        for (const PgCatalog::StoredIndex& index : entry.indexes)
            connection_->run(layout.createIndexSql(index.def, index.sqlName));
        PgCatalog::insert(*connection_, tableName, entry);
        insertRowsInBatches(*connection_, layout, rows, failedRow, false);
        PgChangeLog::attach(*connection_, tableName);  // after the first rows, which no reader has seen
        transaction.commit();
    }
    TableStore::countCommit();
}

void PgSchema::remove(const QString& tableName) const
{
    const auto lock = lockForReplacing(*connection_, tableName);
    {
        PgTransaction transaction(connection_->connection());
        if (!PgCatalog::hasTable(*connection_, tableName))
            throw EngineError(QStringLiteral("Table does not exist: %1").arg(tableLocation(tableName)));
        connection_->run(QStringLiteral("DROP TABLE IF EXISTS ") + connection_->qualified(tableName));
        connection_->tablesReplaced();
        PgCatalog::remove(*connection_, tableName);
        transaction.commit();
    }
    TableStore::countCommit();
}

}  // namespace engine
