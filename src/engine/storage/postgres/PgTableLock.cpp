/*
 * Maps a schema and table to a 64-bit key and takes or releases the server's advisory lock on it.
 * The server lets one session stack its own locks, so conflicts within a connection are settled
 * first from the heldLocks_ map kept there, and only then is the server asked. A grant adds to
 * that map and destruction takes away from it, so map and server must stay in step.
 */
#include "PgTableLock.h"

#include "PgConnection.h"
#include "PgError.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace engine {

namespace {

const PgStatement kTryShared{"lorvak_try_lock_shared", QStringLiteral("SELECT pg_try_advisory_lock_shared($1)")};
const PgStatement kTryExclusive{"lorvak_try_lock", QStringLiteral("SELECT pg_try_advisory_lock($1)")};
const PgStatement kUnlockShared{"lorvak_unlock_shared", QStringLiteral("SELECT pg_advisory_unlock_shared($1)")};
const PgStatement kUnlockExclusive{"lorvak_unlock", QStringLiteral("SELECT pg_advisory_unlock($1)")};

}  // namespace

qint64 PgTableLock::keyFor(const QString& schema, const QString& table)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("lorvak table lock", 18));  // with its NUL
    hash.addData(schema.toUtf8());
    // Without this separator, schema "ab" with table "c" and schema "a" with table "bc" would give
    // the same key.
    hash.addData(QByteArrayView("", 1));
    hash.addData(table.toUtf8());
    return qFromBigEndian<qint64>(hash.result().constData());
}

std::unique_ptr<PgTableLock> PgTableLock::tryLock(PgConnection& connection, const QString& schema,
                                                  const QString& table, Mode mode)
{
    const qint64 key = keyFor(schema, table);
    // With one shared lock held here, a second Shared request goes on to the server and makes the
    // count 2, while an Exclusive one stops at once.
    const auto found = connection.heldLocks_.find(key);
    if (found != connection.heldLocks_.end()
        && (found->second.exclusive || (mode == Mode::Exclusive && found->second.shared > 0)))
        return nullptr;
    PgParams params;
    params.addInt64(key);
    const PgResult result = connection.execute(mode == Mode::Shared ? kTryShared : kTryExclusive, params,
                                               PgConnection::Format::Binary);
    if (!result.boolean(0, 0))
        return nullptr;
    PgConnection::HeldLocks& held = connection.heldLocks_[key];
    if (mode == Mode::Exclusive)
        held.exclusive = true;
    else
        ++held.shared;
    return std::unique_ptr<PgTableLock>(new PgTableLock(connection, key, mode));
}

PgTableLock::~PgTableLock()
{
    // The map is updated even when the connection is lost, and before the unlock, which may throw.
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
    try {
        PgParams params;
        params.addInt64(key_);
        connection_.execute(mode_ == Mode::Shared ? kUnlockShared : kUnlockExclusive, params,
                            PgConnection::Format::Binary);
    } catch (const EngineError&) {
        // The connection failed just now: the server drops the lock with it.
    }
}

}  // namespace engine
