#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

// What this process has waited for on the wire, counted by PgConnection since the process
// started, over every connection: `calls` counts each call sent and waited for (one round
// trip, however many statements its text holds), `connections` each connection started
// (its own several round trips: the start-up, the authentication). Relaxed atomics: a count
// is a figure for benchmarks and tests, not a synchronisation.
struct PgRoundTrips {
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> connections{0};
};

PgRoundTrips& pgRoundTrips();

}  // namespace engine
