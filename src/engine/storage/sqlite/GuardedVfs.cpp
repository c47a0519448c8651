/*
 * Copies SQLite's default VFS and replaces its open method with one that checks a main rollback
 * journal through journalRefusal before and after opening it. guardedVfsName fills in the shared
 * VFS pointers that guardedOpen relies on, then registers the copy. It is not made the default, so
 * a connection has to ask for it by name.
 */
#include "GuardedVfs.h"

#include "SharedFolder.h"

#include <QFile>
#include <cstring>
#include <sqlite3.h>

namespace engine {

namespace {

sqlite3_vfs* systemVfs = nullptr;
sqlite3_vfs guardedVfs;

// Cuts the suffix off to get the table's path: "t.db-journal" has 12 characters, the suffix 8, so
// "t.db" is checked.
bool refusedJournal(const char* journal)
{
    constexpr char suffix[] = "-journal";
    const std::size_t length = std::strlen(journal);
    const std::size_t suffixLength = sizeof suffix - 1;
    if (length <= suffixLength || std::strcmp(journal + length - suffixLength, suffix) != 0)
        return false;  // not named as ours are: the system's rules only
    return !journalRefusal(QFile::decodeName(QByteArray(journal, qsizetype(length - suffixLength)))).isEmpty();
}

int guardedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    const bool journal = name && (flags & SQLITE_OPEN_MAIN_JOURNAL);
    if (journal && refusedJournal(name)) {
        // Null methods tell SQLite that no file is open, so it will not call xClose on it.
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    const int rc = systemVfs->xOpen(systemVfs, name, file, flags, outFlags);
    if (rc == SQLITE_OK && journal && refusedJournal(name)) {
        // The system's open succeeded, so the file is closed here; once its methods are null,
        // SQLite would not close it and the descriptor would leak.
        file->pMethods->xClose(file);
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return rc;
}

}  // namespace

const char* guardedVfsName()
{
    // The other methods are the system's own, called with this VFS: it keeps their data.
    static const char* const name = [] {
        // The static initializer runs once, even when threads race for the first call, and sets
        // systemVfs before the copy is registered and can be used.
        systemVfs = sqlite3_vfs_find(nullptr);
        guardedVfs = *systemVfs;
        guardedVfs.zName = "lorvak-guarded";
        guardedVfs.xOpen = guardedOpen;
        sqlite3_vfs_register(&guardedVfs, 0);
        return guardedVfs.zName;
    }();
    return name;
}

}  // namespace engine
