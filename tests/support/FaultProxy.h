#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A TCP proxy on loopback between a client (libpq) and a server, that spoils its connections
// as a bad network or a failing server would. A connection's life is a run of episodes, each
// with a fate drawn at random from the seed and a length of 1 to maxEpisode chunks from the
// client (a chunk is one read's worth of bytes). The fates:
//   pass          forwarded as it comes;
//   delay         each chunk either way held back 0 to maxDelay, in order;
//   drop          the episode's last chunk reaches the server; its answer is lost and the
//                 connection closed both ways (FIN);
//   reset after   the last chunk reaches the server, then the client's side is reset (RST)
//                 and the server's closed: the statement ran, its answer never came;
//   reset before  the last chunk is not forwarded, and both sides are reset;
//   hold          from the last chunk on, nothing moves either way for minHold to maxHold (a
//                 half-open connection), then the connection goes on;
//   hold answer   the same, from the server's answer to the last chunk: the statement ran.
// Pass, delay and the holds are followed by a new episode; the others end the connection. A
// connection the server cannot take (it is down) is reset at once.
// Besides, every chunk waits a fixed delay each way, and the proxy counts round trips: a burst
// of the client's chunks followed by the server's answer counts one.
// One thread of its own serves every connection; it stops with the proxy.
class FaultProxy {
public:
    enum Fate { Pass, Delay, Drop, ResetAfter, ResetBefore, Hold, HoldAnswer, kFates };

    struct Options {
        std::string targetHost = "127.0.0.1";  // a name or a numeric address
        int targetPort = 0;
        unsigned seed = 1;
        // Relative weights of the fates; all zero but Pass by default (a plain proxy).
        int weight[kFates] = {1, 0, 0, 0, 0, 0, 0};
        std::chrono::milliseconds maxDelay{200};
        int maxEpisode = 400;
        // The first episodes, across connections in the order they begin: a fate and its
        // length in chunks; the draw takes over after them.
        std::vector<std::pair<Fate, int>> firstEpisodes;
        std::chrono::milliseconds minHold{4000}, maxHold{8000};
        std::chrono::microseconds fixedDelay{0};  // added to every chunk, each way
    };

    // Listens on a free port of 127.0.0.1. Throws std::runtime_error when it cannot.
    explicit FaultProxy(Options options);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return port_; }
    long connections() const { return connections_.load(); }
    // Episodes begun with each fate, and how many reached their end (their fault).
    long episodes(Fate fate) const { return episodes_[fate].load(); }
    long faultsApplied(Fate fate) const { return applied_[fate].load(); }
    long roundTrips() const { return roundTrips_.load(); }
    void resetRoundTrips() { roundTrips_.store(0); }
    static const char* fateName(Fate fate);

private:
    struct Loop;

    Options options_;
    int listener_ = -1;
    int wakeup_ = -1;  // an eventfd that stops the loop
    int port_ = 0;
    std::atomic<long> connections_{0};
    std::atomic<long> episodes_[kFates] = {};
    std::atomic<long> applied_[kFates] = {};
    std::atomic<long> roundTrips_{0};
    std::thread thread_;
};

}  // namespace testsupport
