#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libpq-fe.h>

namespace bench {

// Plain libpq on one connection, as a program without the engine would use it: each
// statement prepared once under a name of its own and then executed by name, parameters
// bound and results read in the server's binary form (no text to format or parse).
class RawPostgres {
public:
    // The parameters of one execution ($1, $2, ...), each with its type.
    class Params {
    public:
        Params& addInt64(qint64 value);
        Params& addInt32(qint32 value);
        Params& addFloat8(double value);
        Params& addText(const QString& value);  // as text, its type left to the server
        Params& addNull(Oid type);

        const std::vector<Oid>& types() const { return types_; }
        std::vector<const char*> values() const;
        const int* lengths() const { return lengths_.data(); }
        const int* formats() const { return formats_.data(); }
        int count() const { return int(types_.size()); }

    private:
        Params& add(Oid type, std::string bytes, int format, bool isNull = false);
        std::vector<std::string> bytes_;
        std::vector<bool> nulls_;
        std::vector<Oid> types_;
        std::vector<int> lengths_, formats_;
    };

    struct ClearResult {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    using Result = std::unique_ptr<PGresult, ClearResult>;

    // A libpq connection URI; throws std::runtime_error with libpq's reason.
    explicit RawPostgres(const QString& uri);
    ~RawPostgres();
    RawPostgres(const RawPostgres&) = delete;
    RawPostgres& operator=(const RawPostgres&) = delete;

    // Prepared on first use (with the parameters' types), then executed by name; binary rows.
    // Throws on failure.
    Result run(const std::string& sql, const Params& params = Params());
    // Prepares the statement now, for parameters of these types, as run() would on first use.
    void prepare(const std::string& sql, const Params& params = Params());
    // Statements without parameters (DDL), in text form.
    void exec(const std::string& sql);
    // The server's version as it names it ("15.10 (Debian ...)") and whether it flushes
    // its commits to disk ("fsync on").
    std::string serverVersion();

    // Readers of binary columns: any integer width, float8, text (UTF-8).
    static qint64 integer(const PGresult* result, int row, int column);
    static double float8(const PGresult* result, int row, int column);
    static QString text(const PGresult* result, int row, int column);

private:
    [[noreturn]] void fail(const std::string& what) const;
    const std::string& nameOf(const std::string& sql, const Params& params);

    PGconn* connection_ = nullptr;
    std::map<std::string, std::string> names_;  // statement text -> prepared name
};

}  // namespace bench
