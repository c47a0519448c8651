#pragma once

#include <cstdint>

namespace engine {

// The round trips this process has made to database servers since it started: every call
// waited for on the wire (one however many statements it sends), and apart from them every
// connection made (itself several round trips: start-up, authentication). A connection's own
// session set-up after connecting is one call. Take the figure before and after an action;
// the difference is what the action cost. Folder aliases make none.
struct ServerRoundTrips {
    std::uint64_t calls = 0;
    std::uint64_t connections = 0;

    ServerRoundTrips operator-(const ServerRoundTrips& before) const
    {
        return {calls - before.calls, connections - before.connections};
    }
    bool operator==(const ServerRoundTrips&) const = default;
};

ServerRoundTrips serverRoundTrips();

}  // namespace engine
