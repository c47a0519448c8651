/*
 * Runs SQL over one libpq connection, preparing each statement text the first time it is seen.
 * run() gets the statement's name from nameOf(), passes the parameters as the parallel arrays that
 * Params keeps, and asks for binary results, which integer(), float8() and text() then decode.
 * Numbers cross the wire in big-endian order in both directions. A failed call ends in fail(),
 * which throws with the connection's latest error message.
 */
#include "RawPostgres.h"

#include <QtEndian>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

// The server's type ids (pg_type.oid) of the parameters bound here.
constexpr Oid kInt4 = 23;
constexpr Oid kInt8 = 20;
constexpr Oid kFloat8 = 701;
// A type id of 0 tells the server to infer the parameter's type from the statement.
constexpr Oid kUnknown = 0;

// The server's binary format is big-endian whatever the host is: a qint32 of 1 becomes the bytes
// 00 00 00 01.
template <typename T>
std::string bigEndian(T value)
{
    const T stored = qToBigEndian(value);
    return std::string(reinterpret_cast<const char*>(&stored), sizeof stored);
}

template <typename T>
T fromBigEndian(const char* bytes)
{
    T value;
    // Copied rather than cast, because a value inside a result buffer need not be aligned for T.
    std::memcpy(&value, bytes, sizeof value);
    return qFromBigEndian(value);
}

}  // namespace

// Appends one entry to all five vectors, which must stay the same length because libpq reads them
// by a common index. The length is taken before the bytes are moved away.
RawPostgres::Params& RawPostgres::Params::add(Oid type, std::string bytes, int format, bool isNull)
{
    lengths_.push_back(int(bytes.size()));
    bytes_.push_back(std::move(bytes));
    nulls_.push_back(isNull);
    types_.push_back(type);
    formats_.push_back(format);
    return *this;
}

RawPostgres::Params& RawPostgres::Params::addInt64(qint64 value) { return add(kInt8, bigEndian(value), 1); }
RawPostgres::Params& RawPostgres::Params::addInt32(qint32 value) { return add(kInt4, bigEndian(value), 1); }

RawPostgres::Params& RawPostgres::Params::addFloat8(double value)
{
    // The byte swap is done on the bit pattern held in an integer, so no half-swapped value ever
    // exists as a double.
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return add(kFloat8, bigEndian(bits), 1);
}

RawPostgres::Params& RawPostgres::Params::addText(const QString& value)
{
    return add(kUnknown, value.toStdString(), 0);
}

RawPostgres::Params& RawPostgres::Params::addNull(Oid type) { return add(type, std::string(), 1, true); }

// A null pointer is how libpq recognises NULL; an empty string keeps a real pointer and stays an
// empty value. The pointers lead into this object's own strings, so they are good only while it
// lives and gets no more parameters.
std::vector<const char*> RawPostgres::Params::values() const
{
    std::vector<const char*> pointers;
    for (size_t i = 0; i < bytes_.size(); ++i)
        pointers.push_back(nulls_[i] ? nullptr : bytes_[i].data());
    return pointers;
}

RawPostgres::RawPostgres(const QString& uri)
{
    connection_ = PQconnectdb(uri.toUtf8().constData());
    if (PQstatus(connection_) != CONNECTION_OK)
        fail("connect");
    // The server's notices ("schema ... does not exist, skipping") are not for the bench's output.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    // Text is sent and read back as UTF-8 here, so the connection has to use that encoding
    // whatever the server's default is.
    if (PQsetClientEncoding(connection_, "UTF8") != 0)
        fail("client encoding");
}

RawPostgres::~RawPostgres() { PQfinish(connection_); }

void RawPostgres::fail(const std::string& what) const
{
    throw std::runtime_error(what + ": " + PQerrorMessage(connection_));
}

// Statements are known by their text alone, so the parameter types of the first call hold for
// later ones: the same text must always come with the same types. Names run raw1, raw2 and so on,
// and stay unique because entries are never removed. The returned reference stays valid as the map
// grows.
const std::string& RawPostgres::nameOf(const std::string& sql, const Params& params)
{
    auto known = names_.find(sql);
    if (known == names_.end()) {
        const std::string name = "raw" + std::to_string(names_.size() + 1);
        Result prepared(PQprepare(connection_, name.c_str(), sql.c_str(), params.count(), params.types().data()));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            fail(sql);
        known = names_.emplace(sql, name).first;
    }
    return known->second;
}

void RawPostgres::prepare(const std::string& sql, const Params& params) { nameOf(sql, params); }

RawPostgres::Result RawPostgres::run(const std::string& sql, const Params& params)
{
    const std::string& name = nameOf(sql, params);
    const std::vector<const char*> values = params.values();
    // The final 1 asks for all result columns in binary form, which the static readers rely on.
    Result result(PQexecPrepared(connection_, name.c_str(), params.count(), values.data(), params.lengths(),
                                 params.formats(), 1));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(sql);
    return result;
}

void RawPostgres::exec(const std::string& sql)
{
    // PQexec takes several statements separated by semicolons and returns the result of the last
    // one.
    Result result(PQexec(connection_, sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(sql);
}

std::string RawPostgres::serverVersion()
{
    const auto setting = [this](const char* sql) {
        Result result(PQexec(connection_, sql));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            fail(sql);
        return std::string(PQgetvalue(result.get(), 0, 0));
    };
    return setting("SHOW server_version") + ", fsync " + setting("SHOW fsync");
}

// The column's byte length picks the type, so smallint, integer and bigint all work. A NULL has
// length 0 and therefore throws.
qint64 RawPostgres::integer(const PGresult* result, int row, int column)
{
    const char* bytes = PQgetvalue(result, row, column);
    switch (PQgetlength(result, row, column)) {
    case 2: return fromBigEndian<qint16>(bytes);
    case 4: return fromBigEndian<qint32>(bytes);
    case 8: return fromBigEndian<qint64>(bytes);
    default: throw std::runtime_error("not an integer column");
    }
}

double RawPostgres::float8(const PGresult* result, int row, int column)
{
    if (PQgetlength(result, row, column) != 8)
        throw std::runtime_error("not a float8 column");
    const quint64 bits = fromBigEndian<quint64>(PQgetvalue(result, row, column));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString RawPostgres::text(const PGresult* result, int row, int column)
{
    // A NULL reads as an empty string here, so callers that must tell them apart need PQgetisnull.
    return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

}  // namespace bench
