#pragma once

#include <QString>

namespace engine {

// An alias's location naming a schema on a server: a libpq URI,
// "postgresql://[user@]host[:port]/database[?param=value&...]" (or "postgres://"), with two
// parameters of the program's own (percent-encoded like any URI value), taken out before
// libpq sees the URI: "schema=NAME", the schema of the tables (the alias's name without it),
// and "role=NAME", the group role that owns the schema, which the connection takes on
// (SET ROLE) so that whatever it makes belongs to that role, whichever member logged in;
// and "timeout=SECONDS", the deadline of every call to the server (PgConnection.h), a whole
// number from 1 to 86400, 30 without it.
struct PgAliasLocation {
    static constexpr int kDefaultTimeoutSeconds = 30;

    QString uri;     // what libpq is given
    QString schema;
    QString role;    // empty: the login role itself
    int timeoutSeconds = kDefaultTimeoutSeconds;

    static bool isServerLocation(const QString& location);
    // Throws EngineError naming the alias when timeout= is not a whole number of seconds in range.
    static PgAliasLocation parse(const QString& location, const QString& aliasName);
};

}  // namespace engine
