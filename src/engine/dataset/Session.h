#pragma once

#include "EngineConfig.h"
#include "StoreLocation.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

namespace engine {

class Database;
class PasswordPrompt;
class Table;
class TableStore;

// A database session: the alias list of the engine configuration, the passwords given so
// far, and every Database and Table made on it. Closing the session closes every table
// (their AfterClose handlers run) and every database and forgets the passwords; opening
// a table later reopens the session and its database on demand.
class Session : public QObject {
    Q_OBJECT
public:
    // `locateStore` makes the store of each database's alias (engine::locateStore).
    Session(EngineConfig config, StoreLocator locateStore, QObject* parent = nullptr);
    ~Session() override;

    QString sessionName() const { return sessionName_; }
    void setSessionName(const QString& name) { sessionName_ = name; }

    const EngineConfig& config() const { return config_; }
    void setConfig(EngineConfig config);
    // Alias names in configuration order.
    QStringList aliasNames() const;
    // Throws EngineError("Unknown alias: NAME") for a name the configuration lacks.
    QString aliasDirectory(const QString& aliasName) const;
    const StoreLocator& storeLocator() const { return locateStore_; }

    bool isActive() const { return active_; }
    void open();
    void close();

    // Passwords are held until the session closes. An empty password adds nothing.
    void addPassword(const QString& password);
    const QStringList& passwords() const { return passwords_; }
    void setPasswordPrompt(PasswordPrompt* prompt) { prompt_ = prompt; }

    // Checks a protected table once per session: first with the passwords held, then
    // by asking through the password prompt (a right answer is added to the passwords).
    // Throws EngineError when no password opens it or the user cancels.
    void checkAccess(const TableStore& store, const QString& tableName);

    // The database a table names: the Database whose database name matches, else a
    // temporary one with that alias, owned by the session until it closes. Connects it.
    Database& openDatabase(const QString& databaseName);

    // Bookkeeping of the components made on this session (their constructors and
    // destructors call these).
    void registerDatabase(Database* database);
    void unregisterDatabase(Database* database);
    void registerTable(Table* table);
    void unregisterTable(Table* table);
    const std::vector<Table*>& tables() const { return tables_; }
    // The tables as they are now, for loops that run handlers: an entry turns null when
    // its table is destroyed meanwhile.
    std::vector<QPointer<Table>> tableSnapshot() const;

signals:
    void activeChanged(bool active);

private:
    EngineConfig config_;
    StoreLocator locateStore_;
    QString sessionName_;
    bool active_ = false;
    QStringList passwords_;
    QSet<QString> verifiedFiles_;
    PasswordPrompt* prompt_ = nullptr;
    std::vector<Database*> databases_;
    std::vector<std::unique_ptr<Database>> temporaryDatabases_;
    std::vector<Table*> tables_;
};

}  // namespace engine
