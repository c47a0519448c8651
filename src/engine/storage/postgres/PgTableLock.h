#pragma once

#include "PgParams.h"
#include "PgResult.h"
#include "PgStatement.h"

#include <QString>
#include <memory>
#include <optional>

namespace engine {

class PgConnection;

// A session-level advisory lock of the server standing for one table: shared for an ordinary
// opening, exclusive for an exclusive one. Held until destruction, or until the connection
// ends: the server drops a session's advisory locks when its connection goes, so a workstation
// that dies or loses its network frees its tables. A lock conflicts with every other holder's,
// also with another lock taken through the same connection (the server alone would grant a
// session's own locks whatever their kinds).
// The connection must outlive the lock, and be outside a failed transaction when the lock is
// destroyed (the server refuses the release there; the lock would stay until the connection ends).
// Beside it the holder keeps a time mark, a shared advisory lock on the pair (markKeyFor(key),
// the second it took the table), which pg_locks shows to every role as the lock itself, so a
// refused opening can tell since when the table is held (PgLockHolders.h).
class PgTableLock {
public:
    enum class Mode { Shared, Exclusive };

    // The lock's key: the first 8 bytes (big-endian, as a signed number) of the SHA-256 of
    // "lorvak table lock", NUL, the schema's UTF-8, NUL, the table's UTF-8. Names are taken
    // exactly as stored (case and dots kept); names cannot hold NUL, so no two pairs share
    // an input. Advisory locks belong to a database, so the database need not be part of it.
    static qint64 keyFor(const QString& schema, const QString& table);
    // The first half of a lock's time mark: the key's low 32 bits.
    static qint32 markKeyFor(qint64 key);

    // nullptr when another lock is in the way. Never waits. Throws PgError when
    // the server cannot be asked.
    static std::unique_ptr<PgTableLock> tryLock(PgConnection& connection, const QString& schema,
                                                const QString& table, Mode mode);
    // The same in two halves, for sending the try beside other statements: the try (none when
    // this connection's own locks are in the way), and the lock its answer gave (nullptr when
    // another holder is in the way; the answer is a result the server gave, not a failure).
    struct Try {
        const PgStatement& statement;
        PgParams params;
        qint64 key;
        qint32 since;
        Mode mode;
    };
    static std::optional<Try> tryOf(const PgConnection& connection, const QString& schema, const QString& table,
                                    Mode mode);
    static std::unique_ptr<PgTableLock> taken(PgConnection& connection, const Try& attempt, const PgResult& result);

    ~PgTableLock();
    PgTableLock(const PgTableLock&) = delete;
    PgTableLock& operator=(const PgTableLock&) = delete;

    Mode mode() const { return mode_; }
    qint64 key() const { return key_; }
    // False once the connection was replaced and another holder had taken the table meanwhile.
    bool isHeld() const { return held_; }
    // On a new connection (PgConnection::reconnect): the lock and its time mark taken again,
    // or the lock given up when another holder is in the way. Throws PgError when the server
    // cannot be asked.
    void takeAgain();

private:
    PgTableLock(PgConnection& connection, qint64 key, Mode mode, std::optional<qint32> mark)
        : connection_(connection), key_(key), mode_(mode), mark_(mark) {}

    PgConnection& connection_;
    qint64 key_;
    Mode mode_;
    std::optional<qint32> mark_;  // the mark's second half, when it was had
    bool held_ = true;
};

}  // namespace engine
