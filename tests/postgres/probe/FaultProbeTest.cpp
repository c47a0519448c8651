// Several workstations through the engine behind a network that delays, drops, resets and
// holds their connections, while some of them are killed and the server restarts (fast and
// immediate). Afterwards the tables must say what the workstations were told: every change
// reported saved is there once, every one reported not saved is absent, a counter holds its
// saved increments; and no call outlasted its deadline, no workstation died unless killed.
// Beside a throwaway cluster of its own (scripts/with-postgres.sh), which it restarts.
#include "../StoreFixture.h"
#include "FaultProxy.h"
#include "ProbeLog.h"
#include "ProbeTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

extern char** environ;

using namespace engine;
using testsupport::FaultProxy;

namespace {

constexpr int kWorkstations = 4;
constexpr int kTimeoutSeconds = 3;
// A table call makes several server calls, each with its own deadline; none may hang. A call
// that waits out one deadline, then a reconnection's (bounded by connect_timeout, the same),
// and asks a commit's fate (a second at most) stays within this.
constexpr qint64 kLongestCallMs = 3 * kTimeoutSeconds * 1000 + 2000;

int settingOr(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

struct Process {
    pid_t pid = 0;
    bool killed = false;
};

class FaultProbe : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        restart_ = qEnvironmentVariable("LORVAK_TEST_POSTGRES_RESTART");
        if (restart_.isEmpty())
            GTEST_SKIP() << "needs LORVAK_TEST_POSTGRES_RESTART: run beside a cluster of its own (ctest -L postgres)";
        ASSERT_TRUE(logs_.isValid());
        if (qEnvironmentVariableIsSet("LORVAK_PROBE_KEEP_LOGS")) {
            logs_.setAutoRemove(false);
            std::cout << "logs kept in " << logs_.path().toStdString() << std::endl;
        }
        const auto schema = store();
        schema->create(probe::kCounters,
                       {{QStringLiteral("Num"), FieldType::Int16, 0, true},
                        {QStringLiteral("Value"), FieldType::Int32, 0, true}},
                       {{QString(), QStringLiteral("Num"), IndexOption::Primary}},
                       [] {
                           std::vector<QVariantList> rows;
                           for (int counter = 1; counter <= probe::kCounterCount; ++counter)
                               rows.push_back({counter, 0});
                           return rows;
                       }(),
                       QString(), TableStore::HashCost::Minimal);
        schema->create(probe::kMarks,
                       {{QStringLiteral("Mark"), FieldType::Text, 40, true},
                        {QStringLiteral("Worker"), FieldType::Int16, 0, true}},
                       {}, {}, QString(), TableStore::HashCost::Minimal);
    }

    // The alias location the workstations use: the test server's, through the proxy.
    QString locationThrough(const FaultProxy& proxy) const
    {
        QUrl url(uri_);
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(proxy.port());
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("timeout"), QString::number(kTimeoutSeconds));
        query.addQueryItem(QStringLiteral("schema"), schema_);
        url.setQuery(query);
        return url.toString();
    }

    pid_t start(const QString& location, int worker, unsigned seed)
    {
        const QString log = logs_.filePath(QStringLiteral("w%1-%2.log").arg(worker).arg(++starts_));
        logFiles_.push_back(log);
        const QByteArray args[] = {LORVAK_PROBE_WORKSTATION, location.toUtf8(), QByteArray::number(worker),
                                   QByteArray::number(seed), log.toUtf8(), stopFile().toUtf8()};
        char* argv[std::size(args) + 1] = {};
        for (size_t i = 0; i < std::size(args); ++i)
            argv[i] = const_cast<char*>(args[i].constData());
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        return pid;
    }

    QString stopFile() const { return logs_.filePath(QStringLiteral("stop")); }

    void restartServer(const char* mode)
    {
        const QByteArray command = (restart_ + u' ' + QLatin1String(mode)).toUtf8();
        EXPECT_EQ(std::system(command.constData()), 0) << command.constData();
    }

    QString restart_;
    QTemporaryDir logs_;
    std::vector<QString> logFiles_;
    int starts_ = 0;
};

}  // namespace

TEST_F(FaultProbe, WorkstationsBehindFaultsKillsAndRestartsAreToldTheTruth)
{
    const unsigned seed = unsigned(settingOr("LORVAK_PROBE_SEED", int(std::random_device()() & 0x7fffffff)));
    const int seconds = settingOr("LORVAK_PROBE_SECONDS", 40);
    std::cout << "seed " << seed << " (LORVAK_PROBE_SEED), " << seconds << " s (LORVAK_PROBE_SECONDS)" << std::endl;
    RecordProperty("seed", int(seed));
    std::mt19937 random(seed);

    FaultProxy::Options options;
    const QUrl server(uri_);
    options.targetHost = server.host().toStdString();
    options.targetPort = server.port(5432);
    options.seed = seed;
    // Short episodes, so that faults come often: one every 40 chunks or so on a connection.
    const int weights[FaultProxy::kFates] = {30, 15, 12, 18, 12, 4, 4};
    std::copy(std::begin(weights), std::end(weights), options.weight);
    options.maxEpisode = 60;
    // Holds outlast the longest call allowed, so that a call without a deadline is seen.
    options.minHold = std::chrono::milliseconds(kLongestCallMs + 1000);
    options.maxHold = std::chrono::milliseconds(kLongestCallMs + 4000);
    FaultProxy proxy(options);
    const QString location = locationThrough(proxy);

    std::map<int, Process> running;
    std::vector<Process> ended;  // with their wait status in `statuses`
    std::vector<int> statuses;
    for (int worker = 0; worker < kWorkstations; ++worker)
        running[worker] = {start(location, worker, seed + unsigned(worker)), false};

    const auto began = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - began; };
    // Restarts at a quarter, half and three quarters of the run; immediate ones are crashes.
    const char* const restartModes[] = {"immediate", "fast", "immediate"};
    int restarts = 0;
    auto nextKill = std::chrono::milliseconds(std::uniform_int_distribution<int>(1500, 4000)(random));
    int kills = 0;
    while (elapsed() < std::chrono::seconds(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A workstation that ended unbidden is a crash: it is counted, and started again.
        for (auto& [worker, process] : running) {
            int status = 0;
            if (::waitpid(process.pid, &status, WNOHANG) == process.pid) {
                ended.push_back(process);
                statuses.push_back(status);
                process = {start(location, worker, unsigned(random())), false};
            }
        }
        if (elapsed() >= nextKill) {
            const int worker = std::uniform_int_distribution<int>(0, kWorkstations - 1)(random);
            Process& process = running[worker];
            ::kill(process.pid, SIGKILL);
            int status = 0;
            ::waitpid(process.pid, &status, 0);
            ended.push_back({process.pid, true});
            statuses.push_back(status);
            ++kills;
            process = {start(location, worker, unsigned(random())), false};
            nextKill += std::chrono::milliseconds(std::uniform_int_distribution<int>(1500, 4000)(random));
        }
        const int restartsDue = int((std::size(restartModes) + 1) * elapsed() / std::chrono::seconds(seconds));
        if (restarts < restartsDue && restarts < int(std::size(restartModes)))
            restartServer(restartModes[restarts++]);
    }

    // Told to stop, each finishes its call (bounded by its deadlines) and ends.
    QFile(stopFile()).open(QIODevice::WriteOnly);
    for (auto& [worker, process] : running) {
        int status = 0;
        pid_t done = 0;
        for (int tries = 0; tries < 600 && done == 0; ++tries) {
            done = ::waitpid(process.pid, &status, WNOHANG);
            if (done == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_NE(done, 0) << "workstation " << worker << " did not stop within 30 s";
        if (done == 0) {
            ::kill(process.pid, SIGKILL);
            ::waitpid(process.pid, &status, 0);
        }
        ended.push_back(process);
        statuses.push_back(status);
    }
    for (size_t i = 0; i < ended.size(); ++i) {
        if (ended[i].killed)
            EXPECT_TRUE(WIFSIGNALED(statuses[i]) && WTERMSIG(statuses[i]) == SIGKILL);
        else
            EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0)
                << "workstation process " << ended[i].pid << " ended with wait status " << statuses[i];
    }

    const probe::Log log = probe::Log::read(logFiles_);
    for (const QString& line : log.unexpected)
        ADD_FAILURE() << "a wrong answer, or not an engine error: " << line.toStdString();
    for (const QString& line : log.tooLong(kLongestCallMs))
        ADD_FAILURE() << "longer than " << kLongestCallMs << " ms: " << line.toStdString();

    // Marked rows: saved once, not saved absent, not known (or killed mid-call) once at most.
    std::map<QString, int> copies;
    const PgResult rows = db_->exec(QStringLiteral("SELECT \"Mark\", count(*) FROM %1 GROUP BY 1").arg(qualified(probe::kMarks)));
    for (int row = 0; row < rows.rows(); ++row)
        copies[rows.text(row, 0)] = rows.int32(row, 1);
    for (const auto& [mark, call] : log.calls) {
        if (call.op != probe::Call::Insert)
            continue;
        const int found = copies.count(mark) ? copies[mark] : 0;
        if (call.outcome == probe::Call::Saved)
            EXPECT_EQ(found, 1) << "reported saved: " << call.line.toStdString();
        else if (call.outcome == probe::Call::NotSaved)
            EXPECT_EQ(found, 0) << "reported not saved: " << call.line.toStdString();
        else
            EXPECT_LE(found, 1) << call.line.toStdString();
    }
    for (const auto& [mark, count] : copies)
        EXPECT_TRUE(log.calls.count(mark)) << "a row no workstation inserted: " << mark.toStdString();

    // Counters: each step from v to v+1 made once; a step reported saved made, and a step no
    // saved increment made was made by one whose fate is not known (or that was killed).
    const PgResult values = db_->exec(QStringLiteral("SELECT \"Num\", \"Value\" FROM %1").arg(qualified(probe::kCounters)));
    ASSERT_EQ(values.rows(), probe::kCounterCount);
    for (int row = 0; row < values.rows(); ++row) {
        const int counter = values.int32(row, 0);
        const int value = values.int32(row, 1);
        std::map<int, QString> savedFrom;
        std::map<int, int> uncertainFrom;
        for (const auto& [mark, call] : log.calls) {
            if (call.op != probe::Call::Increment || call.counter != counter)
                continue;
            if (call.outcome == probe::Call::Saved) {
                EXPECT_LT(call.from, value) << "reported saved, not in the counter: " << call.line.toStdString();
                EXPECT_FALSE(savedFrom.count(call.from))
                    << "saved twice from one value: " << savedFrom[call.from].toStdString() << " and "
                    << call.line.toStdString();
                savedFrom[call.from] = call.line;
            } else if (call.outcome != probe::Call::NotSaved) {
                ++uncertainFrom[call.from];
            }
        }
        for (int step = 0; step < value; ++step)
            EXPECT_TRUE(savedFrom.count(step) || uncertainFrom.count(step))
                << "counter " << counter << " went from " << step << " to " << step + 1
                << " by no call but one reported not saved";
    }

    std::cout << log.summary().toStdString() << kills << " workstations killed, " << restarts
              << " server restarts; " << proxy.connections() << " connections through the proxy, episodes:";
    for (int fate = 0; fate < FaultProxy::kFates; ++fate)
        std::cout << ' ' << FaultProxy::fateName(FaultProxy::Fate(fate)) << ' '
                  << proxy.episodes(FaultProxy::Fate(fate)) << " (" << proxy.faultsApplied(FaultProxy::Fate(fate))
                  << " hit)";
    std::cout << std::endl;
    // A fate not known is the rare exception: the server could not be asked.
    EXPECT_LE(log.count(probe::Call::Unknown), std::max<size_t>(3, log.calls.size() / 50));
    EXPECT_GT(log.count(probe::Call::Saved), size_t(20)) << "too little got through to judge";
}
