#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include <libpq-fe.h>

namespace engine {

// The bound parameters of one command ($1, $2, ...), in order. Numbers, truth values and
// bytes go in the server's binary form with their type, so nothing is formatted or parsed;
// text goes as UTF-8 text, its type left to the server (so it fits a text, varchar or any
// column whose type reads text). Nothing is ever pasted into the SQL.
class PgParams {
public:
    PgParams& addNull(Oid type = 0);
    PgParams& addBool(bool value);
    PgParams& addInt16(qint16 value);
    PgParams& addInt32(qint32 value);
    PgParams& addInt64(qint64 value);
    PgParams& addFloat8(double value);
    PgParams& addBytes(const QByteArray& value);
    // Throws EngineError for text the server cannot hold: a NUL character or half a
    // surrogate pair (it would arrive cut or changed).
    PgParams& addText(const QString& value);
    // A value in the server's text form for a type it names ("42" as int4, say); 0 lets the
    // server infer the type. Throws EngineError for a NUL character.
    PgParams& addAsText(const QString& value, Oid type);

    int count() const { return int(values_.size()); }
    const std::vector<Oid>& types() const { return types_; }

    // The arrays libpq's calls take; valid while this object lives unchanged.
    const char* const* values() const;
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    PgParams& add(Oid type, QByteArray bytes, bool binary, bool isNull = false);

    std::vector<QByteArray> values_;
    std::vector<bool> nulls_;
    std::vector<Oid> types_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    mutable std::vector<const char*> pointers_;  // into values_, made when asked for
};

}  // namespace engine
