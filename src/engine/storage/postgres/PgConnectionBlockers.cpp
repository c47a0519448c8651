// Who a call waits for: asked on a second connection while the call still waits, since once
// the session's lock_timeout has ended the wait the server no longer knows.
#include "PgConnection.h"

#include "PgError.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace engine {

namespace {

// The sessions at the head of the waits: a session waiting in the same queue, ahead of this
// one, is followed to the one it waits for in turn.
const PgStatement kBlockers{
    "lorvak_blocking_pids",
    QStringLiteral(
        "WITH RECURSIVE b(pid, depth) AS (SELECT p, 1 FROM unnest(pg_catalog.pg_blocking_pids($1)) AS p "
        "UNION SELECT n, b.depth + 1 FROM b, unnest(pg_catalog.pg_blocking_pids(b.pid)) AS n WHERE b.depth < 8) "
        "SELECT COALESCE((SELECT array_agg(DISTINCT pid ORDER BY pid) FROM b "
        "WHERE cardinality(pg_catalog.pg_blocking_pids(pid)) = 0), pg_catalog.pg_blocking_pids($1))::text")};

// The helper's own deadline: the wait it asks about ends soon after.
constexpr int kAskWithinSeconds = 1;

}  // namespace

int PgConnection::lockTimeoutMsOf(const QString& shown)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\s*(ms|s|min|h|d)?$"));
    const QRegularExpressionMatch match = form.match(shown.trimmed());
    if (!match.hasMatch())
        return 0;
    const qint64 amount = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    const qint64 factor = unit == QLatin1String("s")     ? 1000
                          : unit == QLatin1String("min") ? 60000
                          : unit == QLatin1String("h")   ? 3600000
                          : unit == QLatin1String("d")   ? 86400000
                                                         : 1;
    return int(std::min<qint64>(amount * factor, std::numeric_limits<int>::max()));
}

void PgConnection::askBlockers()
{
    if (uri_.isEmpty())
        return;
    try {
        const std::unique_ptr<PgConnection> other = open(uri_, kAskWithinSeconds);
        PgParams params;
        params.addInt32(serverProcessId());
        const QString pids = other->execute(kBlockers, params).text(0, 0);
        for (const QString& pid : pids.mid(1, pids.size() - 2).split(u',', Qt::SkipEmptyParts))
            blockers_.push_back(pid.toInt());
    } catch (const EngineError&) {
        // not known: the refusal goes without names
    }
}

}  // namespace engine
