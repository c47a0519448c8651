#include "SqliteFiles.h"

#include "FileLock.h"
#include "GuardedVfs.h"
#include "SharedFolder.h"
#include "SqliteTableStore.h"
#include "SqliteStatement.h"
#include "TableFileFormat.h"
#include "engine/dataset/EngineError.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>


namespace engine::tablefile {

QString journalPath(const QString& path) { return path + QStringLiteral("-journal"); }
QString lockPath(const QString& path) { return path + QStringLiteral(".lck"); }
QString newFilePath(const QString& path) { return path + QStringLiteral(".new"); }

[[noreturn]] void throwLocked(const QString& shown, const QString& real, TableStore::LockMode asked)
{
    const std::vector<LockHolder> holders = FileLock::holders(lockPath(real));
    // A shared opening is refused only by an exclusive holder; an exclusive one by either.
    const bool exclusive = asked == TableStore::LockMode::Shared ||
                           std::any_of(holders.begin(), holders.end(), [](const LockHolder& h) { return h.exclusive; });
    throw TableLockedError(shown, QFileInfo(shown).fileName(), exclusive, holders);
}

[[noreturn]] void throwMissing(const QString& path)
{
    throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Table does not exist: %1").arg(path));
}

[[noreturn]] void throwNotOurs(const QString& path)
{
    throw EngineError(QStringLiteral("%1 is not a table file of this program").arg(path));
}

[[noreturn]] void throwRowGone()
{
    throw EngineError(QStringLiteral("Record/key deleted"));
}

// The file a table's name stands for, symbolic links resolved. Its lock, journal and
// scratch files sit beside it, so that every name of one table shares one lock.
QString realPathOf(const QString& path)
{
    return resolveLinks(path);
}

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
}

// Whether this process may create and delete files in the folder.
bool canWriteIn(const QString& directory)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(directory).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::unique_ptr<FileLock> lockTable(const QString& real, const QString& shown, SqliteTableStore::LockMode mode)
{
    // A reader in a folder it cannot write to, where no lock file has been made yet, goes
    // without a lock rather than be refused: it cannot change the table, and SQLite's own
    // locks keep each of its reads whole. What it gives up is being seen: an exclusive
    // opening by a user who may write there is not refused while it reads.
    if (mode == SqliteTableStore::LockMode::Shared && !canWriteIn(folderOf(real)) && !QFileInfo::exists(lockPath(real)))
        return nullptr;
    // The lock file is made as open to others as the table is: a table its owner shared
    // stays shareable, a private one stays private.
    auto lock = FileLock::tryLock(lockPath(real),
                                  mode == SqliteTableStore::LockMode::Exclusive ? FileLock::Mode::Exclusive
                                                                         : FileLock::Mode::Shared,
                                  real);
    if (!lock)
        throwLocked(shown, real, mode);
    return lock;
}

// A missing file, or one the system's permissions keep from us, reported as the system says.
void checkReadable(const QString& real, const QString& shown)
{
    // `real` holds no link: one there now was put there since, and is not followed.
    const int descriptor =
        ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throwMissing(shown);
        throw EngineError(
            QStringLiteral("Cannot open %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat status;
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    ::close(descriptor);
    if (!regular)
        throwMissing(shown);
}

void removeFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        throw EngineError(
            QStringLiteral("Cannot delete %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// What a creation killed on the way leaves: the half-built file and its journal. Removed only
// while holding the table's lock, shared or exclusive: no creation is running then.
void removeBuildLeftovers(const QString& real)
{
    ::unlink(QFile::encodeName(newFilePath(real)).constData());
    ::unlink(QFile::encodeName(journalPath(newFilePath(real))).constData());
}

// After a failed creation: its files, and the lock file too when there is no table to guard.
void removeFailedBuild(const QString& real)
{
    removeBuildLeftovers(real);
    if (!QFileInfo(real).isFile())
        ::unlink(QFile::encodeName(lockPath(real)).constData());
}

// A table that is not there may still have what a killed or failed creation left: its
// half-built file and its lock file. Removed when no one holds the lock, so that a
// creation in progress keeps its files.
void removeLeftoversOfMissing(const QString& real)
{
    const QString lockFile = lockPath(real);
    const bool leftovers = QFileInfo::exists(lockFile) || QFileInfo::exists(newFilePath(real));
    if (QFileInfo::exists(real) || !leftovers || !canWriteIn(folderOf(real)))
        return;
    try {
        const auto lock = FileLock::tryLock(lockFile, FileLock::Mode::Exclusive);
        if (!lock || QFileInfo::exists(real))
            return;
        removeBuildLeftovers(real);
        ::unlink(QFile::encodeName(lockFile).constData());
    } catch (const EngineError&) {
        // Left for the next run: the table is missing either way.
    }
}

// Makes a rename or unlink in the directory survive a crash.
void syncDirectory(const QString& filePath)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int descriptor = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

void ConnectionCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

// Opens an existing file, never creating one. Each connection belongs to one SqliteTableStore,
// used from the thread that opened it, so SQLite's own mutexes (a quarter of the time of a
// pass over the rows) are left off for it.
Connection connect(const QString& path, bool readOnly)
{
    sqlite3* db = nullptr;
    // The path holds no link (see realPathOf): one there now was planted since. Each
    // connection is used from one thread, so SQLite's mutexes would only cost time.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, guardedVfsName());
    Connection connection(db);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc);
    sqlite3_extended_result_codes(db, 1);
    // Another process may be writing the same shared table: wait for it a while.
    sqlite3_busy_timeout(db, SqliteTableStore::busyTimeout);
    return connection;
}

// Tells whether the file is a table of ours that can be opened, before anything is created
// beside it: the layout is read through a read-only connection, through which SQLite writes
// nothing, not even the rollback of a journal.
void probeLayout(const QString& real, const QString& shown)
{
    switch (TableFileFormat::examineHeader(real)) {
    case TableFileFormat::Header::Foreign:
        throwNotOurs(shown);
    case TableFileFormat::Header::CutShort:
        throw TableFileFormat::damaged(shown, QStringLiteral("it is shorter than its header says"));
    case TableFileFormat::Header::Ours:
        break;
    }
    const Connection db = connect(real, true);
    try {
        TableFileFormat::readLayout(db.get(), shown);
    } catch (const SqliteError& error) {
        if (error.code() != SQLITE_READONLY_ROLLBACK)
            throw;
        // A journal left by an interrupted change: rolled back, and the layout read again,
        // by the connection that opens the table, provided it may write there.
        if (!canWriteIn(folderOf(real))) {
            throw EngineError(
                QStringLiteral("%1: cannot recover an interrupted change: the folder is read-only").arg(shown));
        }
        if (::faccessat(AT_FDCWD, QFile::encodeName(real).constData(), W_OK, AT_EACCESS) != 0) {
            throw EngineError(
                QStringLiteral("%1: cannot recover an interrupted change: the file is read-only").arg(shown));
        }
    }
}

void makeDurable(sqlite3* db)
{
    execSql(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
    execSql(db, QStringLiteral("PRAGMA synchronous = FULL"));
}

}  // namespace engine::tablefile
