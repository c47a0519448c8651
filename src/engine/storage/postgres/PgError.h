#pragma once

#include "engine/dataset/EngineError.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

namespace engine {

// A failure reported by the database server or by libpq. The text is the server's primary
// message (or libpq's first line), never a connection URI or a password. The SQLSTATE lets a
// caller tell a unique violation or a lost connection from other failures.
class PgError : public EngineError {
public:
    PgError(const QString& message, const QByteArray& sqlState, bool connectionLost = false)
        : EngineError(message), sqlState_(sqlState), connectionLost_(connectionLost) {}

    // Five characters ("23505"); "08006" for a connection lost without a word from the server.
    const QByteArray& sqlState() const { return sqlState_; }
    // The connection is gone: nothing more can be done on it, an open transaction is lost.
    bool isConnectionLost() const { return connectionLost_; }
    bool isUniqueViolation() const { return sqlState_ == "23505"; }
    // A wait for another session's lock gave up (the session's lock_timeout).
    bool isLockTimeout() const { return sqlState_ == "55P03"; }
    // The server's account of where it failed ("while updating tuple (0,1) in relation ..."),
    // for telling what the failure was about, never shown.
    const QString& context() const { return context_; }

    // The error of a failed command: `result` may be null (libpq could not even build one).
    static PgError fromResult(PGconn* connection, const PGresult* result);

private:
    QByteArray sqlState_;
    bool connectionLost_;
    QString context_;
};

}  // namespace engine
