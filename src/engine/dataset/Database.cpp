/*
 * Turns an alias into an open store and back. Opening asks the session for the alias's directory
 * and takes either the store kept from the last close or a new one from the session's locator.
 * Closing shuts this database's tables, then keeps or drops the store. The names can change only
 * while closed.
 */
#include "Database.h"

#include "EngineError.h"
#include "Session.h"
#include "Table.h"

#include "StoreLocation.h"
#include <exception>

namespace engine {

Database::Database(Session& session, QObject* parent) : QObject(parent), session_(session)
{
    session_.registerDatabase(this);
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
        // a table's AfterClose failed; nothing can be reported from here
    }
    // Comes after close(), which finds the tables through the session.
    session_.unregisterDatabase(this);
}

void Database::setAliasName(const QString& alias)
{
    if (connected_)
        throw EngineError(QStringLiteral("Cannot perform this operation on an open database"));
    if (alias.compare(aliasName_, Qt::CaseInsensitive) != 0)
        kept_.reset();  // another alias picked: the kept connection goes now
    aliasName_ = alias;
}

void Database::setDatabaseName(const QString& name)
{
    if (connected_)
        throw EngineError(QStringLiteral("Cannot perform this operation on an open database"));
    databaseName_ = name;
}

const StoreLocation& Database::store() const
{
    if (!store_)
        throw EngineError(QStringLiteral("Cannot perform this operation on a closed database"));
    return *store_;
}

void Database::open()
{
    if (connected_)
        return;
    session_.open();
    const QString directory = session_.aliasDirectory(aliasName_);
    // Both must match: an alias that now leads to another directory gets a new store.
    if (kept_ && keptAlias_.compare(aliasName_, Qt::CaseInsensitive) == 0 && keptDirectory_ == directory)
        store_ = std::move(kept_);
    else
        store_ = session_.storeLocator()(aliasName_, directory);
    kept_.reset();
    directory_ = directory;
    // Set last, so a throw above leaves the database closed and open() can be tried again.
    connected_ = true;
}

// Every table of this database is closed even when an AfterClose handler fails; the first
// failure is passed on afterwards.
void Database::close()
{
    std::exception_ptr failure;
    for (const QPointer<Table>& table : session_.tableSnapshot()) {
        try {
            // The pointer is null when a handler run by an earlier close destroyed this table.
            if (table && table->database() == this)
                table->close();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    connected_ = false;
    if (store_ && store_->keptAcrossSessions()) {
        kept_ = std::move(store_);
        keptAlias_ = aliasName_;
        keptDirectory_ = directory_;
    }
    directory_.clear();
    store_.reset();
    // Rethrown only now, so the caller sees the failure with the database already closed.
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace engine
