// How long after its deadline a call to the server returns: a statement that runs too long
// (pg_sleep), and a server process that stopped answering (SIGSTOP), each on a connection
// with a 1 s deadline. Prints the median and the worst overshoot. Needs LORVAK_TEST_POSTGRES
// and a server on this machine (scripts/with-postgres.sh); run as the server's owner or root.
#include "engine/dataset/EngineError.h"
#include "engine/storage/postgres/PgConnection.h"

#include <QElapsedTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

using engine::PgConnection;

namespace {

constexpr int kDeadlineSeconds = 1;
constexpr int kRuns = 10;

// Milliseconds past the deadline at which the call on a fresh connection returned.
double overshoot(const QString& uri, bool stopBackend)
{
    const auto connection = PgConnection::open(uri, kDeadlineSeconds);
    const int pid = connection->serverProcessId();
    if (stopBackend)
        ::kill(pid, SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    try {
        connection->exec(stopBackend ? QStringLiteral("SELECT 1") : QStringLiteral("SELECT pg_sleep(30)"));
    } catch (const engine::EngineError&) {
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 - kDeadlineSeconds * 1000.0;
    if (stopBackend)
        ::kill(pid, SIGCONT);
    return ms;
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("| %s | %d | %.1f | %.1f |\n", what, int(ms.size()), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main()
{
    const char* uri = std::getenv("LORVAK_TEST_POSTGRES");
    if (!uri || !*uri) {
        std::fprintf(stderr, "LORVAK_TEST_POSTGRES is not set (run beside scripts/with-postgres.sh)\n");
        return 2;
    }
    std::printf("| call, deadline %d s | runs | median ms past the deadline | worst |\n|---|---|---|---|\n",
                kDeadlineSeconds);
    for (const bool stopped : {false, true}) {
        std::vector<double> ms;
        for (int i = 0; i < kRuns; ++i)
            ms.push_back(overshoot(QString::fromUtf8(uri), stopped));
        report(stopped ? "server process stopped (SIGSTOP)" : "statement running (pg_sleep)", std::move(ms));
    }
    return 0;
}
