#include "PgSchema.h"

#include "PgAliasLocation.h"
#include "PgCatalog.h"
#include "PgChangeLog.h"
#include "PgError.h"
#include "PgLayout.h"
#include "PgLockHolders.h"
#include "PgOwnership.h"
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

// Drops a table of the program's metadata only when it is what the program made: the
// program's table of its owner with only its triggers, of the layout its entry gives (a row
// naming another table must not make the program drop that one), and forgets it, its
// entries in the change log too. A table already gone is simply forgotten. False when the
// metadata names no such table.
bool dropAccepted(PgStoreConnection& connection, const PgOwnership& ownership, const QString& table)
{
    const std::optional<PgCatalog::Entry> entry =
        ownership.metadataExists() ? PgCatalog::read(connection, table, true) : std::nullopt;
    if (!entry)
        return false;
    if (ownership.tableExists()) {
        ownership.requireProgramTable();
        PgTableStore::checkLayout(connection, table, PgLayout(connection.qualified(table), table, entry->fields),
                                  entry->indexes);
        connection.run(QStringLiteral("DROP TABLE ") + connection.qualified(table));
    }
    connection.tablesReplaced();
    PgCatalog::remove(connection, table);
    PgChangeLog::forget(connection, table);
    return true;
}

void setSearchPathAndRole(PgConnection& connection, const QString& role)
{
    PgParams params;
    params.addText(QStringLiteral("pg_catalog, pg_temp"));
    QString sql = QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)");
    if (!role.isEmpty()) {
        params.addText(role);
        sql += QStringLiteral(", pg_catalog.set_config('role', $2, false)");
    }
    connection.exec(sql, params);
}

}  // namespace

// Every failure names the alias and the user tried, never a password. The session's
// search_path is pg_catalog alone, so no function or operator another role made anywhere is
// ever picked for the program's statements; the role the alias names is taken on before
// anything is read, by a bound parameter (set_config), so its name never becomes SQL text.
std::unique_ptr<PgSchema> PgSchema::connect(const QString& aliasName, const QString& location)
{
    const PgAliasLocation where = PgAliasLocation::parse(location, aliasName);
    std::unique_ptr<PgConnection> opened;
    try {
        opened = PgConnection::open(where.uri, where.timeoutSeconds);
    } catch (const PgError& error) {
        const PgConnectionTarget target(where.uri);
        const QString user = target.user().isEmpty() ? QString() : QStringLiteral(" as user %1").arg(target.user());
        throw EngineError(error.kind(),
                          target.isValid() ? QStringLiteral("Alias '%1': %2").arg(aliasName, error.message())
                                           : QStringLiteral("Alias '%1'%2: %3").arg(aliasName, user, error.message()));
    }
    auto connection = std::make_shared<PgStoreConnection>(std::move(opened), where.schema);
    const QString user = connection->connection().target().user();
    try {
        setSearchPathAndRole(connection->connection(), where.role);
    } catch (const PgError& error) {
        throw EngineError(error.kind(), QStringLiteral("Alias '%1': user %2 cannot act as role %3: %4")
                              .arg(aliasName, user, where.role, error.message()));
    }
    PgParams params;
    params.addText(where.schema);
    if (connection->run(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), params, false).rows() == 0) {
        throw EngineError(EngineError::Kind::NotFound,
            QStringLiteral("Schema of alias '%1' does not exist: %2").arg(aliasName, connection->place()));
    }
    connection->run(PgSortKeyFunction::sessionSql());
    // A new connection made in place of a lost one is set up as this one was.
    connection->connection().setSessionSetup([role = where.role](PgConnection& replacement) {
        setSearchPathAndRole(replacement, role);
        replacement.exec(PgSortKeyFunction::sessionSql());
    });
    return std::unique_ptr<PgSchema>(new PgSchema(std::move(connection)));
}

// place_ is read through the member because the parameter has been moved from by then; this relies
// on connection_ being declared before place_.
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
    // No rows and no password: with the empty password no verifier is made, so the hash cost given
    // here has no effect.
    create(tableName, fields, indexes, {}, QString(), TableStore::HashCost::Minimal);
}

void PgSchema::create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                      const std::vector<QVariantList>& rows, const QString& password, TableStore::HashCost cost,
                      std::size_t* failedRow) const
{
    PgLayout::validate(tableName, fields, indexes);
    createWithVerifier(tableName, fields, indexes, rows,
                       password.isEmpty() ? QByteArray() : PasswordVerifier::make(password, cost), failedRow);
}

void PgSchema::createWithVerifier(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                                  const std::vector<QVariantList>& rows, const QByteArray& verifier,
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
    entry.verifier = verifier;

    const auto lock = lockForReplacing(*connection_, tableName);
    {
        PgTransaction transaction(connection_->connection());
        const PgOwnership ownership = PgOwnership::read(*connection_, tableName);
        ownership.requireSafeSchema();
        ownership.requireActingAsOwner();
        PgCatalog::ensure(*connection_);
        PgSortKeyFunction::ensureFunctions(*connection_);
        dropAccepted(*connection_, ownership, tableName);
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
}

void PgSchema::remove(const QString& tableName) const
{
    const auto lock = lockForReplacing(*connection_, tableName);
    {
        PgTransaction transaction(connection_->connection());
        const PgOwnership ownership = PgOwnership::read(*connection_, tableName);
        ownership.requireSafeSchema();
        if (!dropAccepted(*connection_, ownership, tableName))
            throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Table does not exist: %1").arg(tableLocation(tableName)));
        transaction.commit();
    }
}

}  // namespace engine
