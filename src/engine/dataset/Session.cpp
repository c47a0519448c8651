#include "Session.h"

#include "Database.h"
#include "EngineError.h"
#include "PasswordPrompt.h"
#include "Table.h"
#include "TableStore.h"

#include <algorithm>
#include <exception>

namespace engine {

Session::Session(EngineConfig config, StoreLocator locateStore, QObject* parent)
    : QObject(parent), config_(std::move(config)), locateStore_(std::move(locateStore))
{
}

// Tables and databases made on a session must go before it; only the temporary databases
// are the session's own.
Session::~Session()
{
    temporaryDatabases_.clear();
}

void Session::setConfig(EngineConfig config)
{
    config_ = std::move(config);
}

QStringList Session::aliasNames() const
{
    return config_.aliasNames();
}

QString Session::aliasDirectory(const QString& aliasName) const
{
    const std::optional<QString> directory = config_.directoryOf(aliasName);
    if (!directory)
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Unknown alias: %1").arg(aliasName));
    return *directory;
}

void Session::open()
{
    if (active_)
        return;
    active_ = true;
    emit activeChanged(true);
}

// Closes every table (AfterClose runs; an error from a handler is passed on once all are
// closed), then every database, and forgets what the session knew. A handler may destroy
// a table the loop has still to visit: it is skipped.
void Session::close()
{
    std::exception_ptr failure;
    for (const QPointer<Table>& table : tableSnapshot()) {
        try {
            if (table)
                table->close();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    const std::vector<Database*> databases = databases_;
    for (Database* database : databases) {
        try {
            database->close();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    temporaryDatabases_.clear();
    passwords_.clear();
    verifiedFiles_.clear();
    if (active_) {
        active_ = false;
        emit activeChanged(false);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Session::addPassword(const QString& password)
{
    if (!password.isEmpty() && !passwords_.contains(password))
        passwords_ << password;
}

// A protected file is verified once per session: the hash is deliberately slow.
void Session::checkAccess(const TableStore& store, const QString& tableName)
{
    if (!store.isProtected())
        return;
    const QString& key = store.location();
    if (verifiedFiles_.contains(key))
        return;
    for (const QString& password : std::as_const(passwords_)) {
        if (store.checkPassword(password)) {
            verifiedFiles_.insert(key);
            return;
        }
    }
    const std::optional<QString> answer =
        prompt_ ? prompt_->askPassword(QStringLiteral("Enter password"),
                                       QStringLiteral("Password for table '%1':").arg(tableName))
                : std::nullopt;
    if (!answer)
        throw EngineError(EngineError::Kind::PasswordMissing, QStringLiteral("No password given for table '%1'").arg(tableName));
    if (!store.checkPassword(*answer))
        throw EngineError(EngineError::Kind::PasswordRefused, QStringLiteral("Invalid password for table '%1'").arg(tableName));
    addPassword(*answer);
    verifiedFiles_.insert(key);
}

Database& Session::openDatabase(const QString& databaseName)
{
    open();
    const std::vector<Database*> databases = databases_;
    for (Database* database : databases) {
        if (database->databaseName().compare(databaseName, Qt::CaseInsensitive) == 0) {
            database->open();
            return *database;
        }
    }
    // No database of that name: a temporary one on the alias of the same name.
    auto database = std::make_unique<Database>(*this);
    database->setAliasName(databaseName);
    database->setDatabaseName(databaseName);
    database->open();  // an unknown alias throws and the temporary goes again
    temporaryDatabases_.push_back(std::move(database));
    return *temporaryDatabases_.back();
}

void Session::registerDatabase(Database* database)
{
    databases_.push_back(database);
}

void Session::unregisterDatabase(Database* database)
{
    databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

std::vector<QPointer<Table>> Session::tableSnapshot() const
{
    return std::vector<QPointer<Table>>(tables_.begin(), tables_.end());
}

void Session::registerTable(Table* table)
{
    tables_.push_back(table);
}

void Session::unregisterTable(Table* table)
{
    tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

}  // namespace engine
