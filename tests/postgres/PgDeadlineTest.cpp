// Deadlines of server calls: a backend that stops answering, a row held by a silent session,
// the keepalives, the wait modal and its «Отмена», the alias's timeout=.
#include "StoreFixture.h"
#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"
#include "engine/storage/postgres/PgApplicationName.h"
#include "engine/storage/postgres/PgTableLock.h"

#include <QElapsedTimer>
#include <csignal>
#include <functional>
#include <map>

using namespace engine;

namespace {

const QString kTable = QStringLiteral("lek_list.DB");
// Far beyond a 2 s deadline, far below a hang.
constexpr qint64 kBoundMs = 10000;

// A server process stopped (SIGSTOP) until this goes, also when the test fails.
class StoppedBackend {
public:
    explicit StoppedBackend(int pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~StoppedBackend() { ::kill(pid_, SIGCONT); }
    StoppedBackend(const StoppedBackend&) = delete;
    StoppedBackend& operator=(const StoppedBackend&) = delete;

private:
    int pid_;
};

// What an action threw and how long it took.
struct Outcome {
    QString error;  // empty: none
    int kind = -1;  // the error's kind, -1 for none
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
        outcome.kind = int(error.kind());
    }
    outcome.ms = timer.elapsed();
    return outcome;
}

// A workstation on the fixture's schema through the engine: its own session, its alias
// with `timeout=2`, a table component on it.
class PgDeadline : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        store()->create(kTable,
                        {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
                         {QStringLiteral("Nazvan1"), FieldType::Text, 30, false}},
                        {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}},
                        {{10, QStringLiteral("Аскорбинка")}, {11, QStringLiteral("Ревит")}, {12, QStringLiteral("Цитрамон")}},
                        QString(), TableStore::HashCost::Minimal);
        store()->create(QStringLiteral("kategorii.db"), {{QStringLiteral("Id"), FieldType::Int16, 0, true}},
                        {{QString(), QStringLiteral("Id"), IndexOption::Primary}}, {{1}}, QString(),
                        TableStore::HashCost::Minimal);
    }

    QString locationWith(const QString& parameter) const { return aliasLocation() + u'&' + parameter; }

    std::unique_ptr<Session> sessionWith(const QString& parameter) const
    {
        EngineConfig config;
        config.addAlias(QStringLiteral("apteka"), locationWith(parameter));
        return std::make_unique<Session>(config, locateStore);
    }

    static std::unique_ptr<Table> tableOn(Session& session, const QString& name)
    {
        auto table = std::make_unique<Table>(session);
        table->setName(QStringLiteral("tabLekar"));
        table->setDatabaseName(QStringLiteral("apteka"));
        table->setTableName(name);
        return table;
    }

    // The server process of whoever holds `table` open (its advisory lock).
    int holderPid(const QString& table) const
    {
        const quint64 key = quint64(PgTableLock::keyFor(schema_, table));
        PgParams params;
        params.addInt64(qint64(quint32(key >> 32))).addInt64(qint64(quint32(key)));
        const PgResult found = db_->exec(
            QStringLiteral("SELECT pid::text FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 "
                           "AND classid::int8 = $1 AND objid::int8 = $2"),
            params);
        return found.rows() == 1 ? found.text(0, 0).toInt() : 0;
    }
};

TEST_F(PgDeadline, EveryOperationOnAStoppedBackendFailsWithinTheDeadline)
{
    struct Case {
        const char* name;
        std::function<void(Session&, Table&)> action;
        // false: it may finish without the server (rows read ahead, closing forgets the lock)
        bool mustFail;
    };
    const std::vector<Case> cases = {
        {"FindKey", [](Session&, Table& t) { t.findKey({11}); }, true},
        {"Locate", [](Session&, Table& t) { t.locate(QStringLiteral("Nazvan1"), QStringLiteral("Ревит")); }, true},
        {"Edit+Post",
         [](Session&, Table& t) {
             t.edit();
             t.fieldByName(QStringLiteral("Nazvan1")).setValue(QStringLiteral("Витамин С"));
             t.post();
         },
         true},
        {"Refresh", [](Session&, Table& t) { t.refresh(); }, true},
        {"opening another table",
         [](Session& s, Table&) {
             auto other = tableOn(s, QStringLiteral("kategorii.db"));
             other->open();
         },
         true},
        {"Next", [](Session&, Table& t) { t.next(); t.next(); }, false},
        {"Close", [](Session&, Table& t) { t.close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = sessionWith(QStringLiteral("timeout=2"));
        auto table = tableOn(*session, kTable);
        table->open();
        const int pid = holderPid(kTable);
        ASSERT_NE(pid, 0);
        Outcome outcome;
        {
            StoppedBackend stopped(pid);
            outcome = timed([&] { c.action(*session, *table); });
            // What follows on the dropped connection answers at once, never waits again.
            const Outcome after = timed([&] {
                table->close();
                table.reset();
                session.reset();
            });
            EXPECT_LT(after.ms, kBoundMs);
        }
        EXPECT_LT(outcome.ms, kBoundMs);
        if (c.mustFail || !outcome.error.isEmpty()) {
            EXPECT_TRUE(outcome.kind == int(EngineError::Kind::ServerTimeout) ||
                        outcome.kind == int(EngineError::Kind::ConnectionLost))
                << outcome.error.toStdString();
            EXPECT_TRUE(outcome.error.contains(QStringLiteral("did not answer within 2 s")) ||
                        outcome.error.contains(QStringLiteral("was lost")))
                << outcome.error.toStdString();
            EXPECT_TRUE(outcome.error.contains(db_->target().text().section(u'@', 1)) ||
                        outcome.error.contains(QStringLiteral("was lost")))
                << outcome.error.toStdString();
        }
    }
}

TEST_F(PgDeadline, APostOnARowASilentSessionHoldsIsRefusedNamingTheHolder)
{
    db_->exec(QStringLiteral("BEGIN"));
    db_->exec(QStringLiteral("UPDATE %1 SET \"Nazvan1\" = 'держит' WHERE \"Lek_id\" = 11").arg(qualified(kTable)));

    auto session = sessionWith(QStringLiteral("timeout=2"));
    auto table = tableOn(*session, kTable);
    table->open();
    ASSERT_TRUE(table->findKey({11}));
    table->edit();
    table->fieldByName(QStringLiteral("Nazvan1")).setValue(QStringLiteral("Витамин С"));
    const Outcome refused = timed([&] { table->post(); });
    EXPECT_LT(refused.ms, kBoundMs);
    const Workstation& self = thisWorkstation();
    EXPECT_TRUE(refused.error.startsWith(
        QStringLiteral("Record is locked by another user (%1 on %2 since ").arg(self.login, self.host)))
        << refused.error.toStdString();
    EXPECT_EQ(refused.kind, int(EngineError::Kind::RecordLocked));

    // A lock wait keeps the connection: once the holder is done, the same edit saves.
    db_->exec(QStringLiteral("ROLLBACK"));
    table->post();
    EXPECT_EQ(serverText(QStringLiteral("SELECT \"Nazvan1\" FROM %1 WHERE \"Lek_id\" = 11").arg(qualified(kTable))),
              QStringLiteral("Витамин С"));
}

// Two other workstations change tables of the schema, one of them the row the Post waits for:
// only that one is named, though both hold locks for changing a table.
TEST_F(PgDeadline, ALockWaitNamesTheSessionItWaitedForAndNoOther)
{
    const auto workstation = [this](const char* login, const char* host, const QString& change) {
        auto connection = PgConnection::open(uri_);
        PgParams params;
        params.addText(QString::fromLatin1(pgApplicationName(Workstation{QLatin1String(login), QLatin1String(host)})));
        connection->exec(QStringLiteral("SELECT pg_catalog.set_config('application_name', $1, false)"), params);
        connection->exec(QStringLiteral("BEGIN"));
        connection->exec(change);
        return connection;
    };
    const auto bystander = workstation(
        "ivan", "apteka-3", QStringLiteral("UPDATE %1 SET \"Id\" = 2 WHERE \"Id\" = 1").arg(qualified(QStringLiteral("kategorii.db"))));
    const auto holder = workstation(
        "boris", "apteka-2",
        QStringLiteral("UPDATE %1 SET \"Nazvan1\" = 'занято' WHERE \"Lek_id\" = 11").arg(qualified(kTable)));

    auto session = sessionWith(QStringLiteral("timeout=2"));
    auto table = tableOn(*session, kTable);
    table->open();
    ASSERT_TRUE(table->findKey({11}));
    table->edit();
    table->fieldByName(QStringLiteral("Nazvan1")).setValue(QStringLiteral("Витамин С"));
    const Outcome refused = timed([&] { table->post(); });
    EXPECT_LT(refused.ms, kBoundMs);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Record is locked by another user (boris on apteka-2 since ")))
        << refused.error.toStdString();
    EXPECT_FALSE(refused.error.contains(QStringLiteral("ivan"))) << refused.error.toStdString();
}

TEST_F(PgDeadline, KeepalivesAndTheLockWaitReachLibpqAndTheServer)
{
    const auto settings = [](PgConnection& connection) {
        std::map<QString, QString> found;
        PQconninfoOption* options = PQconninfo(connection.handle());
        for (PQconninfoOption* o = options; o->keyword; ++o)
            found[QString::fromUtf8(o->keyword)] = QString::fromUtf8(o->val ? o->val : "");
        PQconninfoFree(options);
        for (const char* name : {"lock_timeout", "tcp_keepalives_idle"})
            found[QStringLiteral("server ") + QLatin1String(name)] =
                connection.exec(QStringLiteral("SHOW ") + QLatin1String(name)).text(0, 0);
        return found;
    };
    // A Unix socket has no keepalives: the server shows 0 for them there.
    const bool overTcp = PQhost(db_->handle())[0] != '/';
    {
        const auto plain = PgConnection::open(uri_, 2);
        auto found = settings(*plain);
        EXPECT_EQ(found["keepalives"], "1");
        EXPECT_EQ(found["keepalives_idle"], "30");
        EXPECT_EQ(found["keepalives_interval"], "10");
        EXPECT_EQ(found["keepalives_count"], "3");
        EXPECT_EQ(found["tcp_user_timeout"], "30000");
        EXPECT_EQ(found["server lock_timeout"], "1500ms");
        if (overTcp) {
            EXPECT_EQ(found["server tcp_keepalives_idle"], "30");
        }
    }
    {
        const auto own = PgConnection::open(uri_ + (uri_.contains(u'?') ? u'&' : u'?') + QStringLiteral("keepalives_idle=7"));
        auto found = settings(*own);
        EXPECT_EQ(found["keepalives_idle"], "7");  // the URI's own setting wins
        EXPECT_EQ(found["server lock_timeout"], "29s");
        if (overTcp) {
            EXPECT_EQ(found["server tcp_keepalives_idle"], "7");
        }
    }
    // A lock wait the alias's libpq options ask for stays when it is shorter, never longer.
    for (const auto& [asked, kept] : {std::pair{"200ms", "200ms"}, {"45s", "29s"}, {"0", "29s"}}) {
        const auto own = PgConnection::open(uri_ + (uri_.contains(u'?') ? u'&' : u'?') +
                                            QStringLiteral("options=-c%20lock_timeout%3D") + QLatin1String(asked));
        EXPECT_EQ(settings(*own)["server lock_timeout"], QLatin1String(kept)) << asked;
    }
}

// A connection replaced after a loss keeps its deadline: the lock wait and every call are
// bounded as on the connection it replaces (connecting: PgConnectingTest).
TEST_F(PgDeadline, AReplacedConnectionKeepsItsDeadline)
{
    const auto connection = PgConnection::open(uri_, 2);
    const int lost = connection->serverProcessId();
    db_->exec(QStringLiteral("SELECT pg_terminate_backend($1, 5000)"), PgParams().addInt32(lost));
    EXPECT_EQ(connection->exec(QStringLiteral("SHOW lock_timeout")).text(0, 0), QStringLiteral("1500ms"));
    EXPECT_NE(connection->serverProcessId(), lost);
    EXPECT_EQ(connection->timeoutSeconds(), 2);
}

// The wait modal through the dialogs service: not for a quick answer, shown for a slow one,
// and «Отмена» ends the call as its deadline would, with a message of its own.
TEST_F(PgDeadline, ASlowCallShowsTheWaitAndOtmenaGivesItUp)
{
    controls::RecordingDialogs dialogs;
    controls::Application::instance().setDialogs(&dialogs);
    struct Reset {
        ~Reset() { controls::Application::instance().setDialogs(nullptr); }
    } reset;
    struct Case {
        const char* sql;
        bool cancel;
        bool shown;
    };
    for (const Case& c : {Case{"SELECT pg_sleep(0.2)", false, false}, Case{"SELECT pg_sleep(1.6)", false, true},
                          Case{"SELECT pg_sleep(20)", true, true}}) {
        SCOPED_TRACE(c.sql);
        dialogs.clear();
        dialogs.scriptServerWaitCancel(c.cancel);
        const auto connection = PgConnection::open(uri_);
        const Outcome outcome = timed([&] { connection->exec(QString::fromLatin1(c.sql)); });
        EXPECT_FALSE(dialogs.serverWaitShowing());
        if (!c.shown) {
            EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
            continue;
        }
        ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
        EXPECT_EQ(dialogs.events()[0].kind, controls::RecordingDialogs::Event::ServerWait);
        EXPECT_EQ(dialogs.events()[0].text, QStringLiteral("Ожидание сервера…"));
        EXPECT_EQ(dialogs.events()[0].answer, c.cancel ? QStringLiteral("Отмена") : QString());
        if (c.cancel) {
            EXPECT_LT(outcome.ms, kBoundMs);
            EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("The call to the database server %1 was cancelled by the user")
                                                     .arg(connection->target().text())))
                << outcome.error.toStdString();
            EXPECT_EQ(outcome.kind, int(EngineError::Kind::ServerCallCancelled));
            EXPECT_TRUE(connection->isLost());
        } else {
            EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
        }
    }
}

TEST_F(PgDeadline, APastDeadlineCancelsTheCallAndClosesTheConnection)
{
    const auto connection = PgConnection::open(uri_, 2);
    const int pid = connection->serverProcessId();
    const Outcome outcome = timed([&] { connection->exec(QStringLiteral("SELECT pg_sleep(30)")); });
    EXPECT_LT(outcome.ms, kBoundMs);
    const QString expected = QStringLiteral("The database server %1 did not answer within 2 s: the call was cancelled "
                                            "and the connection closed")
                                 .arg(connection->target().text());
    EXPECT_EQ(outcome.error, expected);
    EXPECT_EQ(outcome.kind, int(EngineError::Kind::ServerTimeout));
    EXPECT_TRUE(connection->isLost());
    // Every later call on it says the same at once.
    const Outcome next = timed([&] { connection->exec(QStringLiteral("SELECT 1")); });
    EXPECT_EQ(next.error, expected);
    EXPECT_EQ(next.kind, int(EngineError::Kind::ServerTimeout));
    EXPECT_LT(next.ms, kBoundMs);
    // The server process went too (cancelled, its client gone): it holds nothing.
    PgParams params;
    params.addInt32(pid);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = db_->exec(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = $1"), params).rows() == 0;
        if (!gone)
            db_->exec(QStringLiteral("SELECT pg_sleep(0.05)"));
    }
    EXPECT_TRUE(gone);
}

TEST_F(PgDeadline, ATimeoutThatIsNotAPositiveWholeNumberIsRefusedAtThePick)
{
    for (const char* given : {"0", "-3", "abc", "1.5", "", "86401", "99999999999"}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(errorOf([&] { PgSchema::connect(QStringLiteral("apteka"), locationWith(QStringLiteral("timeout=") + QLatin1String(given))); }),
                  QStringLiteral("Alias 'apteka': timeout must be a whole number of seconds from 1 to 86400, not '%1'")
                      .arg(QLatin1String(given)));
    }
    // Taken out before libpq sees the URI, as schema= is.
    EXPECT_NE(PgSchema::connect(QStringLiteral("apteka"), locationWith(QStringLiteral("timeout=5"))), nullptr);
}

}  // namespace
