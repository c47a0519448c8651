#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace engine {

class Session;
class StoreLocation;

// A connection to the store an alias names (a folder of table files). Its alias and database name can be
// changed only while it is not connected (that is, while its session is closed).
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(Session& session, QObject* parent = nullptr);
    ~Database() override;

    Session& session() const { return session_; }

    QString aliasName() const { return aliasName_; }
    // Throws EngineError("Cannot perform this operation on an open database") while connected.
    void setAliasName(const QString& alias);
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);

    // Connection parameters as "NAME=value" strings.
    const QStringList& params() const { return params_; }
    void setParams(const QStringList& params) { params_ = params; }

    bool isConnected() const { return connected_; }
    // Opens the session if needed and resolves the alias; throws EngineError for an unknown
    // alias or a missing directory.
    void open();
    // Closes every open table of this database first. A server's connection stays for the
    // next open() while the alias and its location stay the same (StoreLocation::keptAcrossSessions).
    void close();
    // The alias's location, and the store kept there; valid while connected.
    const QString& directory() const { return directory_; }
    const StoreLocation& store() const;

private:
    Session& session_;
    QString aliasName_;
    QString databaseName_;
    QStringList params_;
    bool connected_ = false;
    QString directory_;
    std::unique_ptr<StoreLocation> store_;
    // A server's store kept while closed, for the alias and location it was made for.
    std::unique_ptr<StoreLocation> kept_;
    QString keptAlias_;
    QString keptDirectory_;
};

}  // namespace engine
