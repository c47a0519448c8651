/*
 * Runs SQL through SQLite and turns failed calls into SqliteError. Execution, preparing, binding
 * and stepping all report through throwSqliteError, which reads the connection's last error and so
 * must run before another call on that connection replaces it. A reused statement goes through
 * bind, step until it returns false, then reset; columns are read only while step has returned
 * true.
 */
#include "SqliteStatement.h"

#include "engine/dataset/EngineError.h"
#include "SharedFolder.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace engine {

namespace {

bool isStorageCode(int code)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff gives 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return true;
    case SQLITE_READONLY:
        // A journal a read-only connection cannot roll back is told apart by its caller.
        return code != SQLITE_READONLY_ROLLBACK;
    default:
        return false;
    }
}

// What went wrong with the disk while SQLite worked on `file`, for the user. The system's
// error number is that of SQLite's last failed system call, so it counts only for an I/O
// error or a file that could not be opened.
QString storageFailureText(int code, int lastSystemError, const QString& file)
{
    const bool systemFailure = (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_CANTOPEN;
    const int systemError = systemFailure ? lastSystemError : 0;
    // Tested first, because a full disk or quota can also surface as an I/O error, which would end
    // in the general text below.
    if ((code & 0xff) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT)
        return QStringLiteral("The disk is full while writing %1").arg(file);
    if (systemError == EROFS)
        return QStringLiteral("Cannot write %1: the disk is read-only").arg(file);
    if ((code & 0xff) == SQLITE_READONLY)
        return QStringLiteral("Cannot write %1: the file or its folder is read-only").arg(file);
    const QString reason = systemError ? QString::fromLocal8Bit(std::strerror(systemError))
                                       : QString::fromUtf8(sqlite3_errstr(code));
    if ((code & 0xff) == SQLITE_CANTOPEN)
        return QStringLiteral("Cannot open %1: %2").arg(file, reason);
    // Compared as whole codes, since reads and writes share the primary code; other I/O errors are
    // told as failed writes.
    if (code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ)
        return QStringLiteral("Cannot read %1: %2").arg(file, reason);
    return QStringLiteral("Cannot write %1: %2").arg(file, reason);
}

}  // namespace

bool SqliteError::isStorageFailure() const
{
    return isStorageCode(code_);
}

EngineError::Kind SqliteError::kindOf(int code)
{
    // Needs the extended code: plain SQLITE_CONSTRAINT, or another constraint such as NOT NULL,
    // gives Kind::Other.
    return code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY ? Kind::KeyViolation : Kind::Other;
}

SqliteError SqliteError::forFile(const QString& file) const
{
    if (!isStorageFailure())
        return *this;
    // Built from the code and errno saved in this error, as the connection may have gone on to
    // other calls since.
    return SqliteError(storageFailureText(code_, systemError_, file), code_, sqliteMessage_, systemError_);
}

void throwSqliteError(sqlite3* db, int resultCode)
{
    // The code, errno and message are taken before anything else touches the connection; the
    // message is copied because SQLite owns its buffer. Without a connection only resultCode is
    // left to go by.
    const int extended = db ? sqlite3_extended_errcode(db) : resultCode;
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                               : QString::fromUtf8(sqlite3_errstr(resultCode));
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw SqliteError(QStringLiteral("Key violation"), extended, message);
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    // A journal the guarded VFS would not open (another user's, or a link) is the cause.
    if (file && *file && (extended & 0xff) == SQLITE_CANTOPEN) {
        const QString table = QString::fromUtf8(file);
        // When this returns without throwing, the failure is reported by the general branches
        // below.
        checkJournalBeside(table, QFileInfo(table).fileName());
    }
    if (file && *file) {
        const QString path = QString::fromUtf8(file);
        // SQLITE_READONLY_ROLLBACK is not a storage code, so it takes the branch after this one
        // with its code intact, which probeLayout looks for.
        if (isStorageCode(extended))
            throw SqliteError(storageFailureText(extended, systemError, path), extended, message, systemError);
        throw SqliteError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), message), extended, message,
                          systemError);
    }
    throw SqliteError(message, extended, message, systemError);
}

void execSql(sqlite3* db, const QString& sql)
{
    // May hold several statements separated by semicolons; it stops at the first that fails, and
    // those before it keep their effect unless a transaction around them is rolled back.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc);
}

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // Compiles only the first statement in the text. On failure SQLite leaves statement_ null, so
    // nothing is lost when the constructor throws and the destructor does not run.
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &statement_, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

void SqliteStatement::bind(int position, const QVariant& value)
{
    int rc = SQLITE_OK;
    // In Qt 6 a variant holding a null QString is not itself null: it goes on to the default case
    // and is bound as empty text, not NULL.
    if (value.isNull()) {
        rc = sqlite3_bind_null(statement_, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(statement_, position, value.toLongLong());
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement_, position, value.toDouble());
            break;
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; utf8 is gone at the end of
            // this block, before the statement is stepped.
            rc = sqlite3_bind_text(statement_, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throwSqliteError(db_, rc);
}

void SqliteStatement::bindAll(const QVariantList& values)
{
    // values[0] goes to parameter 1. With fewer values than parameters the rest keep their
    // bindings, NULL after a reset; one too many throws.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throwSqliteError(db_, rc);
}

void SqliteStatement::reset()
{
    // The result repeats the last run's failure, which step() has already thrown, so it is
    // ignored; StatementReset can thus call this while an exception unwinds. sqlite3_reset keeps
    // the bindings, hence the second call.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const
{
    // Columns count from 0, unlike bind positions. Ask before reading the value in another type,
    // as a conversion leaves the reported type undefined.
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int SqliteStatement::storageClass(int column) const
{
    return sqlite3_column_type(statement_, column);
}

qint64 SqliteStatement::int64(int column) const
{
    // SQLite converts other types instead of failing: NULL reads as 0 and the text "12abc" as 12,
    // so only isNull() tells NULL from a stored zero.
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

// QString::fromUtf8 drops a leading byte-order mark; a stored value keeps it.
QString SqliteStatement::text(int column) const
{
    // The text is fetched before its size, so that the size counts the UTF-8 bytes after any
    // conversion. For NULL the pointer is null and the size 0, and the length test below keeps
    // memcmp from it.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    static constexpr char bom[] = {char(0xEF), char(0xBB), char(0xBF)};
    if (size < 3 || std::memcmp(data, bom, 3) != 0)
        return QString::fromUtf8(data, size);
    // ConvertInitialBom keeps the mark as a character: the bytes EF BB BF 41 become U+FEFF
    // followed by "A".
    QStringDecoder keepingMarks(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom
                                                          | QStringDecoder::Flag::Stateless);
    return keepingMarks.decode(QByteArrayView(data, size));
}

}  // namespace engine
