/*
 * Reads the PostgreSQL layer's two running counters, each atomically but not together as one
 * instant.
 */
#include "ServerRoundTrips.h"

#include "engine/storage/postgres/PgRoundTrips.h"

namespace engine {

ServerRoundTrips serverRoundTrips()
{
    const PgRoundTrips& counts = pgRoundTrips();
    return {counts.calls.load(std::memory_order_relaxed), counts.connections.load(std::memory_order_relaxed)};
}

}  // namespace engine
