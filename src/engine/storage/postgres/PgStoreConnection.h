#pragma once

#include "PgConnection.h"

#include <QString>
#include <memory>

namespace engine {

// The connection of one server alias (one Database component), shared by its tables: the
// schema it works in, and commands that speak the store's language. A unique violation
// becomes "Key violation"; a lost connection stays the wrapper's readable error ("The
// connection to the database server was lost: ..."). The next statement outside a
// transaction connects anew to the same target (PgConnection::reconnect), set up as
// PgSchema::connect set up the first, with the open tables' locks taken again; a read cut
// off by the loss is sent again there, once.
class PgStoreConnection {
public:
    PgStoreConnection(std::unique_ptr<PgConnection> connection, QString schema);

    PgConnection& connection() { return *connection_; }
    const QString& schema() const { return schema_; }
    // The server and schema as messages name them, without a password: "user@host:port/db/schema".
    QString place() const;
    // Where a table is, as messages name it: place() + "/" + table.
    QString tableLocation(const QString& table) const { return place() + u'/' + table; }
    // The schema's quoted name followed by the quoted name.
    QString qualified(const QString& name) const;

    // Statements with parameters: `prepared` ones are prepared once per text and parameter
    // types (lookups repeat a handful of shapes), the others planned anew.
    PgResult run(const QString& sql, const PgParams& params, bool prepared,
                 PgConnection::Format results = PgConnection::Format::Binary);
    PgResult run(const QString& sql);
    // A prepared statement about one table, named for the table's oid on the server as well
    // (PgLayout::serverOid): a table dropped and made again under its name, here or by another
    // workstation with fields of other types, is another table, and a statement prepared for
    // the old one would fail on it ("cached plan must not change result type").
    PgResult runOnTable(quint32 tableOid, const QString& sql, const PgParams& params);
    // A prepared statement with its parameters, for run() beside others.
    struct Query {
        QString sql;
        PgParams params;
        PgConnection::Format results = PgConnection::Format::Binary;
        QByteArray name;  // a statement of the program's fixed name (PgTableLock's); else named for its text
    };
    // Several prepared statements in one round trip; each one's result unchecked, for
    // checkedResult() in order (after a failed one the others are not run).
    std::vector<PgResult> runAll(const std::vector<Query>& queries);
    // A result of runAll(), or its failure thrown as run() throws it.
    PgResult checkedResult(PgResult result);
    // After a table of the schema was dropped or made through this connection: statements
    // prepared before are not used again, also those of the program's own tables that are
    // named for no oid.
    void tablesReplaced() { ++tablesReplaced_; }
    // An opening through this connection found the schema and its metadata table the
    // program's (PgOwnership): later openings may read the metadata beside that check.
    bool metadataSeenSafe() const { return metadataSeenSafe_; }
    void setMetadataSeenSafe() { metadataSeenSafe_ = true; }

private:
    PgResult runPrepared(const QString& sql, const PgParams& params, PgConnection::Format results, quint32 tableOid);
    PgStatement statementFor(const QString& sql, const PgParams& params, quint32 tableOid) const;

    std::unique_ptr<PgConnection> connection_;
    QString schema_;
    quint64 tablesReplaced_ = 0;
    bool metadataSeenSafe_ = false;
};

}  // namespace engine
