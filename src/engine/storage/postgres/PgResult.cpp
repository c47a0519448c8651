/*
 * Reads typed values out of a libpq result and frees it at the end. The typed readers get their
 * bytes from raw(), which checks the position and refuses nulls, then choose a decoder by the
 * column's type and its text or binary format. A column of another type ends in wrongKind(), which
 * throws. The narrower integer readers take int64()'s number and check its range. A caller that
 * expects nulls has to ask isNull() first.
 */
#include "PgResult.h"

#include "PgTypes.h"
#include "engine/dataset/EngineError.h"

#include <QtEndian>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {

namespace {

// Reads sizeof(T) bytes without looking at the length, so callers compare the size first.
template <typename T>
T fromBigEndian(const QByteArray& bytes)
{
    return qFromBigEndian<T>(bytes.constData());
}

// The server's text form of a float: digits, or "NaN", "Infinity", "-Infinity".
bool parseFloatText(const QByteArray& text, double* value)
{
    if (text == "NaN") {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (text == "Infinity" || text == "-Infinity") {
        *value = text.startsWith('-') ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

}  // namespace

PgResult::~PgResult()
{
    // PQclear() accepts null, so an empty or moved-from result needs no test.
    PQclear(result_);
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    // Without this test, assigning a result to itself would free it and then keep the dangling
    // pointer.
    if (this != &other) {
        PQclear(result_);
        result_ = other.release();
    }
    return *this;
}

PGresult* PgResult::release()
{
    // Leaves null behind: the caller now owns the result and must clear it, and the destructor
    // frees nothing.
    return std::exchange(result_, nullptr);
}

int PgResult::rows() const
{
    return result_ ? PQntuples(result_) : 0;
}

int PgResult::columns() const
{
    return result_ ? PQnfields(result_) : 0;
}

// Names are compared byte for byte and the first match wins; a second column of the same name can
// be reached only by its number. Without a result there are no columns, so the answer is -1.
int PgResult::column(const char* name) const
{
    // PQfnumber folds an unquoted name to lowercase; the program's names keep their case.
    for (int c = 0; c < columns(); ++c) {
        if (qstrcmp(PQfname(result_, c), name) == 0)
            return c;
    }
    return -1;
}

Oid PgResult::columnType(int column) const
{
    return PQftype(result_, column);
}

qint64 PgResult::affectedRows() const
{
    // PQcmdTuples() gives the count as text, empty for a command that has none, and toLongLong()
    // turns an empty text into 0.
    return result_ ? QByteArray(PQcmdTuples(result_)).toLongLong() : 0;
}

bool PgResult::isBinary(int column) const
{
    return PQfformat(result_, column) == 1;
}

void PgResult::wrongKind(int column, const char* wanted) const
{
    throw EngineError(QStringLiteral("Column %1 (type %2) cannot be read as %3")
                          .arg(QString::fromUtf8(PQfname(result_, column)))
                          .arg(PQftype(result_, column))
                          .arg(QLatin1String(wanted)));
}

// The position is tested here because libpq reports a bad one only as a notice and hands back a
// null pointer.
QByteArray PgResult::raw(int row, int column) const
{
    if (!result_ || row < 0 || row >= rows() || column < 0 || column >= columns())
        throw EngineError(QStringLiteral("No value at row %1, column %2 of the result").arg(row).arg(column));
    if (PQgetisnull(result_, row, column))
        throw EngineError(QStringLiteral("Column %1 is null").arg(QString::fromUtf8(PQfname(result_, column))));
    // Not a copy: the bytes belong to the PGresult and are valid only while it lives, so a reader
    // that hands them on must copy them.
    return QByteArray::fromRawData(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

bool PgResult::isNull(int row, int column) const
{
    // A position outside the result throws instead of counting as null, which is how PQgetisnull()
    // would answer; a wrong index is not mistaken for missing data.
    if (!result_ || row < 0 || row >= rows() || column < 0 || column >= columns())
        throw EngineError(QStringLiteral("No value at row %1, column %2 of the result").arg(row).arg(column));
    return PQgetisnull(result_, row, column);
}

bool PgResult::boolean(int row, int column) const
{
    // Read before the type is looked at, so a bad position or a null is reported as such and not
    // as a wrong type.
    const QByteArray value = raw(row, column);
    if (columnType(column) != pgtype::Bool)
        wrongKind(column, "a truth value");
    if (isBinary(column))
        return value.size() == 1 && value[0] != 0;
    // The server writes a truth value as "t" or "f".
    return value == "t";
}

qint64 PgResult::int64(int row, int column) const
{
    const QByteArray value = raw(row, column);
    const Oid type = columnType(column);
    if (type != pgtype::Int2 && type != pgtype::Int4 && type != pgtype::Int8)
        wrongKind(column, "an integer");
    if (!isBinary(column)) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok)
            wrongKind(column, "an integer");
        return number;
    }
    // Decoded at the type's own signed width and only then widened: the int2 bytes FF FF give -1,
    // not 65535.
    if (type == pgtype::Int2 && value.size() == 2)
        return fromBigEndian<qint16>(value);
    if (type == pgtype::Int4 && value.size() == 4)
        return fromBigEndian<qint32>(value);
    if (type == pgtype::Int8 && value.size() == 8)
        return fromBigEndian<qint64>(value);
    // Reached when the length does not match the type.
    wrongKind(column, "an integer");
}

qint32 PgResult::int32(int row, int column) const
{
    const qint64 value = int64(row, column);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        wrongKind(column, "a 32-bit integer");
    return qint32(value);
}

qint16 PgResult::int16(int row, int column) const
{
    const qint64 value = int64(row, column);
    // Checked before narrowing: 40000 throws here, where a bare cast would give -25536.
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        wrongKind(column, "a 16-bit integer");
    return qint16(value);
}

double PgResult::float8(int row, int column) const
{
    const Oid type = columnType(column);
    // A double holds integers exactly up to 2^53; a larger int8 may be rounded, as
    // 9007199254740993 to 9007199254740992.
    if (type == pgtype::Int2 || type == pgtype::Int4 || type == pgtype::Int8)
        return double(int64(row, column));
    const QByteArray value = raw(row, column);
    if (type != pgtype::Float4 && type != pgtype::Float8)
        wrongKind(column, "a floating number");
    if (!isBinary(column)) {
        double number = 0;
        if (!parseFloatText(value, &number))
            wrongKind(column, "a floating number");
        return number;
    }
    // The byte order is put right on an integer of the same width, whose bits are then taken as
    // the floating number.
    if (type == pgtype::Float8 && value.size() == 8)
        return std::bit_cast<double>(fromBigEndian<quint64>(value));
    if (type == pgtype::Float4 && value.size() == 4)
        return std::bit_cast<float>(fromBigEndian<quint32>(value));
    wrongKind(column, "a floating number");
}

QString PgResult::text(int row, int column) const
{
    const QByteArray value = raw(row, column);
    const Oid type = columnType(column);
    // A text's binary form is its bytes, as its text form is.
    if (type != pgtype::Text && type != pgtype::Varchar && type != pgtype::Bpchar && type != pgtype::Name)
        wrongKind(column, "text");
    return QString::fromUtf8(value);
}

QByteArray PgResult::bytes(int row, int column) const
{
    const QByteArray value = raw(row, column);
    if (columnType(column) != pgtype::Bytea)
        wrongKind(column, "bytes");
    // A real copy, since `value` only points into the result and the returned bytes may outlive
    // it.
    if (isBinary(column))
        return QByteArray(value.constData(), value.size());
    // The text form is escaped, so libpq decodes it into memory of its own, which is copied and
    // then given back with PQfreemem(). The length comes separately because the bytes may contain
    // zeros.
    size_t length = 0;
    unsigned char* decoded = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value.constData()), &length);
    if (!decoded)
        throw EngineError(QStringLiteral("Out of memory reading a result"));
    QByteArray result(reinterpret_cast<const char*>(decoded), qsizetype(length));
    PQfreemem(decoded);
    return result;
}

}  // namespace engine
