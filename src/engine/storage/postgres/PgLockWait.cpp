#include "PgLockWait.h"

#include "PgApplicationName.h"
#include "PgError.h"
#include "PgStoreConnection.h"
#include "engine/dataset/EngineError.h"

#include <QRegularExpression>
#include <QStringList>

namespace engine {

namespace {

// Locks a reader never takes: whoever holds one on a table may hold its rows too.
const PgStatement kChangingSessions{
    "lorvak_changing_sessions",
    QStringLiteral(
        "SELECT a.application_name, a.usename::text, extract(epoch FROM a.xact_start)::int8::text FROM pg_stat_activity a "
        "WHERE a.pid <> pg_backend_pid() AND a.datid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
        "AND EXISTS (SELECT 1 FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE l.pid = a.pid AND l.granted "
        "AND l.locktype = 'relation' AND l.mode <> 'AccessShareLock' AND n.nspname = $1) "
        "AND NOT EXISTS (SELECT 1 FROM pg_locks w WHERE w.pid = a.pid AND NOT w.granted) "
        "ORDER BY a.xact_start NULLS LAST, a.pid LIMIT 64")};

std::vector<LockHolder> changingSessions(PgStoreConnection& connection)
{
    std::vector<LockHolder> holders;
    // The wait failed the transaction around it, which answers nothing more: it is ended here
    // (the caller's own ROLLBACK then finds none to end).
    if (PQtransactionStatus(connection.connection().handle()) == PQTRANS_INERROR)
        connection.connection().exec(QStringLiteral("ROLLBACK"));
    if (PQtransactionStatus(connection.connection().handle()) != PQTRANS_IDLE)
        return holders;
    PgParams params;
    params.addText(connection.schema());
    const PgResult result = connection.connection().execute(kChangingSessions, params, PgConnection::Format::Text);
    for (int row = 0; row < result.rows(); ++row) {
        LockHolder holder;
        if (const std::optional<Workstation> workstation = workstationOfApplicationName(result.text(row, 0))) {
            holder.login = workstation->login;
            holder.host = workstation->host;
        } else {
            holder.login = cleanForDisplay(result.text(row, 1), kHolderLoginLength);
        }
        if (!result.isNull(row, 2))
            holder.since = QDateTime::fromSecsSinceEpoch(result.text(row, 2).toLongLong(), QTimeZone::utc());
        holders.push_back(std::move(holder));
    }
    return holders;
}

}  // namespace

void throwLockWaitRefused(PgStoreConnection& connection, const PgError& error)
{
    // The table the server names, unless it is one of the program's own (a trigger's counter).
    static const QRegularExpression relation(QStringLiteral("in relation \"([^\"]+)\""));
    const QString table = relation.match(error.context()).captured(1);
    const QString location = table.isEmpty() || table.startsWith(QLatin1String("lorvak$"))
                                 ? connection.place()
                                 : connection.tableLocation(table);
    QStringList named;
    try {
        for (const LockHolder& holder : changingSessions(connection)) {
            const QString described = describeHolder(holder);
            if (!described.isEmpty())
                named << described;
        }
    } catch (const EngineError&) {
        // Refused all the same; only the names are missing.
    }
    if (named.size() > kHoldersNamed) {
        const qsizetype more = named.size() - kHoldersNamed;
        named = named.mid(0, kHoldersNamed);
        named << QStringLiteral("%1 more").arg(more);
    }
    if (named.isEmpty())
        throw PgError(EngineError::Kind::RecordLocked, QStringLiteral("Record is locked by another user: %1").arg(location),
                      error.sqlState());
    throw PgError(EngineError::Kind::RecordLocked, QStringLiteral("Record is locked by another user (%1): %2").arg(named.join(QStringLiteral(", ")), location),
                  error.sqlState());
}

}  // namespace engine
