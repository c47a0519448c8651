#include "SqliteTableStore.h"

#include "SqliteChangeLog.h"
#include "SqliteFiles.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "SqliteValues.h"
#include "TableFileFormat.h"
#include "TableSchema.h"
#include "engine/dataset/EngineError.h"
#include "FileLock.h"
#include "SharedFolder.h"
#include "engine/dataset/PasswordVerifier.h"

#include <sqlite3.h>

// Opening a table file, its layout and its protection.

namespace engine {

using namespace tablefile;

std::unique_ptr<SqliteTableStore> SqliteTableStore::open(const QString& path, LockMode mode)
{
    const QString real = realPathOf(path);
    try {
        checkReadable(real, path);
    } catch (const EngineError&) {
        removeLeftoversOfMissing(real);
        throw;
    }
    checkJournalBeside(real, path);
    probeLayout(real, path);
    std::unique_ptr<SqliteTableStore> file(new SqliteTableStore);
    file->path_ = path;
    file->lockMode_ = mode;
    file->lock_ = lockTable(real, path, mode);
    if (!exists(real))  // removed while we waited for the lock
        throwMissing(path);
    if (file->lock_ && canWriteIn(folderOf(real)))
        removeBuildLeftovers(real);
    // Where SQLite could not make its journal, the connection is read-only from the start,
    // so that a change is refused as a change to a read-only table.
    file->db_ = connect(real, !canWriteIn(folderOf(real))).release();
    file->fields_ = TableFileFormat::readLayout(file->db_, path);
    file->storedVerifier();  // a damaged one refuses the opening, as any damage does
    makeDurable(file->db_);
    file->schema_ = std::make_unique<TableSchema>(file->fields_);
    // A file made before the change log gets it here, where the connection may write; one
    // that cannot be written goes without, and its readers re-read their rows after a change.
    if (canWriteIn(folderOf(real))) {
        try {
            SqliteChangeLog::ensure(file->db_);
        } catch (const EngineError&) {
        }
    }
    file->changeLog_ = std::make_unique<SqliteChangeLog>(file->db_);
    return file;
}

SqliteTableStore::~SqliteTableStore()
{
    readRowStatement_.reset();
    readRowsStatement_.reset();
    schemaVersionStatement_.reset();
    rowExistsStatement_.reset();
    insertStatement_.reset();
    lookupStatements_.clear();
    lookups_.clear();
    changedRowsStatement_.reset();
    changeLog_.reset();
    sqlite3_close_v2(db_);
}

// --- Layout ---------------------------------------------------------------------------

// Adding or dropping an index changes SQLite's schema version, so Locate, which consults
// the list at every call, reads it from the file only after such a change. While the file's
// change counter stays, nothing in it changed, so the version is not even asked (asking
// takes the read lock, which costs as much as the lookup itself). The counter is read under
// the lock the version's statement holds, so the pair belongs to one state of the file.
IndexDefList SqliteTableStore::readIndexDefs() const
{
    qint64 counter = -1;
    try {
        counter = dataVersion();
    } catch (const EngineError&) {
        // unknown: the version decides
    }
    if (indexDefs_ && counter >= 0 && counter == indexDefsCounter_)
        return *indexDefs_;
    SqliteStatement& version = cached(db_, schemaVersionStatement_, QStringLiteral("PRAGMA schema_version"));
    qint64 current = -1;
    {
        const StatementReset reset(version);
        if (version.step()) {
            current = version.int64(0);
            try {
                counter = dataVersion();
            } catch (const EngineError&) {
                counter = -1;
            }
        }
    }
    if (!indexDefs_ || current != indexDefsVersion_) {
        indexDefs_ = TableFileFormat::readIndexes(db_);
        indexDefsVersion_ = current;
    }
    indexDefsCounter_ = counter;
    return *indexDefs_;
}

void SqliteTableStore::addIndex(const IndexDef& given)
{
    if (lockMode_ != LockMode::Exclusive)
        throw EngineError(QStringLiteral("Table is not open exclusively: %1").arg(path_));
    const IndexDef index = stored(given);
    schema_->indexFields(index);
    if (TableFileFormat::sqlIndexName(db_, index.name)) {
        throw EngineError(index.name.isEmpty() ? QStringLiteral("The table already has a primary key")
                                               : QStringLiteral("Index already exists: %1").arg(index.name));
    }
    const QString sqlName = sqlIndexNameFor(index);
    SqliteTransaction transaction(db_);
    try {
        execSql(db_, schema_->createIndexSql(index, sqlName));
    } catch (const EngineError& error) {
        if (error.kind() != EngineError::Kind::KeyViolation)
            throw;
        throw EngineError(EngineError::Kind::KeyViolation, QStringLiteral("Key violation: rows share a key of the unique %1")
                              .arg(index.name.isEmpty() ? QStringLiteral("primary key")
                                                        : QStringLiteral("index '%1'").arg(index.name)));
    }
    TableFileFormat::addIndexEntry(db_, index, sqlName);
    transaction.commit();
}

void SqliteTableStore::deleteIndex(const QString& name)
{
    if (lockMode_ != LockMode::Exclusive)
        throw EngineError(QStringLiteral("Table is not open exclusively: %1").arg(path_));
    const std::optional<QString> sqlName = TableFileFormat::sqlIndexName(db_, name);
    if (!sqlName)
        throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Index not found: %1").arg(name));
    SqliteTransaction transaction(db_);
    execSql(db_, QStringLiteral("DROP INDEX ") + TableSchema::quote(*sqlName));
    TableFileFormat::removeIndexEntry(db_, *sqlName);
    transaction.commit();
}

// --- Protection -----------------------------------------------------------------------

// A verifier no password could match is damage: asking for a password would not help.
std::optional<QByteArray> SqliteTableStore::storedVerifier() const
{
    std::optional<QByteArray> verifier = TableFileFormat::passwordVerifier(db_);
    if (verifier && !PasswordVerifier::wellFormed(*verifier))
        throw TableFileFormat::damaged(path_, QStringLiteral("its password verifier is damaged"));
    return verifier;
}

bool SqliteTableStore::isProtected() const
{
    return storedVerifier().has_value();
}

QByteArray SqliteTableStore::passwordVerifier() const
{
    return storedVerifier().value_or(QByteArray());
}

bool SqliteTableStore::checkPassword(const QString& password) const
{
    const std::optional<QByteArray> verifier = storedVerifier();
    return !verifier || PasswordVerifier::matches(*verifier, password);
}

void SqliteTableStore::setPassword(const QString& password, HashCost cost)
{
    std::optional<QByteArray> verifier;
    if (!password.isEmpty())
        verifier = PasswordVerifier::make(password, cost);
    SqliteTransaction transaction(db_);
    TableFileFormat::setPasswordVerifier(db_, verifier);
    transaction.commit();
}

void SqliteTableStore::setPasswordVerifier(const QByteArray& verifier)
{
    if (verifier.isEmpty())
        throw EngineError(QStringLiteral("An empty password verifier protects nothing"));
    SqliteTransaction transaction(db_);
    TableFileFormat::setPasswordVerifier(db_, verifier);
    transaction.commit();
}

}  // namespace engine
