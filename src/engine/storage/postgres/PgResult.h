#pragma once

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

namespace engine {

// The rows of a finished command, owned (freed on destruction), moved but never copied.
// Readers take the column's type and the result's format (text or binary) into account:
// int2/int4/int8, float4/float8, bool, text/varchar/char/name and bytea read in either form.
// Asking for a value of the wrong kind, or for a null, throws EngineError.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : result_(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept : result_(other.release()) {}
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    int columns() const;
    // The column's number, or -1 when the result has no column of that name.
    int column(const char* name) const;
    Oid columnType(int column) const;
    // Rows a change touched (INSERT, UPDATE, DELETE...); 0 for other commands.
    qint64 affectedRows() const;

    bool isNull(int row, int column) const;
    bool boolean(int row, int column) const;
    // Any integer column; throws when the value does not fit the asked width.
    qint16 int16(int row, int column) const;
    qint32 int32(int row, int column) const;
    qint64 int64(int row, int column) const;
    // A float4, float8 or integer column.
    double float8(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;

    PGresult* handle() const { return result_; }
    PGresult* release();

private:
    QByteArray raw(int row, int column) const;
    bool isBinary(int column) const;
    [[noreturn]] void wrongKind(int column, const char* wanted) const;

    PGresult* result_ = nullptr;
};

}  // namespace engine
