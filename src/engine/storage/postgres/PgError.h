#pragma once

#include "engine/dataset/EngineError.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

namespace engine {

// A failure reported by the database server or by libpq. The text is the server's primary
// message (or libpq's first line), never a connection URI or a password. The SQLSTATE lets a
// caller tell a unique violation or a lost connection from other failures. Without a kind
// given, a lost connection is ConnectionLost, a unique violation KeyViolation, the rest Other.
class PgError : public EngineError {
public:
    PgError(const QString& message, const QByteArray& sqlState, bool connectionLost = false)
        : PgError(kindOf(sqlState, connectionLost), message, sqlState, connectionLost) {}
    PgError(Kind kind, const QString& message, const QByteArray& sqlState, bool connectionLost = false)
        : EngineError(kind, message), sqlState_(sqlState), connectionLost_(connectionLost) {}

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
    // For a lost connection, libpq's reason ("server closed the connection unexpectedly"),
    // empty when it gave none.
    const QString& lostReason() const { return lostReason_; }

    // The error of a failed command: `result` may be null (libpq could not even build one).
    static PgError fromResult(PGconn* connection, const PGresult* result);
    // libpq's own messages end in a newline and may run over several lines; the first says it.
    static QString firstLine(const char* libpqText);

private:
    static Kind kindOf(const QByteArray& sqlState, bool connectionLost)
    {
        if (connectionLost)
            return Kind::ConnectionLost;
        return sqlState == "23505" ? Kind::KeyViolation : Kind::Other;
    }

    QByteArray sqlState_;
    bool connectionLost_;
    QString context_;
    QString lostReason_;
};

}  // namespace engine
