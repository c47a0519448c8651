// The fault proxy does to a connection what its fate says, beside a small answering server of
// the test's own: each chunk the server gets is answered with "ok " and the chunk.
#include "FaultProxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using testsupport::FaultProxy;
using namespace std::chrono_literals;

namespace {

// Answers every chunk on every connection, one connection at a time, and keeps what it got.
class AnsweringServer {
public:
    AnsweringServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~AnsweringServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::string received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            char buffer[4096];
            while (!stop_) {
                pollfd readable{connection, POLLIN, 0};
                if (::poll(&readable, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::read(connection, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.append(buffer, size_t(n));
                }
                const std::string answer = "ok " + std::string(buffer, size_t(n));
                ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// What came back within `wait`: the bytes, or "<reset>", "<closed>", "<nothing>".
std::string answerTo(int fd, const std::string& message, std::chrono::milliseconds wait)
{
    ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, int(wait.count())) <= 0)
        return "<nothing>";
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0)
        return errno == ECONNRESET ? "<reset>" : "<error>";
    return n == 0 ? "<closed>" : std::string(buffer, size_t(n));
}

struct FateCase {
    FaultProxy::Fate fate;
    const char* answer;    // to the second message, the episode's last chunk
    bool serverGotIt;      // whether that message reached the server
    const char* afterward; // how the answer to a third message begins; "<ended>": reset or closed
};

std::string ended(std::string answer)
{
    return answer == "<reset>" || answer == "<closed>" ? "<ended>" : answer;
}

void PrintTo(const FateCase& c, std::ostream* out)
{
    *out << FaultProxy::fateName(c.fate);
}

class FaultProxyFates : public ::testing::TestWithParam<FateCase> {};

}  // namespace

TEST_P(FaultProxyFates, TheEpisodesLastChunkMeetsItsFate)
{
    const FateCase& c = GetParam();
    AnsweringServer server;
    FaultProxy::Options options;
    options.targetPort = server.port();
    options.minHold = options.maxHold = 600ms;
    options.firstEpisodes = {{c.fate, 2}};  // then pass
    FaultProxy proxy(options);
    const int fd = connectTo(proxy.port());
    EXPECT_EQ(answerTo(fd, "one", 2s), "ok one");
    EXPECT_EQ(answerTo(fd, "two", 300ms), c.answer);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.received().find("two") != std::string::npos, c.serverGotIt) << server.received();
    EXPECT_EQ(ended(answerTo(fd, "three", 2s)).substr(0, std::strlen(c.afterward)), c.afterward);
    ::close(fd);
    EXPECT_EQ(proxy.faultsApplied(c.fate), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fates, FaultProxyFates,
    ::testing::Values(FateCase{FaultProxy::Pass, "ok two", true, "ok three"},
                      FateCase{FaultProxy::Drop, "<closed>", true, "<ended>"},
                      FateCase{FaultProxy::ResetAfter, "<reset>", true, "<ended>"},
                      FateCase{FaultProxy::ResetBefore, "<reset>", false, "<ended>"},
                      // Held: nothing within 300 ms; then the answer to "two" comes first.
                      FateCase{FaultProxy::Hold, "<nothing>", false, "ok two"},
                      FateCase{FaultProxy::HoldAnswer, "<nothing>", true, "ok two"}),
    [](const ::testing::TestParamInfo<FateCase>& info) {
        std::string name = FaultProxy::fateName(info.param.fate);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

// A fixed delay each way, and round trips counted as bursts of the client's answered by the
// server: what the benchmarks measure a user action's cost by.
TEST(FaultProxy, AddsItsFixedDelayEachWayAndCountsRoundTrips)
{
    AnsweringServer server;
    FaultProxy::Options options;
    options.targetPort = server.port();
    options.fixedDelay = 20ms;
    FaultProxy proxy(options);
    const int fd = connectTo(proxy.port());
    for (const char* message : {"a", "b", "c"}) {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(answerTo(fd, message, 2s), std::string("ok ") + message);
        EXPECT_GE(std::chrono::steady_clock::now() - began, 40ms);
    }
    ::close(fd);
    EXPECT_EQ(proxy.roundTrips(), 3);
    EXPECT_EQ(proxy.connections(), 1);
}

// A server that is not there: the client's connection is reset at once.
TEST(FaultProxy, ResetsAConnectionTheServerRefuses)
{
    int port = 0;
    {
        AnsweringServer gone;
        port = gone.port();
    }
    FaultProxy::Options options;
    options.targetPort = port;
    FaultProxy proxy(options);
    const int fd = connectTo(proxy.port());
    const std::string answer = answerTo(fd, "one", 2s);
    EXPECT_EQ(ended(answer), "<ended>");
    ::close(fd);
}
