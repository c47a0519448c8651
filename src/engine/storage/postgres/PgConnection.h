#pragma once

#include "PgConnectionTarget.h"
#include "PgParams.h"
#include "PgResult.h"
#include "PgStatement.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include <libpq-fe.h>

namespace engine {

// One connection to a PostgreSQL server, closed on destruction. Every failure throws PgError;
// a connection the server dropped or the network lost throws one whose isConnectionLost() is
// true, and stays lost (open a new connection). It never shows, logs or stores a password:
// credentials come from libpq's own places (the URI, the password file ~/.pgpass or
// PGPASSFILE, the service file, or the server's peer, Kerberos or SCRAM rules), and error
// texts name the server without the URI's password. Client encoding is UTF-8. Not for use by
// two threads at once.
class PgConnection {
public:
    enum class Format { Text = 0, Binary = 1 };

    // A libpq URI ("postgresql://user@host:port/database?options") or "key=value" string.
    static std::unique_ptr<PgConnection> open(const QString& uri);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One or more statements without parameters (DDL, BEGIN...); the last one's result.
    PgResult exec(const QString& sql);
    // One statement with bound parameters, planned anew each time.
    PgResult exec(const QString& sql, const PgParams& params, Format results = Format::Text);
    // Prepares `statement` on first use on this connection, then executes it by name.
    PgResult execute(const PgStatement& statement, const PgParams& params, Format results = Format::Text);

    // The name as a quoted identifier ("lek_list.DB" keeps its case, dot and quotes).
    QString quoteIdentifier(const QString& name) const;

    bool isLost() const;
    // The server process serving this connection (for pg_terminate_backend and logs).
    int serverProcessId() const;
    // The server as error texts may name it.
    const PgConnectionTarget& target() const { return target_; }
    PGconn* handle() const { return connection_; }

private:
    friend class PgTableLock;
    // The table locks this connection holds, by key: the server never lets a session's own
    // locks conflict, so PgTableLock makes them conflict here, as file locks do.
    struct HeldLocks {
        int shared = 0;
        bool exclusive = false;
    };

    struct Prepared {
        QString sql;
        std::vector<Oid> types;
    };

    PgConnection(PGconn* connection, PgConnectionTarget target)
        : connection_(connection), target_(std::move(target)) {}
    PgResult checked(PGresult* result);
    void prepare(const PgStatement& statement, const PgParams& params);

    PGconn* connection_;
    PgConnectionTarget target_;
    std::map<QByteArray, Prepared> prepared_;
    std::map<qint64, HeldLocks> heldLocks_;
};

}  // namespace engine
