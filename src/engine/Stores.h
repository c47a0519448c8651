#pragma once

#include "engine/dataset/StoreLocation.h"

#include <memory>

namespace engine {

// The stores this program knows: an alias's location names a schema on a PostgreSQL server
// (a "postgresql://" or "postgres://" URI, PgAliasLocation) or a folder of table files.
// A Session is given this as its StoreLocator.
std::unique_ptr<StoreLocation> locateStore(const QString& aliasName, const QString& location);

// A table named by a path, as the tools name one: its folder and its name there.
struct TableAt {
    std::unique_ptr<StoreLocation> where;
    QString name;

    bool exists() const { return where->exists(name); }
    std::unique_ptr<TableStore> open(TableStore::LockMode mode) const { return where->open(name, mode); }
    void create(const QList<FieldDef>& fields, const IndexDefList& indexes) const
    {
        where->create(name, fields, indexes);
    }
    void create(const QList<FieldDef>& fields, const IndexDefList& indexes, const std::vector<QVariantList>& rows,
                const QString& password, TableStore::HashCost cost, std::size_t* failedRow = nullptr) const
    {
        where->create(name, fields, indexes, rows, password, cost, failedRow);
    }
    void remove() const { where->remove(name); }
};
TableAt tableAt(const QString& path);

}  // namespace engine
