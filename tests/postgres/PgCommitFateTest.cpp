#include "StoreFixture.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"
#include "engine/storage/postgres/PgCommitFate.h"
#include "engine/storage/postgres/PgConnectionTarget.h"
#include "engine/storage/postgres/PgError.h"
#include "engine/storage/postgres/PgParams.h"
#include "engine/storage/postgres/PgTransaction.h"
#include "FaultProxy.h"

#include <QUrl>

#include <sys/socket.h>

#include <functional>
#include <tuple>

using namespace engine;

// A commit cut off by a lost connection, reported as what became of it. The loss is made
// where it hurts: COMMIT has been sent and the server is inside it, held there by a deferred
// trigger that waits for a lock this test holds; then the client's socket is shut (the server
// goes on and commits: "saved") or the server process is ended (it never commits: "not saved").

namespace {

const QString kTable = QStringLiteral("lek_list.DB");
const QString kSavedNothing = QStringLiteral("10:Аскорбинка,11:Ревит");

enum class Cut { AfterCommitReachedTheServer, BeforeTheServerCommitted };

struct Change {
    const char* name;
    std::function<void(class PgCommitCutOff& test)> act;
    QString contentsWhenSaved;
    int cursorKeyWhenSaved;  // Lek_id of the row the dataset stands on after a saved change; 0: a store call
    DataSetState stateWhenNotSaved;  // an edit stays pending, so that it can be saved again
};

class PgCommitCutOff : public StoreFixture, public ::testing::WithParamInterface<std::tuple<int, Cut>> {
public:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        store()->create(kTable,
                        {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
                         {QStringLiteral("Nazvan1"), FieldType::Text, 30, false}},
                        {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}},
                        {{10, QStringLiteral("Аскорбинка")}, {11, QStringLiteral("Ревит")}}, QString(),
                        TableStore::HashCost::Minimal);
        EngineConfig config;
        config.addAlias(QStringLiteral("apteka"), aliasLocation());
        session = std::make_unique<Session>(config, locateStore);
        table = std::make_unique<Table>(*session);
        table->setName(QStringLiteral("tabLekar"));
        table->setDatabaseName(QStringLiteral("apteka"));
        table->setTableName(kTable);
        table->open();
        schemaStore = store();
        rawStore = schemaStore->open(kTable, TableStore::LockMode::Shared);
        lockKey = int(qHash(schema_) & 0x7fffffff);
        // Every change's COMMIT waits for the lock this test holds, for ten seconds at most (the
        // trigger goes on after the openings, which accept only the program's own triggers).
        db_->exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$BEGIN PERFORM set_config('lock_timeout', '10s', true); "
                                 "PERFORM pg_advisory_xact_lock_shared(%2); RETURN NULL; END$$")
                      .arg(qualified(QStringLiteral("commit_waits")))
                      .arg(lockKey));
        db_->exec(QStringLiteral("CREATE CONSTRAINT TRIGGER commit_waits AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                 "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION %2()")
                      .arg(qualified(kTable), qualified(QStringLiteral("commit_waits"))));
    }

    void TearDown() override
    {
        setCommitSentHookForTests(nullptr);
        StoreFixture::TearDown();
    }

    // The next COMMIT is cut off as `cut` says, once it has reached the server.
    void cutTheNextCommit(Cut cut)
    {
        db_->exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(lockKey));
        setCommitSentHookForTests([this, cut](PGconn* connection) {
            setCommitSentHookForTests(nullptr);
            if (cut == Cut::AfterCommitReachedTheServer)
                ::shutdown(PQsocket(connection), SHUT_RDWR);
            else
                db_->exec(QStringLiteral("SELECT pg_terminate_backend($1, 10000)"),
                          PgParams().addInt32(PQbackendPID(connection)));
            db_->exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(lockKey));
        });
    }

    // The rows as the server holds them, through a plain connection: "Lek_id:Nazvan1,...".
    QString contents() const
    {
        return connect()
            ->exec(QStringLiteral("SELECT string_agg(\"Lek_id\" || ':' || coalesce(\"Nazvan1\", ''), ',' "
                                  "ORDER BY \"Lek_id\") FROM %1")
                       .arg(qualified(kTable)))
            .text(0, 0);
    }
    qint64 rowIdOf(int key) const
    {
        return connect()
            ->exec(QStringLiteral("SELECT \"$id\" FROM %1 WHERE \"Lek_id\" = $1").arg(qualified(kTable)),
                   PgParams().addInt32(key))
            .int64(0, 0);
    }

    std::unique_ptr<Session> session;
    std::unique_ptr<Table> table;
    std::unique_ptr<PgSchema> schemaStore;
    std::unique_ptr<TableStore> rawStore;
    int lockKey = 0;
};

const Change kChanges[] = {
    {"PostOfAnEdit",
     [](PgCommitCutOff& test) {
         test.table->edit();
         test.table->fieldByName(QStringLiteral("Nazvan1")).setValue(QStringLiteral("Витамин С"));
         test.table->post();
     },
     QStringLiteral("10:Витамин С,11:Ревит"), 10, DataSetState::Edit},
    {"InsertRecord",
     [](PgCommitCutOff& test) { test.table->insertRecord({12, QStringLiteral("Нурофен")}); },
     QStringLiteral("10:Аскорбинка,11:Ревит,12:Нурофен"), 12, DataSetState::Browse},
    {"Delete", [](PgCommitCutOff& test) { test.table->deleteRecord(); }, QStringLiteral("11:Ревит"), 11,
     DataSetState::Browse},
    {"InsertAllRows",
     [](PgCommitCutOff& test) {
         test.rawStore->insertAllRows({{12, QStringLiteral("Нурофен")}, {13, QStringLiteral("Ревит")}});
     },
     QStringLiteral("10:Аскорбинка,11:Ревит,12:Нурофен,13:Ревит"), 0, DataSetState::Browse},
};

}  // namespace

TEST_P(PgCommitCutOff, ACommitCutOffIsReportedAsWhatBecameOfIt)
{
    const Change& change = kChanges[std::get<0>(GetParam())];
    const Cut cut = std::get<1>(GetParam());
    cutTheNextCommit(cut);
    const QString error = errorOf([&] { change.act(*this); });
    if (cut == Cut::AfterCommitReachedTheServer) {
        EXPECT_EQ(error, QStringLiteral("<no EngineError>"));
        EXPECT_EQ(contents(), change.contentsWhenSaved);
        if (change.cursorKeyWhenSaved) {
            EXPECT_EQ(table->state(), DataSetState::Browse);
            EXPECT_EQ(table->getBookmark().rowId, rowIdOf(change.cursorKeyWhenSaved));
        }
    } else {
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("The connection to the database server was lost; the change was not saved: ")))
            << error.toStdString();
        EXPECT_EQ(contents(), kSavedNothing);
        EXPECT_EQ(table->state(), change.stateWhenNotSaved);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PgCommitCutOff,
                         ::testing::Combine(::testing::Range(0, int(std::size(kChanges))),
                                            ::testing::Values(Cut::AfterCommitReachedTheServer,
                                                              Cut::BeforeTheServerCommitted)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Cut>>& info) {
                             return std::string(kChanges[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) == Cut::AfterCommitReachedTheServer ? "_Saved"
                                                                                                : "_NotSaved");
                         });

namespace {

class PgCommitFateAsked : public StoreFixture {};

}  // namespace

// What the server answers about a transaction, asked on a connection of its own.
TEST_F(PgCommitFateAsked, TheServerTellsCommittedAbortedAndWhatItCannotKnow)
{
    const PgConnectionTarget target(uri_);
    const auto xidOf = [](PgConnection& connection) {
        return connection.exec(QStringLiteral("SELECT pg_current_xact_id()::text")).text(0, 0);
    };
    const auto idle = connect();
    idle->exec(QStringLiteral("BEGIN"));
    const QString committed = xidOf(*idle);
    idle->exec(QStringLiteral("COMMIT"));
    idle->exec(QStringLiteral("BEGIN"));
    const QString aborted = xidOf(*idle);
    idle->exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(askCommitFate(target, committed, 0), engine::PgCommitFate::Saved);
    EXPECT_EQ(askCommitFate(target, aborted, 0), engine::PgCommitFate::NotSaved);
    // Never given, or beyond what the server has handed out: it cannot tell.
    EXPECT_EQ(askCommitFate(target, QString(), 0), engine::PgCommitFate::Unknown);
    EXPECT_EQ(askCommitFate(target, QStringLiteral("999999999999"), 0), engine::PgCommitFate::Unknown);
    // A server that cannot be reached cannot be asked.
    EXPECT_EQ(askCommitFate(PgConnectionTarget(QStringLiteral("postgresql://127.0.0.1:1/none?connect_timeout=2")),
                            committed, 0),
              engine::PgCommitFate::Unknown);

    // Still in progress on a connection that went quiet: its process is ended, and with it the
    // transaction, which never committed.
    idle->exec(QStringLiteral("BEGIN"));
    const QString open = xidOf(*idle);
    const int quietProcess = idle->serverProcessId();
    EXPECT_EQ(askCommitFate(target, open, quietProcess), engine::PgCommitFate::NotSaved);
    // Its process is gone: the next statement runs on a new connection, outside that transaction.
    EXPECT_EQ(idle->exec(QStringLiteral("SELECT pg_catalog.pg_current_xact_id_if_assigned() IS NULL")).boolean(0, 0), true);
    EXPECT_NE(idle->serverProcessId(), quietProcess);
}

// The question goes over the same network that lost the commit: a first connection that fails
// on its way (reset while logging in) is no reason to give up.
TEST_F(PgCommitFateAsked, AFirstConnectionThatFailsIsMadeAgain)
{
    const auto other = connect();
    other->exec(QStringLiteral("BEGIN"));
    const QString committed = other->exec(QStringLiteral("SELECT pg_current_xact_id()::text")).text(0, 0);
    other->exec(QStringLiteral("COMMIT"));

    testsupport::FaultProxy::Options options;
    const QUrl server(uri_);
    options.targetHost = server.host().toStdString();
    options.targetPort = server.port(5432);
    for (auto fate : {testsupport::FaultProxy::ResetBefore, testsupport::FaultProxy::Drop})
        options.firstEpisodes.push_back({fate, 1});
    testsupport::FaultProxy proxy(options);
    QUrl throughProxy(uri_);
    throughProxy.setHost(QStringLiteral("127.0.0.1"));
    throughProxy.setPort(proxy.port());
    EXPECT_EQ(askCommitFate(PgConnectionTarget(throughProxy.toString()), committed, 0, 5), engine::PgCommitFate::Saved);
    EXPECT_EQ(proxy.connections(), 3);
}

// After a crash the server hands out again the transaction ids it had given but not yet
// written down, so an id asked about on a server started since may be a newer transaction's:
// its "committed" cannot be taken for the lost one's; "aborted" can (a committed id is never
// given again).
TEST_F(PgCommitFateAsked, AServerStartedSinceCannotVouchForACommit)
{
    const PgConnectionTarget target(uri_);
    const auto other = connect();
    const auto begun = [&](const char* end) {
        const PgResult result = other->exec(QString::fromLatin1(PgTransaction::kBegin));
        other->exec(QString::fromLatin1(end));
        return std::pair{result.text(0, 0), result.text(0, 1)};
    };
    const auto [committed, started] = begun("COMMIT");
    const QString aborted = begun("ROLLBACK").first;
    const QString startedBefore = QString::number(started.toDouble() - 60, 'f', 6);
    EXPECT_EQ(askCommitFate(target, committed, 0, 5, started), engine::PgCommitFate::Saved);
    EXPECT_EQ(askCommitFate(target, committed, 0, 5, startedBefore), engine::PgCommitFate::Unknown);
    EXPECT_EQ(askCommitFate(target, aborted, 0, 5, startedBefore), engine::PgCommitFate::NotSaved);
}
