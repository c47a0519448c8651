/*
 * Creates, removes and replaces whole table files, working on the real file behind a path and
 * holding that file's exclusive lock throughout. A new table is built in full under a temporary
 * name beside its target, its connection is closed, and only then is it renamed into place.
 * Replacement does the same last step for several tables already built, after locking all the
 * targets. Errors name the path the caller gave rather than the resolved or temporary one.
 */
#include "SqliteTableStore.h"

#include "SqliteChangeLog.h"
#include "SqliteFiles.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "SqliteValues.h"
#include "TableFileFormat.h"
#include "TableSchema.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordVerifier.h"
#include "engine/dataset/PrivateFiles.h"
#include "FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <unistd.h>

// A table's files as a whole: whether it exists, its creation, removal and replacement.

namespace engine {

using namespace tablefile;

// --- Files of a table ---------------------------------------------------------------

bool SqliteTableStore::exists(const QString& path)
{
    // True for a symbolic link to a file as well; false for a folder or a link that leads nowhere.
    return QFileInfo(path).isFile();
}

void SqliteTableStore::create(const QString& path, const QList<FieldDef>& fields, const IndexDefList& indexes)
{
    // The empty password means that no verifier is made, so the cost passed here has no effect.
    create(path, fields, indexes, {}, QString(), HashCost::Minimal);
}

void SqliteTableStore::create(const QString& path, const QList<FieldDef>& fields, const IndexDefList& indexes,
                       const std::vector<QVariantList>& rows, const QString& password, HashCost cost,
                       std::size_t* failedRow)
{
    // Checked here as well as in createWithVerifier, so that a bad layout is refused before the
    // password is hashed.
    TableSchema::validate(fields, indexes);
    createWithVerifier(path, fields, indexes, rows,
                       password.isEmpty() ? QByteArray() : PasswordVerifier::make(password, cost), failedRow);
}

void SqliteTableStore::createWithVerifier(const QString& path, const QList<FieldDef>& fields,
                                          const IndexDefList& indexes, const std::vector<QVariantList>& rows,
                                          const QByteArray& verifier, std::size_t* failedRow)
{
    TableSchema::validate(fields, indexes);
    const TableSchema schema(fields);
    // The rename below would replace a symbolic link itself; with the resolved path the link stays
    // and the file behind it is replaced.
    const QString real = realPathOf(path);
    // Held until the method returns or throws, so it also covers the cleanup in the handlers
    // below.
    const auto lock = lockTable(real, path, LockMode::Exclusive);

    // Built beside the table and renamed over it, so a failure leaves the old table whole.
    const QString building = newFilePath(real);
    // An earlier build that was cut short may have left these; its journal would otherwise be
    // taken for one of the new database.
    removeFile(building);
    removeFile(journalPath(building));
    try {
        // Private before SQLite writes a byte into it; SQLite gives its journal the same mode.
        createPrivateFile(building);
        Connection db = connect(building, false);
        execSql(db.get(), QStringLiteral("PRAGMA application_id = %1").arg(TableFileFormat::applicationId));
        makeDurable(db.get());
        // Layout, indexes, rows and verifier are committed together or not at all.
        SqliteTransaction transaction(db.get());
        TableFileFormat::writeLayout(db.get(), fields);
        execSql(db.get(), schema.createTableSql());
        for (const IndexDef& given : indexes) {
            const IndexDef index = stored(given);
            const QString sqlName = sqlIndexNameFor(index);
            // The indexes exist before any row goes in, so a duplicate key in a unique one fails
            // at the row that brings it, which insertEach can then report through `failedRow`.
            execSql(db.get(), schema.createIndexSql(index, sqlName));
            TableFileFormat::addIndexEntry(db.get(), index, sqlName);
        }
        if (!rows.empty()) {
            // Local to this block, so the statement is finalized before the commit and before the
            // connection closes.
            SqliteStatement insert(db.get(), schema.insertSql());
            insertEach(insert, schema, rows, failedRow);
        }
        if (!verifier.isEmpty())
            TableFileFormat::setPasswordVerifier(db.get(), verifier);
        SqliteChangeLog::create(db.get());  // after the first rows, which no reader has seen
        transaction.commit();
        // Closed before the rename, since SQLite finds the journal by the name the database was
        // opened under.
        db.reset();
        // A journal left by the old table must not be replayed onto the new one.
        removeFile(journalPath(real));
        // A rename within one folder is atomic: whoever opens the path finds either the old table
        // or the complete new one.
        if (::rename(QFile::encodeName(building).constData(), QFile::encodeName(real).constData()) != 0) {
            throw EngineError(QStringLiteral("Cannot create %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        syncDirectory(real);
    } catch (const SqliteError& error) {
        // Unwinding has already destroyed the transaction and the connection, so the build's files
        // are no longer open when they are removed.
        removeFailedBuild(real);
        throw error.forFile(path);  // the table's name, not that of the file it was built in
    } catch (...) {
        removeFailedBuild(real);
        throw;
    }
}

void SqliteTableStore::remove(const QString& path)
{
    if (!exists(path))
        throwMissing(path);
    const QString real = realPathOf(path);
    const auto lock = lockTable(real, path, LockMode::Exclusive);
    // The lock file goes last, while the lock on it is still held, after the table and whatever an
    // unfinished change or build left beside it.
    for (const QString& file : {real, journalPath(real), newFilePath(real), journalPath(newFilePath(real)),
                                lockPath(real)}) {
        removeFile(file);
    }
    syncDirectory(real);
}

void SqliteTableStore::replaceAll(const std::vector<Replacement>& replacements, const std::function<void()>& beforeMoving)
{
    std::vector<std::unique_ptr<FileLock>> locks;
    std::vector<QString> targets;
    // Every target is locked before anything moves; if the third of three is in use, the exception
    // releases the first two locks and all three tables stay as they were.
    for (const Replacement& replacement : replacements) {
        targets.push_back(realPathOf(replacement.target));
        locks.push_back(lockTable(targets.back(), replacement.target, LockMode::Exclusive));
    }
    if (beforeMoving)
        beforeMoving();
    // Checked only after `beforeMoving`, which may be what puts the built tables there, and for
    // the whole list before the first target is touched.
    for (const Replacement& replacement : replacements) {
        if (!exists(replacement.built))
            throwMissing(replacement.built);
    }
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        const QString built = realPathOf(replacements[i].built);
        // A journal left by the old table must not be replayed onto the new one.
        removeFile(journalPath(targets[i]));
        removeBuildLeftovers(targets[i]);
        // rename cannot cross file systems, so a built table must lie on the same one as its
        // target; otherwise this throws.
        if (::rename(QFile::encodeName(built).constData(), QFile::encodeName(targets[i]).constData()) != 0) {
            throw EngineError(QStringLiteral("Cannot put %1 in place of %2: %3")
                                  .arg(replacements[i].built, replacements[i].target,
                                       QString::fromLocal8Bit(std::strerror(errno))));
        }
        ::unlink(QFile::encodeName(lockPath(built)).constData());
        syncDirectory(targets[i]);
    }
}

}  // namespace engine
