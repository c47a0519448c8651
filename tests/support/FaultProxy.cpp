/*
 * Forwards TCP connections from a loopback port to a target server, on one background thread, and
 * disturbs them by chosen or random fates. Each connection lives through episodes, a fate with a
 * number of client chunks; faults other than a delay are set off by the last chunk. One ppoll loop
 * reads both sides, queues the bytes with a due time and writes them when it comes. The
 * constructor opens the listener and the wake-up descriptor before it starts the thread; the
 * destructor signals, joins and only then closes them.
 */
#include "FaultProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// One read's worth of bytes; sent counts what the socket has taken, so a partial write goes on
// from there.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    size_t sent = 0;
};

// Bytes waiting to go one way, each chunk not before its time and never before the one ahead.
struct Queue {
    std::deque<Chunk> chunks;
    // Outlives the chunks, so the order holds even after the queue has run empty.
    Clock::time_point lastDue{};
    void push(Clock::time_point due, std::string bytes)
    {
        // A chunk due at 20 ms behind one due at 50 ms is moved to 50 ms; otherwise the bytes of
        // the stream would change places.
        lastDue = std::max(lastDue, due);
        chunks.push_back({lastDue, std::move(bytes)});
    }
    // Looking at the front is enough, since due times never decrease along the queue.
    bool ready(Clock::time_point now) const { return !chunks.empty() && chunks.front().due <= now; }
};

// Turns off the gathering of small writes, which would add waits of its own to the delays set
// here.
void setNoDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Closes with a reset rather than a FIN: the peer's next read fails with "connection reset".
void resetAndClose(int fd)
{
    // Lingering switched on with zero seconds is what makes close() send a reset.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

}  // namespace

// Runs on the proxy's thread and works on the proxy's members through a reference, so the proxy
// must outlive it; the join in the destructor sees to that.
struct FaultProxy::Loop {
    struct Link {
        int client = -1;
        int server = -1;
        // The connect does not block. Until it is settled the client's chunks are read and wait in
        // toServer.
        bool connecting = true;
        Fate fate = Pass;
        int episodeEnd = 0;  // the client's chunk that ends the episode (and brings its fault)
        int clientChunks = 0;
        // Before this time neither side is read or written, so new bytes stay in the kernel's
        // buffers.
        Clock::time_point holdUntil{};
        Queue toServer, toClient;
        // Set by a client chunk and cleared by the first server chunk after it, so an answer in
        // several pieces counts as one round trip.
        bool clientSpoke = false;
        bool resetOnceSent = false;  // reset after: the last chunk is on its way to the server
        bool dropOnAnswer = false;
        bool holdOnAnswer = false;  // hold: the last chunk went through; its answer waits
        bool closing = false;        // one side ended: deliver what is pending, then close
        // The descriptors are closed, but the link stays listed until the next round so that the
        // poll entries still match.
        bool done = false;
    };

    FaultProxy& proxy;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    std::mt19937 random;
    std::list<Link> links;
    size_t scripted = 0;  // the first episodes given, begun so far

    explicit Loop(FaultProxy& owner) : proxy(owner), random(owner.options_.seed) {}

    Fate drawFate()
    {
        const auto& weight = proxy.options_.weight;
        // The entry at index i is the weight of the fate with value i: weights 3 and 1 with the
        // rest 0 give the first fate three times in four.
        std::discrete_distribution<int> pick(std::begin(weight), std::end(weight));
        return Fate(pick(random));
    }
    template <typename Duration>
    Duration between(Duration low, Duration high)
    {
        // The distribution needs low <= high, so a high below low is raised: 30 and 10 give 30.
        std::uniform_int_distribution<long long> pick(low.count(), std::max(low.count(), high.count()));
        return Duration(pick(random));
    }

    void accept()
    {
        const int client = ::accept4(proxy.listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        setNoDelay(client);
        const int server = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (server < 0) {
            resetAndClose(client);
            return;
        }
        setNoDelay(server);
        // EINPROGRESS is the normal answer of a non-blocking connect; serve() learns the outcome
        // later.
        if (::connect(server, reinterpret_cast<const sockaddr*>(&target), targetLength) < 0 && errno != EINPROGRESS) {
            resetAndClose(client);
            ::close(server);
            return;
        }
        Link link;
        link.client = client;
        link.server = server;
        beginEpisode(link);
        proxy.connections_++;
        links.push_back(std::move(link));
    }

    void beginEpisode(Link& link)
    {
        int length = 0;
        // The scripted episodes are handed out in the order in which episodes begin, across all
        // connections; random ones follow.
        if (scripted < proxy.options_.firstEpisodes.size()) {
            std::tie(link.fate, length) = proxy.options_.firstEpisodes[scripted++];
        } else {
            link.fate = drawFate();
            length = std::uniform_int_distribution<int>(1, std::max(1, proxy.options_.maxEpisode))(random);
        }
        // With 4 chunks seen and a length of 3, the episode ends at chunk 7.
        link.episodeEnd = link.clientChunks + length;
        // Counts episodes begun, while applied_ counts those whose last chunk came; a connection
        // that ends early leaves a difference.
        proxy.episodes_[link.fate]++;
    }

    void close(Link& link, bool reset)
    {
        // A second close could hit a descriptor number that has been given out again.
        if (link.done)
            return;
        reset ? resetAndClose(link.client) : (void)::close(link.client);
        reset ? resetAndClose(link.server) : (void)::close(link.server);
        link.done = true;
    }

    Clock::time_point dueOf(Clock::time_point now, bool delayed)
    {
        auto due = now + proxy.options_.fixedDelay;
        if (delayed)
            due += between(std::chrono::milliseconds(0), proxy.options_.maxDelay);
        return due;
    }

    // The client sent a chunk: forwarded, held, or the connection's fault.
    void fromClient(Link& link, std::string bytes, Clock::time_point now)
    {
        link.clientSpoke = true;
        // Taken before the switch, which may begin a new episode and change the fate; the last
        // chunk still belongs to the old one.
        const bool delayed = link.fate == Delay;
        if (++link.clientChunks == link.episodeEnd) {
            proxy.applied_[link.fate]++;
            switch (link.fate) {
            // Returns before the push below, so the server never gets this chunk.
            case ResetBefore:
                close(link, true);
                return;
            case ResetAfter:
                // No new episode begins: the chunk is queued below, and writeTo() resets both
                // sides once it has gone out.
                link.resetOnceSent = true;
                break;
            case Drop:
                link.dropOnAnswer = true;
                break;
            case Hold:
                // Set before the push below, so this chunk waits for the end of the hold too.
                link.holdUntil = now + between(proxy.options_.minHold, proxy.options_.maxHold);
                beginEpisode(link);
                break;
            case HoldAnswer:
                link.holdOnAnswer = true;
                beginEpisode(link);
                break;
            default:
                beginEpisode(link);
            }
        }
        // The later time wins: a chunk due in 2 ms during a hold of 500 ms goes out at 500 ms.
        link.toServer.push(std::max(dueOf(now, delayed), link.holdUntil), std::move(bytes));
    }

    void fromServer(Link& link, std::string bytes, Clock::time_point now)
    {
        if (link.clientSpoke) {
            link.clientSpoke = false;
            proxy.roundTrips_++;
        }
        if (link.resetOnceSent)
            return;  // the answer to the statement that went through never reaches the client
        if (link.dropOnAnswer) {
            close(link, false);
            return;
        }
        if (link.holdOnAnswer) {
            // Cleared at once, so only the first piece of the answer starts a hold.
            link.holdOnAnswer = false;
            link.holdUntil = now + between(proxy.options_.minHold, proxy.options_.maxHold);
        }
        link.toClient.push(std::max(dueOf(now, link.fate == Delay), link.holdUntil), std::move(bytes));
    }

    // Reads what one side has; false when it has ended (the link then closes once the other
    // side has had what is pending for it).
    bool readFrom(Link& link, bool client, Clock::time_point now)
    {
        // A chunk is whatever one read returns, not a message: a request of 100000 bytes counts as
        // at least two.
        char buffer[65536];
        const ssize_t n = ::read(client ? link.client : link.server, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        // Zero is an orderly end and a negative value an error; both end this side.
        if (n <= 0)
            return false;
        std::string bytes(buffer, size_t(n));
        client ? fromClient(link, std::move(bytes), now) : fromServer(link, std::move(bytes), now);
        return true;
    }

    // Writes what is due; false when the side cannot take it (gone).
    bool writeTo(Link& link, bool client, Clock::time_point now)
    {
        Queue& queue = client ? link.toClient : link.toServer;
        while (queue.ready(now)) {
            Chunk& chunk = queue.chunks.front();
            // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of a signal that
            // would end the process.
            const ssize_t n = ::send(client ? link.client : link.server, chunk.bytes.data() + chunk.sent,
                                     chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            chunk.sent += size_t(n);
            if (chunk.sent < chunk.bytes.size())
                return true;
            queue.chunks.pop_front();
            if (!client && link.resetOnceSent && queue.chunks.empty()) {
                close(link, true);
                return true;
            }
        }
        return true;
    }

    // The order matters: the connect is settled first, then both sides are read, then due chunks
    // are written, and an ended link closes last, once its queues are empty.
    void serve(Link& link, short clientEvents, short serverEvents, Clock::time_point now)
    {
        if (link.connecting && (serverEvents & (POLLOUT | POLLERR | POLLHUP))) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(link.server, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                close(link, true);  // no server: the client sees its connection reset
                return;
            }
            link.connecting = false;
        }
        // Taken before reading: a hold that starts in this round stops the link from the next one.
        const bool holding = now < link.holdUntil;
        if (!link.closing && !holding) {
            if ((clientEvents & (POLLIN | POLLHUP | POLLERR)) && !readFrom(link, true, now))
                link.closing = true;
            // The client's chunk may just have closed the link, so done is checked before the
            // server's descriptor is used.
            if (!link.done && !link.connecting && (serverEvents & (POLLIN | POLLHUP | POLLERR)) &&
                !readFrom(link, false, now))
                link.closing = true;
        }
        if (link.done || holding)
            return;
        // Tried whether or not poll reported room; a full socket only leaves the chunk queued.
        if (!writeTo(link, true, now) || link.done || (!link.connecting && !writeTo(link, false, now))) {
            close(link, false);
            return;
        }
        if (link.closing && !link.done && link.toClient.chunks.empty() && link.toServer.chunks.empty())
            close(link, false);
    }

    void run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            const auto now = Clock::now();
            // Finished links go before the entries are built, so the link at index k has entries 2
            // + 2k and 3 + 2k.
            links.remove_if([](const Link& link) { return link.done; });
            fds.assign({{proxy.wakeup_, POLLIN, 0}, {proxy.listener_, POLLIN, 0}});
            auto wake = now + std::chrono::seconds(1);
            for (const Link& link : links) {
                const bool holding = now < link.holdUntil;
                short clientEvents = 0, serverEvents = 0;
                if (!holding && !link.closing) {
                    clientEvents |= POLLIN;
                    if (!link.connecting)
                        serverEvents |= POLLIN;
                }
                if (link.connecting)
                    serverEvents |= POLLOUT;
                // Asked for only when a chunk is due; an idle socket is nearly always writable and
                // would keep the loop spinning.
                if (!holding && link.toClient.ready(now))
                    clientEvents |= POLLOUT;
                if (!holding && !link.connecting && link.toServer.ready(now))
                    serverEvents |= POLLOUT;
                fds.push_back({link.client, clientEvents, 0});
                fds.push_back({link.server, serverEvents, 0});
                if (holding)
                    wake = std::min(wake, link.holdUntil);
                // Chunks already due wait for room in the socket, not for a time, so only later
                // ones shorten the wait.
                for (const Queue* queue : {&link.toClient, &link.toServer})
                    if (!queue->chunks.empty() && queue->chunks.front().due > now)
                        wake = std::min(wake, queue->chunks.front().due);
            }
            // To the microsecond: a delay of a fraction of a millisecond (a LAN's) must not
            // become a whole one.
            const auto waitUs = std::max<long long>(0, std::chrono::ceil<std::chrono::microseconds>(wake - now).count());
            // 1500250 µs become 1 s and 500250000 ns.
            const timespec wait{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
            if (::ppoll(fds.data(), fds.size(), &wait, nullptr) < 0 && errno != EINTR)
                return;
            if (fds[0].revents)
                return;
            if (fds[1].revents & POLLIN)
                accept();
            // The wait may have been long, so the time is taken anew; otherwise chunks that came
            // due meanwhile would miss this round.
            const auto served = Clock::now();
            size_t index = 2;
            for (Link& link : links) {
                if (index + 1 >= fds.size())
                    break;  // accepted during this round: served at the next
                serve(link, fds[index].revents, fds[index + 1].revents, served);
                index += 2;
            }
        }
    }

    ~Loop()
    {
        for (Link& link : links)
            close(link, false);
    }
};

FaultProxy::FaultProxy(Options options) : options_(std::move(options))
{
    // The options are already stored, which Loop needs for its seed. Being on the heap, the loop
    // keeps its address when the thread takes it over.
    auto loop = std::make_unique<Loop>(*this);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.targetPort);
    // IPv4 first: a server on "localhost" listens there for certain.
    for (int family : {AF_INET, AF_INET6}) {
        hints.ai_family = family;
        if (::getaddrinfo(options_.targetHost.c_str(), port.c_str(), &hints, &found) == 0)
            break;
        found = nullptr;
    }
    if (!found)
        throw std::runtime_error("FaultProxy: cannot resolve " + options_.targetHost);
    std::memcpy(&loop->target, found->ai_addr, found->ai_addrlen);
    loop->targetLength = found->ai_addrlen;
    ::freeaddrinfo(found);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, and getsockname reads it back for
    // port_.
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener_, 64) < 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        // Kept before close(), which may change errno.
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("FaultProxy: cannot listen on loopback: " + reason);
    }
    port_ = ntohs(address.sin_port);
    wakeup_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because the loop polls both descriptors from its first round.
    thread_ = std::thread([this, loop = std::move(loop)] { loop->run(); });
}

FaultProxy::~FaultProxy()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeup_, &one, sizeof one);
    // The thread still polls the descriptors until it ends, so they are closed only after the
    // join.
    thread_.join();
    ::close(wakeup_);
    ::close(listener_);
}

const char* FaultProxy::fateName(Fate fate)
{
    // The names stand in the order of the fates' values; a new fate needs its name at the same
    // place.
    static const char* const names[kFates] = {"pass", "delay", "drop", "reset after", "reset before", "hold",
                                              "hold answer"};
    return fate >= 0 && fate < kFates ? names[fate] : "?";
}

}  // namespace testsupport
