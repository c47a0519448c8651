// Connecting within the deadline: a server that takes the connection and never answers (a
// stalled listener, a stopped postmaster), for the first connection, a reconnection and the
// commit's fate; the wait modal and its «Отмена» while connecting.
#include "StoreFixture.h"
#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "engine/storage/postgres/PgCommitFate.h"
#include "engine/storage/postgres/PgConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <csignal>
#include <functional>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace engine;

namespace {

// Far beyond the deadlines used here, far below a hang.
constexpr qint64 kBoundMs = 8000;

// A TCP port on loopback that takes connections (the kernel's backlog) and never says a word.
class StalledListener {
public:
    StalledListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~StalledListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    int port() const { return port_; }
    QString uri() const { return QStringLiteral("postgresql://lorvak@127.0.0.1:%1/apteka").arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A process stopped (SIGSTOP) until this goes, also when the test fails.
class Stopped {
public:
    explicit Stopped(int pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~Stopped() { ::kill(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    int pid_;
};

struct Outcome {
    QString error;  // empty: none
    EngineError::Kind kind = EngineError::Kind::Other;
    qint64 ms = 0;
};

Outcome timed(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    Outcome outcome;
    try {
        action();
    } catch (const EngineError& error) {
        outcome.error = error.message();
        outcome.kind = error.kind();
    }
    outcome.ms = timer.elapsed();
    return outcome;
}

// The parent of a server process: the postmaster.
int parentOf(int pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression ppid(QStringLiteral("^PPid:\\s*(\\d+)"), QRegularExpression::MultilineOption);
    return ppid.match(QString::fromLatin1(status.readAll())).captured(1).toInt();
}

QString withParameter(const QString& uri, const QString& parameter)
{
    return uri + (uri.contains(u'?') ? u'&' : u'?') + parameter;
}

class PgConnecting : public StoreFixture {};

// Stopping the postmaster stops every new connection to its cluster: these tests run beside a
// cluster of their own (ctest's postgres_stopped_postmaster), and skip beside the shared one.
class PgOwnCluster : public StoreFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("LORVAK_TEST_OWN_CLUSTER") != QLatin1String("1"))
            GTEST_SKIP() << "needs a cluster of its own (ctest's postgres_stopped_postmaster)";
        StoreFixture::SetUp();
    }
};

TEST_F(PgConnecting, AStalledListenerIsGivenUpAtTheDeadline)
{
    StalledListener stalled;
    ASSERT_NE(stalled.port(), 0);
    const Outcome first = timed([&] { PgConnection::open(stalled.uri(), 2); });
    EXPECT_GE(first.ms, 1900);
    EXPECT_LT(first.ms, kBoundMs);
    EXPECT_EQ(first.error, QStringLiteral("Cannot connect to the database server lorvak@127.0.0.1:%1/apteka: it did "
                                          "not answer within 2 s")
                               .arg(stalled.port()));
    EXPECT_EQ(first.kind, EngineError::Kind::ServerUnreachable);

    // The commit's fate asked of a server that cannot answer: not known, within the deadline.
    const Outcome fate = timed([&] {
        EXPECT_EQ(askCommitFate(PgConnectionTarget(stalled.uri()), QStringLiteral("123456"), 0, 1),
                  PgCommitFate::Unknown);
    });
    EXPECT_TRUE(fate.error.isEmpty()) << fate.error.toStdString();
    EXPECT_LT(fate.ms, kBoundMs);
}

// The first connection to a stopped postmaster, and the reconnection of a connection whose
// server process was ended while the postmaster stopped: each ends at the deadline and says why.
TEST_F(PgOwnCluster, AStoppedPostmasterIsGivenUpAtTheDeadline)
{
    // User actions end when control returns to the event loop.
    int argc = 1;
    char name[] = "postgres_tests";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    QCoreApplication::processEvents();
    const int postmaster = parentOf(db_->serverProcessId());
    ASSERT_GT(postmaster, 1);
    const QString uri = withParameter(uri_, QStringLiteral("sslmode=disable"));
    const auto lost = PgConnection::open(uri, 1);
    PgParams params;
    params.addInt32(lost->serverProcessId());
    db_->exec(QStringLiteral("SELECT pg_terminate_backend($1, 5000)"), params);

    Outcome first;
    Outcome again;
    Outcome sameAction;
    {
        Stopped stopped(postmaster);
        first = timed([&] { PgConnection::open(uri, 1); });
        again = timed([&] { lost->exec(QStringLiteral("SELECT 1")); });
        // The next statement of the same user action does not wait for the server once more.
        sameAction = timed([&] { lost->exec(QStringLiteral("SELECT 1")); });
    }
    const QString server = db_->target().text();
    EXPECT_LT(first.ms, kBoundMs);
    EXPECT_EQ(first.error, QStringLiteral("Cannot connect to the database server %1: it did not answer within 1 s").arg(server));
    EXPECT_EQ(first.kind, EngineError::Kind::ServerUnreachable);
    EXPECT_LT(again.ms, kBoundMs);
    EXPECT_EQ(again.error, QStringLiteral("The connection to the database server was lost, and a new one cannot be "
                                          "made: Cannot connect to the database server %1: it did not answer within 1 s")
                               .arg(server));
    EXPECT_EQ(again.kind, EngineError::Kind::ConnectionLost);
    EXPECT_LT(sameAction.ms, 500);
    EXPECT_EQ(sameAction.error, again.error);
    // Going on, the postmaster answers again and the next user action reconnects.
    QCoreApplication::processEvents();
    EXPECT_EQ(lost->exec(QStringLiteral("SELECT '7'::text")).text(0, 0), QStringLiteral("7"));
}

// Several hosts: one that takes the connection and never answers is left for the next after
// its share of the deadline, as a switched-off primary is for its standby.
TEST_F(PgConnecting, ASilentHostIsLeftForTheNextWithinTheDeadline)
{
    StalledListener stalled;
    ASSERT_NE(stalled.port(), 0);
    const QUrl server(uri_);
    ASSERT_TRUE(server.isValid()) << uri_.toStdString();
    const QString both = QStringLiteral("postgresql://%1@127.0.0.1:%2,%3:%4%5")
                             .arg(server.userName())
                             .arg(stalled.port())
                             .arg(server.host())
                             .arg(server.port(5432))
                             .arg(server.path());
    std::unique_ptr<PgConnection> connection;
    const Outcome outcome = timed([&] { connection = PgConnection::open(both, 4); });
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_GE(outcome.ms, 1900);  // the silent host had its 2 s
    EXPECT_LT(outcome.ms, 3900);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->exec(QStringLiteral("SELECT '1'::text")).text(0, 0), QStringLiteral("1"));
}

// Connecting shows the wait as any call does once it has taken about a second, and «Отмена»
// gives it up at once.
TEST_F(PgConnecting, ASlowConnectionShowsTheWaitAndOtmenaGivesItUp)
{
    controls::RecordingDialogs dialogs;
    controls::Application::instance().setDialogs(&dialogs);
    struct Reset {
        ~Reset() { controls::Application::instance().setDialogs(nullptr); }
    } reset;
    StalledListener stalled;
    ASSERT_NE(stalled.port(), 0);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited out");
        dialogs.clear();
        dialogs.scriptServerWaitCancel(cancel);
        const Outcome outcome = timed([&] { PgConnection::open(stalled.uri(), 3); });
        EXPECT_FALSE(dialogs.serverWaitShowing());
        ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
        EXPECT_EQ(dialogs.events()[0].kind, controls::RecordingDialogs::Event::ServerWait);
        EXPECT_EQ(dialogs.events()[0].answer, cancel ? QStringLiteral("Отмена") : QString());
        const QString server = QStringLiteral("lorvak@127.0.0.1:%1/apteka").arg(stalled.port());
        if (cancel) {
            EXPECT_LT(outcome.ms, 2500);
            EXPECT_EQ(outcome.error,
                      QStringLiteral("Cannot connect to the database server %1: connecting was cancelled by the user").arg(server));
            EXPECT_EQ(outcome.kind, EngineError::Kind::ServerCallCancelled);
        } else {
            EXPECT_GE(outcome.ms, 2900);
            EXPECT_EQ(outcome.error,
                      QStringLiteral("Cannot connect to the database server %1: it did not answer within 3 s").arg(server));
            EXPECT_EQ(outcome.kind, EngineError::Kind::ServerUnreachable);
        }
    }
}

}  // namespace
