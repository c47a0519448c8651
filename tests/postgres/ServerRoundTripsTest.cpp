// The process's count of round trips to servers: each call waited for counts one, whatever
// its text holds or however it ends, and each connection made counts apart from the calls.
#include "ServerFixture.h"

#include "engine/ServerRoundTrips.h"
#include "engine/dataset/EngineError.h"
#include "engine/storage/postgres/PgParams.h"

#include <functional>

using engine::EngineError;
using engine::PgConnection;
using engine::PgParams;
using engine::PgStatement;
using engine::ServerRoundTrips;

namespace {

ServerRoundTrips countOf(const std::function<void()>& action)
{
    const ServerRoundTrips before = engine::serverRoundTrips();
    action();
    return engine::serverRoundTrips() - before;
}

}  // namespace

using ServerRoundTripCount = ServerFixture;

TEST_F(ServerRoundTripCount, eachCallWaitedForCountsOneAndEachConnectionItsOwn)
{
    const PgStatement prepared{"round_trip_count", QStringLiteral("SELECT $1::int4 + 1")};
    PgParams one;
    one.addInt32(1);
    db_->execute(prepared, one);  // prepared here, so that below it is only executed
    std::unique_ptr<PgConnection> second;

    struct Case {
        const char* what;
        std::function<void()> action;
        ServerRoundTrips expected;
    };
    const Case cases[] = {
        {"a statement", [&] { db_->exec(QStringLiteral("SELECT 1")); }, {1, 0}},
        {"several statements in one text", [&] { db_->exec(QStringLiteral("SELECT 1; SELECT 2; SELECT 3")); }, {1, 0}},
        {"a statement with parameters", [&] { db_->exec(QStringLiteral("SELECT $1::int4"), one); }, {1, 0}},
        {"a prepared statement executed", [&] { db_->execute(prepared, one); }, {1, 0}},
        {"a statement the server refuses",
         [&] { EXPECT_THROW(db_->exec(QStringLiteral("SELECT * FROM no_such_table")), EngineError); }, {1, 0}},
        {"a statement refused before sending: nothing on the wire",
         [&] { EXPECT_THROW(db_->execute(PgStatement{"round_trip_count", QStringLiteral("SELECT 2")}, one), EngineError); },
         {0, 0}},
        // Connecting, then the session's limits set in one call.
        {"a new connection", [&] { second = connect(); }, {1, 1}},
        {"calls on two connections add up",
         [&] {
             db_->exec(QStringLiteral("SELECT 1"));
             second->exec(QStringLiteral("SELECT 1"));
         },
         {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ServerRoundTrips counted = countOf(c.action);
        EXPECT_EQ(counted.calls, c.expected.calls);
        EXPECT_EQ(counted.connections, c.expected.connections);
    }
}
