// How long the next user action takes after the server ended the connection under it: one to
// five tables open on a server alias (their row lists read), the connection's server process
// ended (pg_terminate_backend), then a FindKey that finds the connection closed, makes a new
// one (session set-up, table locks taken again, statements prepared anew) and answers. Beside
// it, in the same run: the same FindKey on a live connection, and opening those tables afresh
// (session, connection, openings, row lists). Prints the medians and the worst. Needs
// LORVAK_TEST_POSTGRES (scripts/with-postgres.sh).
#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"
#include "engine/storage/postgres/PgConnection.h"
#include "engine/storage/postgres/PgSchema.h"
#include "engine/storage/postgres/PgTableLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace engine;

namespace {

constexpr int kRuns = 15;
constexpr int kRows = 1000;
const QString kAlias = QStringLiteral("bench");

QString tableName(int i)
{
    return QStringLiteral("t%1.DB").arg(i);
}

// The program's tables as one workstation has them open: a session, its tables, row lists read.
struct OpenTables {
    OpenTables(const QString& location, int tables)
    {
        EngineConfig config;
        config.addAlias(kAlias, location);
        session = std::make_unique<Session>(config, locateStore);
        for (int i = 0; i < tables; ++i) {
            auto table = std::make_unique<Table>(*session);
            table->setName(QStringLiteral("tab%1").arg(i));
            table->setDatabaseName(kAlias);
            table->setTableName(tableName(i));
            table->open();
            table->recordCount();  // the row list, as a grid showing it reads it
            this->tables.push_back(std::move(table));
        }
    }
    ~OpenTables()
    {
        tables.clear();
        session.reset();
    }

    // A lookup that goes to the server, its answer read.
    void findKey(int key)
    {
        if (!tables.front()->findKey({key}) || tables.front()->fieldByName(QStringLiteral("Id")).value().toInt() != key)
            throw EngineError(QStringLiteral("key %1 not found").arg(key));
    }

    std::unique_ptr<Session> session;
    std::vector<std::unique_ptr<Table>> tables;
};

// The server process holding table 0's lock: the workstation's connection.
int holderPid(PgConnection& admin, const QString& schema)
{
    const quint64 key = quint64(PgTableLock::keyFor(schema, tableName(0)));
    PgParams params;
    params.addInt64(qint64(quint32(key >> 32))).addInt64(qint64(quint32(key)));
    const PgResult found = admin.exec(QStringLiteral("SELECT pid::text FROM pg_locks WHERE locktype = 'advisory' "
                                                     "AND objsubid = 1 AND classid::int8 = $1 AND objid::int8 = $2"),
                                      params);
    return found.rows() == 1 ? found.text(0, 0).toInt() : 0;
}

// Each user action is one pass of the event loop: the engine asks the server anew after it.
void nextUserAction()
{
    QCoreApplication::processEvents();
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char* what, int tables, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("| %s | %d | %d | %.2f | %.2f |\n", what, tables, int(ms.size()), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QByteArray uri = qgetenv("LORVAK_TEST_POSTGRES");
    if (uri.isEmpty()) {
        std::fprintf(stderr, "LORVAK_TEST_POSTGRES is not set (run beside scripts/with-postgres.sh)\n");
        return 2;
    }
    const QString schema = QStringLiteral("bench_reconnect_%1").arg(::getpid());
    const QString location =
        QString::fromUtf8(uri) + (uri.contains('?') ? u'&' : u'?') + QStringLiteral("schema=") + schema;
    const auto admin = PgConnection::open(QString::fromUtf8(uri));
    admin->exec(QStringLiteral("CREATE SCHEMA %1").arg(admin->quoteIdentifier(schema)));
    int status = 0;
    try {
        {
            const auto store = PgSchema::connect(kAlias, location);
            std::vector<QVariantList> rows;
            for (int id = 1; id <= kRows; ++id)
                rows.push_back({id, QStringLiteral("лекарство %1").arg(id)});
            for (int i = 0; i < 5; ++i) {
                store->create(tableName(i),
                              {{QStringLiteral("Id"), FieldType::Int32, 0, true},
                               {QStringLiteral("Name"), FieldType::Text, 40, false}},
                              {{QString(), QStringLiteral("Id"), IndexOption::Primary}}, rows, QString(),
                              TableStore::HashCost::Minimal);
            }
        }
        std::printf("| after the server ended the connection | tables open | runs | median ms | worst |\n"
                    "|---|---|---|---|---|\n");
        for (const int tables : {1, 5}) {
            std::vector<double> reconnected, live, opened;
            for (int run = 0; run < kRuns; ++run) {
                QElapsedTimer timer;
                timer.start();
                auto workstation = std::make_unique<OpenTables>(location, tables);
                opened.push_back(msSince(timer));
                nextUserAction();

                timer.restart();
                workstation->findKey(1 + run);
                live.push_back(msSince(timer));
                nextUserAction();

                const int before = holderPid(*admin, schema);
                PgParams pid;
                pid.addInt32(before);
                admin->exec(QStringLiteral("SELECT pg_terminate_backend($1, 5000)"), pid);
                nextUserAction();
                timer.restart();
                workstation->findKey(100 + run);
                reconnected.push_back(msSince(timer));
                nextUserAction();
                const int after = holderPid(*admin, schema);
                if (before == 0 || after == 0 || after == before)
                    throw EngineError(QStringLiteral("the tables are not on a new connection (%1, %2)").arg(before).arg(after));
            }
            report("FindKey, reconnecting", tables, reconnected);
            report("FindKey, connection live", tables, live);
            report("opening the tables afresh", tables, opened);
        }
    } catch (const EngineError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        status = 1;
    }
    admin->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(admin->quoteIdentifier(schema)));
    return status;
}
