/*
 * Gathers a command's parameters into parallel arrays that libpq reads by index, one entry for
 * each "$n". The typed adders encode their value and end in add(), which appends to all five
 * arrays at once so that they stay equally long. values() turns the stored bytes into pointers
 * last, when the parameters are complete.
 */
#include "PgParams.h"

#include "PgTypes.h"
#include "engine/dataset/EngineError.h"

#include <QtEndian>
#include <bit>
#include <cstring>

namespace engine {

namespace {

// The value's bytes, most significant first whatever the machine's own order: a qint32 of 258
// gives 00 00 01 02.
template <typename T>
QByteArray bigEndian(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

}  // namespace

PgParams& PgParams::add(Oid type, QByteArray bytes, bool binary, bool isNull)
{
    values_.push_back(std::move(bytes));
    nulls_.push_back(isNull);
    types_.push_back(type);
    // Taken from the stored element, because `bytes` has been moved from.
    lengths_.push_back(int(values_.back().size()));
    formats_.push_back(binary ? 1 : 0);
    return *this;
}

const char* const* PgParams::values() const
{
    // Rebuilt at each call, so parameters added since the last one are included. A null pointer is
    // what tells libpq of a null; the type is still sent.
    pointers_.resize(values_.size());
    for (size_t i = 0; i < values_.size(); ++i)
        pointers_[i] = nulls_[i] ? nullptr : values_[i].constData();
    return pointers_.data();
}

PgParams& PgParams::addNull(Oid type)
{
    return add(type, {}, false, true);
}

PgParams& PgParams::addBool(bool value)
{
    return add(pgtype::Bool, QByteArray(1, value ? 1 : 0), true);
}

PgParams& PgParams::addInt16(qint16 value)
{
    return add(pgtype::Int2, bigEndian(value), true);
}

PgParams& PgParams::addInt32(qint32 value)
{
    return add(pgtype::Int4, bigEndian(value), true);
}

PgParams& PgParams::addInt64(qint64 value)
{
    return add(pgtype::Int8, bigEndian(value), true);
}

PgParams& PgParams::addFloat8(double value)
{
    // The double's bits travel as an integer, so only their byte order changes: 1.0 becomes 3F F0
    // and six zero bytes.
    return add(pgtype::Float8, bigEndian(std::bit_cast<quint64>(value)), true);
}

PgParams& PgParams::addBytes(const QByteArray& value)
{
    // An empty QByteArray may have no data pointer; libpq would take that for a null.
    return add(pgtype::Bytea, value.isNull() ? QByteArray("") : value, true);
}

PgParams& PgParams::addText(const QString& value)
{
    if (!QStringView(value).isValidUtf16())
        throw EngineError(QStringLiteral("Text with half a surrogate pair cannot be stored"));
    return addAsText(value, pgtype::Unknown);
}

PgParams& PgParams::addAsText(const QString& value, Oid type)
{
    // Text parameters travel NUL-terminated (libpq ignores their length): a NUL would cut them.
    if (value.contains(QChar(0)))
        throw EngineError(QStringLiteral("Text with a NUL character cannot be stored"));
    QByteArray bytes = value.toUtf8();
    // A null QString is thus sent as empty text, not as NULL, which needs addNull().
    if (bytes.isNull())
        bytes = QByteArray("");
    return add(type, bytes, false);
}

}  // namespace engine
