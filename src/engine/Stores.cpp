/*
 * Picks the storage behind a location: server URIs go to PostgreSQL, other alias locations must be
 * existing folders.
 */
#include "Stores.h"

#include "engine/dataset/EngineError.h"
#include "engine/storage/postgres/PgAliasLocation.h"
#include "engine/storage/postgres/PgSchema.h"
#include "engine/storage/sqlite/SqliteFolder.h"

#include <QFileInfo>

namespace engine {

std::unique_ptr<StoreLocation> locateStore(const QString& aliasName, const QString& location)
{
    if (PgAliasLocation::isServerLocation(location))
        return PgSchema::connect(aliasName, location);
    // Comes after the URI test, because a server URI is no directory and would be refused here.
    if (!QFileInfo(location).isDir())
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Directory of alias '%1' does not exist: %2").arg(aliasName, location));
    return std::make_unique<SqliteFolder>(location);
}

TableAt tableAt(const QString& path)
{
    // "data/Kategor2.db" splits into folder "data" and name "Kategor2.db"; a bare file name gets
    // folder ".".
    const QFileInfo file(path);
    return {std::make_unique<SqliteFolder>(file.path()), file.fileName()};
}

}  // namespace engine
