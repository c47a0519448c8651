/*
 * Turns an alias into an open directory where tables find their files. open() resolves the alias
 * through the session, and the alias and name can change only while the database is closed.
 * Closing it also closes the tables attached to it.
 */
#include "Database.h"

#include "EngineError.h"
#include "Session.h"
#include "Table.h"

#include <QFileInfo>

namespace engine {

Database::Database(Session& session, QObject* parent) : QObject(parent), session_(session)
{
    session_.registerDatabase(this);
}

Database::~Database()
{
    // An exception leaving a destructor would end the program.
    try {
        close();
    } catch (...) {
        // a table's AfterClose failed; nothing can be reported from here
    }
    session_.unregisterDatabase(this);
}

void Database::setAliasName(const QString& alias)
{
    if (connected_)
        throw EngineError(QStringLiteral("Cannot perform this operation on an open database"));
    aliasName_ = alias;
}

void Database::setDatabaseName(const QString& name)
{
    if (connected_)
        throw EngineError(QStringLiteral("Cannot perform this operation on an open database"));
    databaseName_ = name;
}

void Database::open()
{
    if (connected_)
        return;
    session_.open();
    const QString directory = session_.aliasDirectory(aliasName_);
    if (!QFileInfo(directory).isDir())
        throw EngineError(QStringLiteral("Directory of alias '%1' does not exist: %2").arg(aliasName_, directory));
    // Stored only after the check, so a failed open leaves the database closed.
    directory_ = directory;
    connected_ = true;
}

void Database::close()
{
    // Walks a separate list, because closing a table runs its AfterClose handler, which may
    // register or unregister tables.
    const std::vector<Table*> tables = session_.tables();
    for (Table* table : tables) {
        if (table->database() == this)
            table->close();
    }
    connected_ = false;
    directory_.clear();
}

}  // namespace engine
