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

    // The error of a failed command: `result` may be null (libpq could not even build one).
    static PgError fromResult(PGconn* connection, const PGresult* result);

private:
    QByteArray sqlState_;
    bool connectionLost_;
};

}  // namespace engine
