/*
 * Holds a table through session advisory locks of PostgreSQL for as long as a PgTableLock lives.
 * tryLock chains three steps: tryOf checks this connection's own locks and builds the statement,
 * the connection executes it, and taken reads the answer and records the lock. The counts in the
 * connection's heldLocks_ are shared by its locks and must follow what the server holds. takeAgain
 * repeats the try for an existing object, and the destructor releases what is still held.
 */
#include "PgTableLock.h"

#include "PgConnection.h"
#include "PgError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

namespace engine {

namespace {

// The table's lock and, once it is had, its time mark: null when the lock is refused, else
// whether the mark was had too.
const PgStatement kTryShared{"lorvak_try_lock_shared",
                             QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock_shared($1) "
                                            "THEN pg_try_advisory_lock_shared($2, $3) END")};
// THEN is evaluated only once the first lock is granted, so a refused try leaves no mark behind.
// The mark is shared in this mode too; the table's key alone keeps others out.
const PgStatement kTryExclusive{"lorvak_try_lock", QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock($1) "
                                                                  "THEN pg_try_advisory_lock_shared($2, $3) END")};
const PgStatement kUnlockShared{"lorvak_unlock_shared", QStringLiteral("SELECT pg_advisory_unlock_shared($1)")};
const PgStatement kUnlockExclusive{"lorvak_unlock", QStringLiteral("SELECT pg_advisory_unlock($1)")};
// An unlock must name the same kind of lock and the same keys as the taking, hence one statement
// per mode, with and without the mark.
const PgStatement kUnlockSharedMarked{
    "lorvak_unlock_shared_marked",
    QStringLiteral("SELECT pg_advisory_unlock_shared($1), pg_advisory_unlock_shared($2, $3)")};
const PgStatement kUnlockExclusiveMarked{
    "lorvak_unlock_marked", QStringLiteral("SELECT pg_advisory_unlock($1), pg_advisory_unlock_shared($2, $3)")};

}  // namespace

qint32 PgTableLock::markKeyFor(qint64 key)
{
    // Keeps the low 32 bits, since the two-key form of advisory locks takes int4 values: key
    // 0x1FFFFFFFF gives -1. The server keeps two-key locks apart from single bigint ones, so a
    // mark never meets a table's key.
    return qint32(quint32(quint64(key)));
}

qint64 PgTableLock::keyFor(const QString& schema, const QString& table)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("lorvak table lock", 18));  // with its NUL
    hash.addData(schema.toUtf8());
    // A NUL between the names keeps schema "ab" with table "c" apart from "a" with "bc".
    hash.addData(QByteArrayView("", 1));
    hash.addData(table.toUtf8());
    // The digest's first 8 bytes, read in a fixed byte order, so that every workstation gets the
    // same key.
    return qFromBigEndian<qint64>(hash.result().constData());
}

std::unique_ptr<PgTableLock> PgTableLock::tryLock(PgConnection& connection, const QString& schema,
                                                  const QString& table, Mode mode)
{
    const std::optional<Try> attempt = tryOf(connection, schema, table, mode);
    if (!attempt)
        return nullptr;
    return taken(connection, *attempt,
                 connection.execute(attempt->statement, attempt->params, PgConnection::Format::Binary));
}

std::optional<PgTableLock::Try> PgTableLock::tryOf(const PgConnection& connection, const QString& schema,
                                                   const QString& table, Mode mode)
{
    const qint64 key = keyFor(schema, table);
    const auto found = connection.heldLocks_.find(key);
    // The server never refuses a session because of its own locks, so conflicts within this
    // connection are found here. An exclusive lock refuses both modes; two shared ones refuse
    // Exclusive but admit a third Shared.
    if (found != connection.heldLocks_.end()
        && (found->second.exclusive || (mode == Mode::Exclusive && found->second.shared > 0)))
        return std::nullopt;
    // Seconds since the epoch, as the mark's unsigned second half: good until 2106.
    const qint32 since = qint32(quint32(QDateTime::currentSecsSinceEpoch()));
    PgParams params;
    params.addInt64(key).addInt32(markKeyFor(key)).addInt32(since);
    return Try{mode == Mode::Shared ? kTryShared : kTryExclusive, std::move(params), key, since, mode};
}

std::unique_ptr<PgTableLock> PgTableLock::taken(PgConnection& connection, const Try& attempt, const PgResult& result)
{
    if (result.isNull(0, 0))
        return nullptr;
    // False means the table is locked but its mark was refused; mark_ then stays empty and the
    // destructor leaves the mark out of the release.
    const std::optional<qint32> mark = result.boolean(0, 0) ? std::optional<qint32>(attempt.since) : std::nullopt;
    PgConnection::HeldLocks& held = connection.heldLocks_[attempt.key];
    if (attempt.mode == Mode::Exclusive)
        held.exclusive = true;
    else
        ++held.shared;
    std::unique_ptr<PgTableLock> lock(new PgTableLock(connection, attempt.key, attempt.mode, mark));
    connection.tableLocks_.push_back(lock.get());
    return lock;
}

void PgTableLock::takeAgain()
{
    const auto found = connection_.heldLocks_.find(key_);
    const bool inTheWay = found != connection_.heldLocks_.end()
        && (found->second.exclusive || (mode_ == Mode::Exclusive && found->second.shared > 0));
    // The mark keeps the second the table was first taken: the holder has held it since.
    const qint32 since = mark_.value_or(qint32(quint32(QDateTime::currentSecsSinceEpoch())));
    PgParams params;
    params.addInt64(key_).addInt32(markKeyFor(key_)).addInt32(since);
    const PgResult result = inTheWay ? PgResult()
                                     : connection_.execute(mode_ == Mode::Shared ? kTryShared : kTryExclusive,
                                                           params, PgConnection::Format::Binary);
    // The empty result made when another lock is in the way is never read, as the test stops at
    // inTheWay.
    held_ = !inTheWay && !result.isNull(0, 0);
    // A refusal does not throw: the object lives on without the lock, and nothing is counted for
    // it.
    if (!held_) {
        mark_.reset();
        return;
    }
    mark_ = result.boolean(0, 0) ? std::optional<qint32>(since) : std::nullopt;
    PgConnection::HeldLocks& held = connection_.heldLocks_[key_];
    if (mode_ == Mode::Exclusive)
        held.exclusive = true;
    else
        ++held.shared;
}

PgTableLock::~PgTableLock()
{
    // Comes before the held_ test, because a lock given up is still listed and would leave a
    // dangling pointer.
    std::erase(connection_.tableLocks_, this);
    if (!held_)
        return;  // given up at a reconnection: nothing to release
    PgConnection::HeldLocks& held = connection_.heldLocks_[key_];
    if (mode_ == Mode::Exclusive)
        held.exclusive = false;
    else
        --held.shared;
    if (!held.exclusive && held.shared == 0)
        connection_.heldLocks_.erase(key_);
    // A lost connection has lost its locks with it.
    if (connection_.isLost())
        return;
    // Released on the connection as it is: a closing never waits for a new one.
    ++connection_.withoutReconnecting_;
    // An exception must not leave a destructor, as that would end the program; catching it here
    // also lets the counter go back down.
    try {
        PgParams params;
        params.addInt64(key_);
        if (mark_) {
            // The mark is found again only by the very second it was taken with, which mark_ has
            // kept.
            params.addInt32(markKeyFor(key_)).addInt32(*mark_);
            connection_.execute(mode_ == Mode::Shared ? kUnlockSharedMarked : kUnlockExclusiveMarked, params,
                                PgConnection::Format::Binary);
        } else {
            connection_.execute(mode_ == Mode::Shared ? kUnlockShared : kUnlockExclusive, params,
                                PgConnection::Format::Binary);
        }
    } catch (const EngineError&) {
        // The connection failed just now: the server drops the lock with it.
    }
    --connection_.withoutReconnecting_;
}

}  // namespace engine
