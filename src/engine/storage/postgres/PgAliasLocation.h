#pragma once

#include <QString>

namespace engine {

// An alias's location naming a schema on a server: a libpq URI,
// "postgresql://[user@]host[:port]/database[?param=value&...]" (or "postgres://"), with one
// parameter of the program's own, "schema=NAME" (percent-encoded like any URI value), that is
// taken out before libpq sees the URI. Without it the schema is the alias's name.
struct PgAliasLocation {
    QString uri;     // what libpq is given
    QString schema;

    static bool isServerLocation(const QString& location);
    static PgAliasLocation parse(const QString& location, const QString& aliasName);
};

}  // namespace engine
