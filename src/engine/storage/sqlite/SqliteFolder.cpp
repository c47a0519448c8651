#include "SqliteFolder.h"

#include "SqliteTableStore.h"

#include <QDir>

namespace engine {

SqliteFolder::SqliteFolder(const QString& directory) : directory_(directory) {}

QString SqliteFolder::tableLocation(const QString& tableName) const
{
    return QDir(directory_).filePath(tableName);
}

bool SqliteFolder::exists(const QString& tableName) const
{
    return SqliteTableStore::exists(tableLocation(tableName));
}

std::unique_ptr<TableStore> SqliteFolder::open(const QString& tableName, TableStore::LockMode mode) const
{
    return SqliteTableStore::open(tableLocation(tableName), mode);
}

void SqliteFolder::create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes) const
{
    SqliteTableStore::create(tableLocation(tableName), fields, indexes);
}

void SqliteFolder::create(const QString& tableName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                          const std::vector<QVariantList>& rows, const QString& password,
                          TableStore::HashCost cost, std::size_t* failedRow) const
{
    SqliteTableStore::create(tableLocation(tableName), fields, indexes, rows, password, cost, failedRow);
}

void SqliteFolder::remove(const QString& tableName) const
{
    SqliteTableStore::remove(tableLocation(tableName));
}

}  // namespace engine
