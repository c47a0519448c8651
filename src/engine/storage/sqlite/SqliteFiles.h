#pragma once

#include "engine/dataset/TableStore.h"

#include <QString>
#include <memory>

struct sqlite3;

// A table's files, for the parts of SqliteTableStore: the table file, its lock, its journal
// and the half-built copy a creation writes, and the connections to the file.
namespace engine {
class FileLock;
}

namespace engine::tablefile {

// The table at `shown` (its file `real`) refused to an opening in `asked` mode, naming the
// holders its lock file's records show.
[[noreturn]] void throwLocked(const QString& shown, const QString& real, TableStore::LockMode asked);
[[noreturn]] void throwMissing(const QString& path);
[[noreturn]] void throwNotOurs(const QString& path);
[[noreturn]] void throwRowGone();

// A table's files beside the table file itself.
QString journalPath(const QString& path);
QString lockPath(const QString& path);
QString newFilePath(const QString& path);

QString realPathOf(const QString& path);
QString folderOf(const QString& file);
bool canWriteIn(const QString& directory);
std::unique_ptr<FileLock> lockTable(const QString& real, const QString& shown, TableStore::LockMode mode);
void checkReadable(const QString& real, const QString& shown);
void removeFile(const QString& path);
void removeBuildLeftovers(const QString& real);
void removeFailedBuild(const QString& real);
void removeLeftoversOfMissing(const QString& real);
void syncDirectory(const QString& filePath);

struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
Connection connect(const QString& path, bool readOnly);
void probeLayout(const QString& real, const QString& shown);
void makeDurable(sqlite3* db);

}  // namespace engine::tablefile
