#include "PgLockWait.h"

#include "PgApplicationName.h"
#include "PgError.h"
#include "PgStoreConnection.h"
#include "engine/dataset/EngineError.h"

#include <QRegularExpression>
#include <QStringList>

namespace engine {

namespace {

// The sessions the wait was for (PgConnection::lockBlockers), as other workstations show them.
const PgStatement kBlockingSessions{
    "lorvak_blocking_sessions",
    QStringLiteral("SELECT a.application_name, a.usename::text, extract(epoch FROM a.xact_start)::int8::text "
                   "FROM pg_stat_activity a WHERE a.pid = ANY($1::text::int4[]) "
                   "ORDER BY a.xact_start NULLS LAST, a.pid LIMIT 64")};

std::vector<LockHolder> blockingSessions(PgStoreConnection& connection, const std::vector<int>& pids)
{
    std::vector<LockHolder> holders;
    // The wait failed the transaction around it, which answers nothing more: it is ended here
    // (the caller's own ROLLBACK then finds none to end).
    if (PQtransactionStatus(connection.connection().handle()) == PQTRANS_INERROR)
        connection.connection().exec(QStringLiteral("ROLLBACK"));
    if (pids.empty() || PQtransactionStatus(connection.connection().handle()) != PQTRANS_IDLE)
        return holders;
    QStringList listed;
    for (const int pid : pids)
        listed << QString::number(pid);
    PgParams params;
    params.addText(u'{' + listed.join(u',') + u'}');
    const PgResult result = connection.connection().execute(kBlockingSessions, params, PgConnection::Format::Text);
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
    // Read before the ROLLBACK, the next call, clears them.
    const std::vector<int> blockers = connection.connection().lockBlockers();
    QStringList named;
    try {
        for (const LockHolder& holder : blockingSessions(connection, blockers)) {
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
