/*
 * Turns a table name into a path in one folder and passes the work on that path to
 * SqliteTableStore's static functions. The object keeps only the folder's path, so every call sees
 * the disk as it is at that moment. Listing is the one task done here, by reading file headers.
 */
#include "SqliteFolder.h"

#include "SqliteTableStore.h"
#include "TableFileFormat.h"
#include "engine/dataset/EngineError.h"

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

QStringList SqliteFolder::tableNames() const
{
    const QDir folder(directory_);
    // entryList gives an empty list for a folder it cannot read, which would pass for a folder
    // without tables.
    if (!folder.exists() || !folder.isReadable())
        throw EngineError(QStringLiteral("Cannot list the tables of %1").arg(directory_));
    QStringList names;
    for (const QString& name : folder.entryList(QDir::Files, QDir::NoSort)) {
        // Told by name alone, before the header is read, so a table whose own name ends in one of
        // these is not listed either.
        if (name.endsWith(QLatin1String(".lck")) || name.endsWith(QLatin1String("-journal")) ||
            name.endsWith(QLatin1String(".new")))
            continue;
        try {
            // Both other results, Foreign and CutShort, leave the file out without an error; the
            // try around each file lets the listing go on after one that fails.
            if (TableFileFormat::examineHeader(folder.filePath(name)) == TableFileFormat::Header::Ours)
                names << name;
        } catch (const EngineError&) {
            // unreadable: not listed, as a file of someone else's would not be
        }
    }
    // Compares case-sensitively: "Z.DB" comes before "a.DB".
    names.sort();
    return names;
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

void SqliteFolder::createWithVerifier(const QString& tableName, const QList<FieldDef>& fields,
                                      const IndexDefList& indexes, const std::vector<QVariantList>& rows,
                                      const QByteArray& verifier, std::size_t* failedRow) const
{
    SqliteTableStore::createWithVerifier(tableLocation(tableName), fields, indexes, rows, verifier, failedRow);
}

void SqliteFolder::remove(const QString& tableName) const
{
    SqliteTableStore::remove(tableLocation(tableName));
}

}  // namespace engine
