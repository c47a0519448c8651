/*
 * Reads the granted advisory locks on one table's key from pg_locks and reports their sessions as
 * LockHolder values. pgLockHolders builds the key, runs one statement and converts its rows;
 * throwPgTableLocked calls it and then throws TableLockedError, with whatever names could be read.
 * The start time comes from a second advisory lock of the same session, whose objid is taken as
 * seconds since the epoch.
 */
#include "PgLockHolders.h"

#include "PgApplicationName.h"
#include "PgConnection.h"
#include "PgStoreConnection.h"
#include "PgTableLock.h"
#include "engine/dataset/EngineError.h"

#include <algorithm>

namespace engine {

namespace {

// A bigint key shows in pg_locks as classid (high half), objid (low half) and objsubid 1; a
// pair of int4 keys as classid, objid and objsubid 2; both halves as unsigned oids.
const PgStatement kHolders{
    "lorvak_lock_holders",
    QStringLiteral(
        "SELECT l.mode = 'ExclusiveLock', a.application_name, a.usename::text, "
        "(SELECT min(m.objid::int8) FROM pg_locks m WHERE m.locktype = 'advisory' AND m.granted "
        "AND m.pid = l.pid AND m.database = l.database AND m.objsubid = 2 AND m.classid::int8 = $3) AS since "
        "FROM pg_locks l LEFT JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 "
        "AND l.classid::int8 = $1 AND l.objid::int8 = $2 "
        "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
        "AND (l.mode = 'ExclusiveLock' OR NOT $4) "
        "ORDER BY since NULLS LAST, l.pid LIMIT 64")};

// Widens without a sign: 0xFFFFFFFF becomes 4294967295, not -1, as the statement's oid::int8 casts
// give it.
qint64 unsignedHalf(quint32 half)
{
    return qint64(half);
}

}  // namespace

std::vector<LockHolder> pgLockHolders(PgConnection& connection, const QString& schema, const QString& table,
                                      bool exclusiveOnly)
{
    const quint64 key = quint64(PgTableLock::keyFor(schema, table));
    PgParams params;
    // Added in the order $1 to $4. A key of -2 goes as 4294967295 (high half) and 4294967294 (low
    // half).
    params.addInt64(unsignedHalf(quint32(key >> 32)))
        .addInt64(unsignedHalf(quint32(key)))
        .addInt64(unsignedHalf(quint32(PgTableLock::markKeyFor(qint64(key)))))
        .addBool(exclusiveOnly);
    const PgResult result = connection.execute(kHolders, params, PgConnection::Format::Binary);
    std::vector<LockHolder> holders;
    for (int row = 0; row < result.rows(); ++row) {
        LockHolder holder;
        holder.exclusive = result.boolean(row, 0);
        if (const std::optional<Workstation> workstation = workstationOfApplicationName(result.text(row, 1))) {
            holder.login = workstation->login;
            holder.host = workstation->host;
        } else {
            holder.login = cleanForDisplay(result.text(row, 2), kHolderLoginLength);
        }
        // A session without a time mark is still listed, with no time, and sorts last.
        if (!result.isNull(row, 3))
            holder.since = QDateTime::fromSecsSinceEpoch(result.int64(row, 3), QTimeZone::utc());
        holders.push_back(std::move(holder));
    }
    return holders;
}

void throwPgTableLocked(PgStoreConnection& connection, const QString& table, bool askedExclusive)
{
    std::vector<LockHolder> holders;
    try {
        holders = pgLockHolders(connection.connection(), connection.schema(), table, !askedExclusive);
    } catch (const EngineError&) {
        // Refused all the same; only the names are missing.
    }
    // A shared opening is refused only by an exclusive holder, so that holds even when the list
    // came back empty. Worked out before the list is moved away below.
    const bool exclusive = !askedExclusive ||
                           std::any_of(holders.begin(), holders.end(), [](const LockHolder& h) { return h.exclusive; });
    throw TableLockedError(connection.tableLocation(table), table, exclusive, std::move(holders));
}

}  // namespace engine
