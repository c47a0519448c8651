/*
 * Holds the one set of round-trip counters shared process-wide.
 */
#include "PgRoundTrips.h"

namespace engine {

PgRoundTrips& pgRoundTrips()
{
    static PgRoundTrips counts;
    return counts;
}

}  // namespace engine
