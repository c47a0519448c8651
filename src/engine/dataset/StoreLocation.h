#pragma once

#include "FieldType.h"
#include "IndexDef.h"
#include "TableStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

// Where one database's tables are kept (the folder an alias names): it tells whether a table
// is there, opens, creates and removes tables by their names. A Database makes one when it
// connects, through its session's StoreLocator, and keeps it while connected (a server's also
// while closed, keptAcrossSessions).
class StoreLocation {
public:
    virtual ~StoreLocation() = default;

    // The location itself, as the alias gave it.
    virtual const QString& location() const = 0;
    // Kept by its Database across a closing of the session while the alias stays picked, and
    // used again at the next opening: a server connection, whose session and prepared
    // statements a window's second opening would otherwise make again. A folder is found anew.
    virtual bool keptAcrossSessions() const { return false; }
    // Where a table of that name is, as TableStore::location() will name it.
    virtual QString tableLocation(const QString& tableName) const = 0;

    virtual bool exists(const QString& tableName) const = 0;
    // The names of the tables there, sorted. Throws EngineError when they cannot be listed.
    virtual QStringList tableNames() const = 0;
    // Throws EngineError when the table is missing, damaged, not a table of this program,
    // or locked against the mode asked for (TableLockedError, naming who holds it).
    virtual std::unique_ptr<TableStore> open(const QString& tableName, TableStore::LockMode mode) const = 0;
    // Creates a new table, replacing any table of that name.
    virtual void create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes) const = 0;
    // The same with the table's rows and password (none when empty) stored with it, all or
    // nothing: a row that cannot be stored (a key violation) leaves no new table and any old
    // one whole; its position goes to `failedRow` when given.
    virtual void create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                        const std::vector<QVariantList>& rows, const QString& password,
                        TableStore::HashCost cost, std::size_t* failedRow = nullptr) const = 0;
    // The same protected by a verifier made before (another table's, which a copy keeps), or
    // by none when it is empty: the table is never there without it.
    virtual void createWithVerifier(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                                    const std::vector<QVariantList>& rows, const QByteArray& verifier,
                                    std::size_t* failedRow = nullptr) const = 0;
    // Throws when the table does not exist.
    virtual void remove(const QString& tableName) const = 0;

protected:
    StoreLocation() = default;
};

// Makes the StoreLocation an alias's location names; throws EngineError naming the alias
// when there is nothing there. The program's own is engine::locateStore (engine/Stores.h).
using StoreLocator =
    std::function<std::unique_ptr<StoreLocation>(const QString& aliasName, const QString& location)>;

}  // namespace engine
