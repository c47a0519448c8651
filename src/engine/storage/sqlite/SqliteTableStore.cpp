#include "SqliteTableStore.h"

#include "engine/dataset/EngineError.h"
#include "FileLock.h"
#include "engine/dataset/FieldValue.h"
#include "engine/dataset/FilterExpression.h"
#include "GuardedVfs.h"
#include "engine/dataset/PasswordVerifier.h"
#include "engine/dataset/PrivateFiles.h"
#include "RowQuerySql.h"
#include "SharedFolder.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "TableFileFormat.h"
#include "TableSchema.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// A table's files beside the table file itself.
QString journalPath(const QString& path) { return path + QStringLiteral("-journal"); }
QString lockPath(const QString& path) { return path + QStringLiteral(".lck"); }
QString newFilePath(const QString& path) { return path + QStringLiteral(".new"); }

[[noreturn]] void throwLocked(const QString& path)
{
    throw EngineError(QStringLiteral("Table is locked by another user: %1").arg(path));
}

[[noreturn]] void throwMissing(const QString& path)
{
    throw EngineError(QStringLiteral("Table does not exist: %1").arg(path));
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
        throwLocked(shown);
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

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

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

SqliteStatement& cached(sqlite3* db, std::unique_ptr<SqliteStatement>& slot, const QString& sql)
{
    if (!slot)
        slot = std::make_unique<SqliteStatement>(db, sql);
    return *slot;
}

QVariant readValue(const SqliteStatement& statement, int column, FieldType type)
{
    if (statement.isNull(column))
        return {};
    switch (type) {
    case FieldType::Text:
        return statement.text(column);
    case FieldType::Money:
        return statement.real(column);
    default:
        return qint32(statement.int64(column));
    }
}

// A stored value checked against its field. A file made before its data table checked values
// and then written by other means may hold what the field cannot: 70000 in an Int16 field,
// text in a number field. That is shown as damage, never as a value.
QVariant readCheckedValue(const SqliteStatement& statement, int column, const FieldDef& field,
                          const QString& shownPath)
{
    const int storage = statement.storageClass(column);
    if (storage == SQLITE_NULL)
        return {};
    const bool expected = field.type == FieldType::Text    ? storage == SQLITE_TEXT
                          : field.type == FieldType::Money ? storage == SQLITE_FLOAT || storage == SQLITE_INTEGER
                                                           : storage == SQLITE_INTEGER;
    if (!expected) {
        throw TableFileFormat::damaged(shownPath,
                                       QStringLiteral("field '%1' holds a value of another type").arg(field.name));
    }
    const QVariant stored = field.type == FieldType::Text    ? QVariant(statement.text(column))
                            : field.type == FieldType::Money ? QVariant(statement.real(column))
                                                             : QVariant(statement.int64(column));
    QVariant fitted;
    try {
        fitted = FieldValue::fit(field, stored);
    } catch (const EngineError& error) {
        throw TableFileFormat::damaged(shownPath, error.message());
    }
    // The value already read, not read again: text as stored (fit makes empty text null),
    // a number as its field holds it.
    return field.type == FieldType::Text ? stored : fitted;
}

QString sqlIndexNameFor(const IndexDef& index)
{
    return index.name.isEmpty() ? QStringLiteral("pk$") : QStringLiteral("ix$") + index.name;
}

// The form stored in the file: the primary key has the empty name and the Primary flag.
IndexDef stored(IndexDef index)
{
    if (index.name.isEmpty() || index.options.testFlag(IndexOption::Primary)) {
        index.name.clear();
        index.options |= IndexOption::Primary;
    }
    return index;
}

// Steps `insert` once for each row. On a failure the row's position goes to `failedRow`
// and the error is rethrown; undoing the rows before it is the caller's transaction's job.
void insertEach(SqliteStatement& insert, const TableSchema& schema, const std::vector<QVariantList>& rows,
                std::size_t* failedRow)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            const StatementReset reset(insert);
            insert.bindAll(schema.insertParams(rows[i]));
            insert.step();
        } catch (const SqliteError& error) {
            if (failedRow && !error.isStorageFailure())  // a full disk is not the row's fault
                *failedRow = i;
            throw;
        } catch (const EngineError&) {
            if (failedRow)
                *failedRow = i;
            throw;
        }
    }
}

}  // namespace

// --- Files of a table ---------------------------------------------------------------

bool SqliteTableStore::exists(const QString& path)
{
    return QFileInfo(path).isFile();
}

void SqliteTableStore::create(const QString& path, const QList<FieldDef>& fields, const IndexDefList& indexes)
{
    create(path, fields, indexes, {}, QString(), HashCost::Minimal);
}

void SqliteTableStore::create(const QString& path, const QList<FieldDef>& fields, const IndexDefList& indexes,
                       const std::vector<QVariantList>& rows, const QString& password, HashCost cost,
                       std::size_t* failedRow)
{
    TableSchema::validate(fields, indexes);
    const TableSchema schema(fields);
    const QString real = realPathOf(path);
    const auto lock = lockTable(real, path, LockMode::Exclusive);

    // Built beside the table and renamed over it, so a failure leaves the old table whole.
    const QString building = newFilePath(real);
    removeFile(building);
    removeFile(journalPath(building));
    try {
        // Private before SQLite writes a byte into it; SQLite gives its journal the same mode.
        createPrivateFile(building);
        Connection db = connect(building, false);
        execSql(db.get(), QStringLiteral("PRAGMA application_id = %1").arg(TableFileFormat::applicationId));
        makeDurable(db.get());
        SqliteTransaction transaction(db.get());
        TableFileFormat::writeLayout(db.get(), fields);
        execSql(db.get(), schema.createTableSql());
        for (const IndexDef& given : indexes) {
            const IndexDef index = stored(given);
            const QString sqlName = sqlIndexNameFor(index);
            execSql(db.get(), schema.createIndexSql(index, sqlName));
            TableFileFormat::addIndexEntry(db.get(), index, sqlName);
        }
        if (!rows.empty()) {
            SqliteStatement insert(db.get(), schema.insertSql());
            insertEach(insert, schema, rows, failedRow);
        }
        if (!password.isEmpty())
            TableFileFormat::setPasswordVerifier(db.get(), PasswordVerifier::make(password, cost));
        transaction.commit();
        db.reset();
        // A journal left by the old table must not be replayed onto the new one.
        removeFile(journalPath(real));
        if (::rename(QFile::encodeName(building).constData(), QFile::encodeName(real).constData()) != 0) {
            throw EngineError(QStringLiteral("Cannot create %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        syncDirectory(real);
    } catch (const SqliteError& error) {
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
    for (const Replacement& replacement : replacements) {
        targets.push_back(realPathOf(replacement.target));
        locks.push_back(lockTable(targets.back(), replacement.target, LockMode::Exclusive));
    }
    if (beforeMoving)
        beforeMoving();
    for (const Replacement& replacement : replacements) {
        if (!exists(replacement.built))
            throwMissing(replacement.built);
    }
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        const QString built = realPathOf(replacements[i].built);
        // A journal left by the old table must not be replayed onto the new one.
        removeFile(journalPath(targets[i]));
        removeBuildLeftovers(targets[i]);
        if (::rename(QFile::encodeName(built).constData(), QFile::encodeName(targets[i]).constData()) != 0) {
            throw EngineError(QStringLiteral("Cannot put %1 in place of %2: %3")
                                  .arg(replacements[i].built, replacements[i].target,
                                       QString::fromLocal8Bit(std::strerror(errno))));
        }
        ::unlink(QFile::encodeName(lockPath(built)).constData());
        syncDirectory(targets[i]);
    }
}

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
    makeDurable(file->db_);
    file->schema_ = std::make_unique<TableSchema>(file->fields_);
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
        if (error.message() != QLatin1String("Key violation"))
            throw;
        throw EngineError(QStringLiteral("Key violation: rows share a key of the unique %1")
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
        throw EngineError(QStringLiteral("Index not found: %1").arg(name));
    SqliteTransaction transaction(db_);
    execSql(db_, QStringLiteral("DROP INDEX ") + TableSchema::quote(*sqlName));
    TableFileFormat::removeIndexEntry(db_, *sqlName);
    transaction.commit();
}

// --- Protection -----------------------------------------------------------------------

bool SqliteTableStore::isProtected() const
{
    return TableFileFormat::passwordVerifier(db_).has_value();
}

bool SqliteTableStore::checkPassword(const QString& password) const
{
    const std::optional<QByteArray> verifier = TableFileFormat::passwordVerifier(db_);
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

// --- Rows -----------------------------------------------------------------------------

bool SqliteTableStore::rowSelected(const RowQuery& query, qint64 rowId) const
{
    const RowQuerySql sql = RowQuerySql::membership(*schema_, query);
    SqliteStatement& select = lookupStatement(sql.sql);
    const StatementReset reset(select);
    select.bindAll(sql.params);
    select.bind(int(sql.params.size()) + 1, rowId);
    return select.step();
}

QVariantList SqliteTableStore::orderKey(const RowQuery& query, qint64 rowId) const
{
    SqliteStatement& select = lookupStatement(RowQuerySql::orderKey(*schema_, query));
    const StatementReset reset(select);
    select.bind(1, rowId);
    if (!select.step())
        throwRowGone();
    QVariantList key;
    if (query.orderFields.empty())
        return {select.int64(0)};
    for (size_t i = 0; i < query.orderFields.size(); ++i) {
        const int column = int(i);
        const FieldType type = fields_[query.orderFields[i]].type;
        if (select.isNull(column))
            key << QVariant();
        else if (type == FieldType::Text)
            key << select.text(column);
        else if (type == FieldType::Money)
            key << select.real(column);
        else
            key << select.int64(column);
    }
    return key;
}

QVariantList SqliteTableStore::orderKeyOf(const RowQuery& query, const QVariantList& values) const
{
    QVariantList key;
    for (const int field : query.orderFields) {
        const QVariant value = field < values.size() ? values[field] : QVariant();
        key << (value.isNull() ? QVariant() : schema_->compareValue(field, value, query.caseInsensitive));
    }
    return key;
}

SqliteStatement& SqliteTableStore::lookupStatement(const QString& sql) const
{
    constexpr std::size_t kMaxLookupStatements = 32;
    if (lookupStatements_.size() >= kMaxLookupStatements && !lookupStatements_.count(sql))
        lookupStatements_.clear();
    return cached(db_, lookupStatements_[sql], sql);
}

QVariantList SqliteTableStore::readRow(qint64 rowId) const
{
    SqliteStatement& select = cached(db_, readRowStatement_, schema_->readRowSql());
    const StatementReset reset(select);
    select.bind(1, rowId);
    if (!select.step())
        throwRowGone();
    QVariantList values;
    values.reserve(fields_.size());
    for (int i = 0; i < fields_.size(); ++i)
        values << readCheckedValue(select, i, fields_[i], path_);
    return values;
}

std::vector<std::pair<qint64, QVariantList>> SqliteTableStore::readRows(const std::vector<qint64>& rowIds) const
{
    if (int(rowIds.size()) > rowsPerRead)
        throw EngineError(QStringLiteral("Too many rows for one read: %1").arg(rowIds.size()));
    if (!readRowsStatement_) {
        QStringList columns{QLatin1String(TableSchema::idColumn)};
        for (int i = 0; i < fields_.size(); ++i)
            columns << schema_->column(i);
        QStringList marks;
        for (int i = 0; i < rowsPerRead; ++i)
            marks << QStringLiteral("?");
        readRowsStatement_ = std::make_unique<SqliteStatement>(
            db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                     .arg(columns.join(QStringLiteral(", ")), QLatin1String(TableSchema::dataTable),
                          QLatin1String(TableSchema::idColumn), marks.join(QStringLiteral(", "))));
    }
    SqliteStatement& select = *readRowsStatement_;
    const StatementReset reset(select);  // also unbinds: unused places stay null, matching nothing
    for (size_t i = 0; i < rowIds.size(); ++i)
        select.bind(int(i) + 1, rowIds[i]);
    std::vector<std::pair<qint64, QVariantList>> rows;
    rows.reserve(rowIds.size());
    while (select.step()) {
        QVariantList values;
        values.reserve(fields_.size());
        try {
            for (int i = 0; i < fields_.size(); ++i)
                values << readCheckedValue(select, i + 1, fields_[i], path_);
        } catch (const EngineError&) {
            continue;  // a damaged row: left out, so readRow reports it and its neighbours read
        }
        rows.emplace_back(select.int64(0), std::move(values));
    }
    return rows;
}

void SqliteTableStore::scanRows(const std::vector<int>& fieldIndexes, qint64 first, qint64 last, const ScannedRow& row) const
{
    QStringList columns{QLatin1String(TableSchema::idColumn)};
    for (const int field : fieldIndexes)
        columns << schema_->column(field);
    SqliteStatement select(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 BETWEEN ? AND ? ORDER BY %3")
                                    .arg(columns.join(QStringLiteral(", ")), QLatin1String(TableSchema::dataTable),
                                         QLatin1String(TableSchema::idColumn)));
    select.bind(1, first);
    select.bind(2, last);
    QVariantList values(qsizetype(fieldIndexes.size()));
    while (select.step()) {
        bool damaged = false;
        try {
            for (size_t i = 0; i < fieldIndexes.size(); ++i)
                values[qsizetype(i)] = readCheckedValue(select, int(i) + 1, fields_[fieldIndexes[i]], path_);
        } catch (const EngineError&) {
            damaged = true;
        }
        row(select.int64(0), damaged ? nullptr : &values);
    }
}

// A statement (PRAGMA data_version) would take and drop the read lock, which costs more than
// a cursor move. In the rollback journal mode the tables use, every commit increments the
// change counter in the file's header (4 bytes, big-endian, at offset 24): one read of the
// connection's own file, without a lock. A commit going on meanwhile shows at the next call.
qint64 SqliteTableStore::dataVersion() const
{
    sqlite3_file* file = nullptr;
    unsigned char counter[4];
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xRead(file, counter, 4, 24) != SQLITE_OK)
        throw EngineError(QStringLiteral("Cannot read the change counter of %1").arg(path_));
    return qint64(counter[0]) << 24 | counter[1] << 16 | counter[2] << 8 | counter[3];
}

bool SqliteTableStore::rowExists(qint64 rowId) const
{
    SqliteStatement& select = cached(
        db_, rowExistsStatement_,
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
            .arg(QLatin1String(TableSchema::dataTable), QLatin1String(TableSchema::idColumn)));
    const StatementReset reset(select);
    select.bind(1, rowId);
    return select.step();
}

qint64 SqliteTableStore::rowCount() const
{
    SqliteStatement count(db_, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(TableSchema::dataTable)));
    count.step();
    return count.int64(0);
}

qint64 SqliteTableStore::insertRow(const QVariantList& values)
{
    SqliteStatement& insert = cached(db_, insertStatement_, schema_->insertSql());
    const QVariantList params = schema_->insertParams(values);
    SqliteTransaction transaction(db_);
    {
        const StatementReset reset(insert);
        insert.bindAll(params);
        insert.step();
    }
    const qint64 rowId = sqlite3_last_insert_rowid(db_);
    transaction.commit();
    return rowId;
}

bool SqliteTableStore::updateRow(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes,
                          const QVariantList* asRead)
{
    if (changes.empty())
        return true;
    const TableSchema::Statement sql = schema_->update(rowId, changes);
    SqliteTransaction transaction(db_);
    if (asRead) {
        // Inside the transaction, so that nobody can change the row between the check and
        // the write: every changed field must still hold the value it had as read.
        SqliteStatement& select = cached(db_, readRowStatement_, schema_->readRowSql());
        const StatementReset reset(select);
        select.bind(1, rowId);
        if (!select.step())
            return false;  // deleted meanwhile
        for (const auto& change : changes) {
            const int field = change.first;
            const QVariant stored = readValue(select, field, fields_[field].type);
            const QVariant read = field < asRead->size() ? asRead->at(field) : QVariant();
            if (stored.isNull() != read.isNull() || (!stored.isNull() && stored != read))
                return false;
        }
    }
    SqliteStatement update(db_, sql.sql);
    update.bindAll(sql.params);
    update.step();
    if (sqlite3_changes(db_) == 0) {
        if (asRead)
            return false;
        throwRowGone();
    }
    transaction.commit();
    return true;
}

void SqliteTableStore::deleteRow(qint64 rowId)
{
    SqliteTransaction transaction(db_);
    SqliteStatement remove(db_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                    .arg(QLatin1String(TableSchema::dataTable), QLatin1String(TableSchema::idColumn)));
    remove.bind(1, rowId);
    remove.step();
    if (sqlite3_changes(db_) == 0)
        throwRowGone();
    transaction.commit();
}

void SqliteTableStore::insertRows(const std::vector<QVariantList>& rows)
{
    if (rows.empty())
        return;
    SqliteStatement& insert = cached(db_, insertStatement_, schema_->insertSql());
    SqliteTransaction transaction(db_);
    for (const QVariantList& row : rows) {
        try {
            const StatementReset reset(insert);
            insert.bindAll(schema_->insertParams(row));
            insert.step();
        } catch (const EngineError&) {
            // A failed insert undoes only itself: the rows before it are kept.
            transaction.commit();
            throw;
        }
    }
    transaction.commit();
}

void SqliteTableStore::insertAllRows(const std::vector<QVariantList>& rows, std::size_t* failedRow)
{
    if (rows.empty())
        return;
    SqliteStatement& insert = cached(db_, insertStatement_, schema_->insertSql());
    SqliteTransaction transaction(db_);  // rolled back unless committed
    insertEach(insert, *schema_, rows, failedRow);
    transaction.commit();
}

}  // namespace engine
