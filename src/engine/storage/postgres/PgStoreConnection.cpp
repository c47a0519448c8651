/*
 * Runs the store's SQL on one PgConnection and turns its errors into the store's own. Wherever a
 * PgError is caught, a lock timeout goes to throwLockWaitRefused first and the rest to rethrow.
 * Prepared statements without a fixed name are named by statementFor, whose hash takes in
 * tablesReplaced_, so raising that counter moves later statements to new names. The results of
 * runAll go through checkedResult, which handles their errors the same way.
 */
#include "PgStoreConnection.h"

#include "PgError.h"
#include "PgLockWait.h"
#include "engine/storage/SqlIdentifier.h"

#include <QCryptographicHash>

namespace engine {

namespace {

[[noreturn]] void rethrow(const PgError& error)
{
    if (error.isUniqueViolation())
        throw EngineError(EngineError::Kind::KeyViolation, QStringLiteral("Key violation"));
    // Stays a PgError, so that a caller can still read its SQLSTATE, as
    // PgSortKeyFunction::ensureTrigger does.
    throw error;
}

}  // namespace

PgStoreConnection::PgStoreConnection(std::unique_ptr<PgConnection> connection, QString schema)
    : connection_(std::move(connection)), schema_(std::move(schema))
{
}

QString PgStoreConnection::place() const
{
    return connection_->target().text() + u'/' + schema_;
}

QString PgStoreConnection::qualified(const QString& name) const
{
    return quoteIdentifier(schema_) + u'.' + quoteIdentifier(name);
}

PgResult PgStoreConnection::run(const QString& sql, const PgParams& params, bool prepared,
                                PgConnection::Format results)
{
    // Oid 0 stands for a statement tied to no table.
    if (prepared)
        return runPrepared(sql, params, results, 0);
    try {
        return connection_->exec(sql, params, results);
    } catch (const PgError& error) {
        if (error.isLockTimeout())
            throwLockWaitRefused(*this, error);
        rethrow(error);
    }
}

PgResult PgStoreConnection::runOnTable(quint32 tableOid, const QString& sql, const PgParams& params)
{
    return runPrepared(sql, params, PgConnection::Format::Binary, tableOid);
}

PgResult PgStoreConnection::runPrepared(const QString& sql, const PgParams& params, PgConnection::Format results,
                                        quint32 tableOid)
{
    try {
        return connection_->execute(statementFor(sql, params, tableOid), params, results);
    } catch (const PgError& error) {
        if (error.isLockTimeout())
            throwLockWaitRefused(*this, error);
        rethrow(error);
    }
}

// One name per table, text and parameter types, so that tables sharing the connection, and
// one text bound with a null of another type, never meet under one name.
PgStatement PgStoreConnection::statementFor(const QString& sql, const PgParams& params, quint32 tableOid) const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The colons keep the numbers apart: counter 1 with oid 23 gives "1:23:", counter 12 with oid
    // 3 gives "12:3:".
    hash.addData(QByteArray::number(tablesReplaced_) + ':' + QByteArray::number(tableOid) + ':');
    hash.addData(sql.toUtf8());
    for (const Oid type : params.types())
        hash.addData(QByteArray::number(type) + ',');
    // Prefix and 24 hex digits make 31 characters, within the server's 63-byte limit for names.
    return PgStatement{"lorvak_" + hash.result().toHex().left(24), sql};
}

std::vector<PgResult> PgStoreConnection::runAll(const std::vector<Query>& queries)
{
    std::vector<PgStatement> statements;
    // With room for every query, push_back never moves a statement already stored, so references
    // to statements.back() stay good.
    statements.reserve(queries.size());
    std::vector<PgConnection::Execution> executions;
    for (const Query& query : queries) {
        // A fixed name bypasses the hash, so neither tablesReplaced() nor other parameter types
        // change it.
        statements.push_back(query.name.isEmpty() ? statementFor(query.sql, query.params, 0)
                                                  : PgStatement{query.name, query.sql});
        executions.push_back({statements.back(), query.params, query.results});
    }
    try {
        return connection_->executeAll(executions);
    } catch (const PgError& error) {
        if (error.isLockTimeout())
            throwLockWaitRefused(*this, error);
        rethrow(error);
    }
}

PgResult PgStoreConnection::checkedResult(PgResult result)
{
    try {
        return connection_->throwIfFailed(std::move(result));
    } catch (const PgError& error) {
        if (error.isLockTimeout())
            throwLockWaitRefused(*this, error);
        rethrow(error);
    }
}

PgResult PgStoreConnection::run(const QString& sql)
{
    try {
        return connection_->exec(sql);
    } catch (const PgError& error) {
        if (error.isLockTimeout())
            throwLockWaitRefused(*this, error);
        rethrow(error);
    }
}

}  // namespace engine
