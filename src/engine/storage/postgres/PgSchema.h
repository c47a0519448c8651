#pragma once

#include "engine/dataset/StoreLocation.h"

#include <memory>

namespace engine {

class PgStoreConnection;

// The tables of a server alias: a schema of a PostgreSQL database (PgAliasLocation gives the
// form of the location), its tables listed in its metadata table (PgCatalog). It holds one
// connection, which the tables it opens share (so one Database component is one session of
// the server); a table keeps the connection alive while it is open.
class PgSchema final : public StoreLocation {
public:
    // Connects, takes on the location's role= (SET ROLE) and checks the schema. Throws
    // EngineError naming the alias and the user tried, never a password: "Alias 'NAME': ..."
    // when the server cannot be reached (libpq's reason), the URI cannot be read or the role
    // cannot be taken on; "Schema of alias 'NAME' does not exist: <user@server>/<schema>".
    static std::unique_ptr<PgSchema> connect(const QString& aliasName, const QString& location);
    ~PgSchema() override;

    // The server and schema without a password: "user@host:port/database/schema".
    const QString& location() const override { return place_; }
    bool keptAcrossSessions() const override { return true; }
    QString tableLocation(const QString& tableName) const override;
    bool exists(const QString& tableName) const override;
    QStringList tableNames() const override;
    std::unique_ptr<TableStore> open(const QString& tableName, TableStore::LockMode mode) const override;
    void create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes) const override;
    // One transaction: a table of that name is replaced in it, and a failing row leaves the
    // schema as it was. Refused while anyone has the table of that name open.
    void create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                const std::vector<QVariantList>& rows, const QString& password, TableStore::HashCost cost,
                std::size_t* failedRow = nullptr) const override;
    void createWithVerifier(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                            const std::vector<QVariantList>& rows, const QByteArray& verifier,
                            std::size_t* failedRow = nullptr) const override;
    // Only a table the opening's checks (PgOwnership, the layout) accept; the same when
    // create() replaces a table.
    void remove(const QString& tableName) const override;

private:
    explicit PgSchema(std::shared_ptr<PgStoreConnection> connection);

    std::shared_ptr<PgStoreConnection> connection_;
    QString place_;
};

}  // namespace engine
