/*
 * Wraps one prepared SQLite statement and turns failing result codes into SqliteError. The usual
 * path is to construct, bind, call step() until it returns false, and read columns only after a
 * step() that returned true; reset() makes the statement ready for new values. Parameters are
 * counted from 1, columns from 0.
 */
#include "SqliteStatement.h"

#include "EngineError.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>
#include <sqlite3.h>

namespace engine {

// Reads the code and text of the connection's latest error, so it must run before another call on
// db replaces them. Without a connection the result code alone gives the message.
void throwSqliteError(sqlite3* db, int resultCode)
{
    const int extended = db ? sqlite3_extended_errcode(db) : resultCode;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                               : QString::fromUtf8(sqlite3_errstr(resultCode));
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw SqliteError(QStringLiteral("Key violation"), extended, message);
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (file && *file) {
        throw SqliteError(QStringLiteral("%1: %2").arg(QFileInfo(QString::fromUtf8(file)).fileName(), message),
                          extended, message);
    }
    throw SqliteError(message, extended, message);
}

void execSql(sqlite3* db, const QString& sql)
{
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc);
}

// A failed prepare leaves statement_ null, so nothing is left to finalize when the constructor
// throws.
SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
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
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone before step()
            // runs.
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
    // sqlite3_reset repeats the error of the last step, which step() has already thrown, so its
    // result is ignored. Clearing the bindings turns parameters that are not bound again into
    // NULL.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// Ask before text() or a number is read from the column: after a conversion SQLite leaves the type
// undefined.
int SqliteStatement::storageClass(int column) const
{
    return sqlite3_column_type(statement_, column);
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

// QString::fromUtf8 drops a leading byte-order mark; a stored value keeps it.
QString SqliteStatement::text(int column) const
{
    // The text is fetched before its size, since fetching may convert the value to UTF-8 and
    // change its length. A NULL gives size 0.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    static constexpr char bom[] = {char(0xEF), char(0xBB), char(0xBF)};
    if (size < 3 || std::memcmp(data, bom, 3) != 0)
        return QString::fromUtf8(data, size);
    // For the bytes EF BB BF 41 this returns U+FEFF and "A", where fromUtf8 would return only "A".
    QStringDecoder keepingMarks(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom
                                                          | QStringDecoder::Flag::Stateless);
    return keepingMarks.decode(QByteArrayView(data, size));
}

}  // namespace engine
