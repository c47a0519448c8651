#include "PgConnection.h"

#include "PgApplicationName.h"
#include "PgError.h"

namespace engine {

namespace {

// Notices ("table does not exist, skipping") are not errors; libpq would print them.
void ignoreNotice(void*, const PGresult*) {}

}  // namespace

std::unique_ptr<PgConnection> PgConnection::open(const QString& uri, int timeoutSeconds)
{
    PgConnectionTarget target(uri);
    if (!target.isValid()) {
        const QString detail = target.parseError();
        throw PgError(detail.isEmpty() ? QStringLiteral("The connection URI is not valid")
                                       : QStringLiteral("The connection URI is not valid: %1").arg(detail),
                      "08001");
    }
    // Entries before the URI are defaults it may override; those after it override the URI.
    // The application name tells other workstations who holds a table (PgLockHolders.h).
    const QByteArray dbname = uri.toUtf8();
    const QByteArray applicationName = pgApplicationName(thisWorkstation());
    // Keepalives notice a dead server or network within about a minute (idle 30 s, then 3
    // probes 10 s apart; unacknowledged data for 30 s).
    const char* keywords[] = {"keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout", "dbname", "client_encoding", "application_name", nullptr};
    const char* values[] = {"1", "30", "10", "3", "30000", dbname.constData(), "UTF8", applicationName.constData(),
                            nullptr};
    PGconn* connection = connectWithin(keywords, values, target, timeoutSeconds * 1000);
    // The user libpq settled on when the URI names none, so that messages say who was refused.
    target.setUserTried(QString::fromUtf8(PQuser(connection)));
    if (PQstatus(connection) != CONNECTION_OK) {
        const QString detail = target.safeMessage(PgError::firstLine(PQerrorMessage(connection)));
        // A server that asked for a password and then refused the connection refused that
        // password (or found none to use); any other failure is a server not reached.
        const bool passwordRefused = PQconnectionNeedsPassword(connection) || PQconnectionUsedPassword(connection);
        PQfinish(connection);
        QString message = QStringLiteral("Cannot connect to the database server %1").arg(target.text());
        if (!detail.isEmpty())
            message += QStringLiteral(": ") + detail;
        throw PgError(passwordRefused ? EngineError::Kind::PasswordRefused : EngineError::Kind::ServerUnreachable,
                      message, "08001");
    }
    PQsetNoticeReceiver(connection, ignoreNotice, nullptr);
    PQsetnonblocking(connection, 1);
    std::unique_ptr<PgConnection> opened(new PgConnection(connection, std::move(target), timeoutSeconds));
    opened->uri_ = uri;
    opened->applySessionLimits();
    return opened;
}

PgConnection::~PgConnection()
{
    PQfinish(connection_);
}

// A null result counts as a fatal error: libpq returns one when it runs out of memory or cannot
// send the command. An empty query is a success.
PgResult PgConnection::checked(PGresult* raw)
{
    PgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return result;
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
        throw PgError(QStringLiteral("COPY is not supported on this connection"), "0A000");
    throw PgError::fromResult(connection_, raw);
}

PgResult PgConnection::exec(const QString& sql)
{
    // Statements without parameters may be several in one text, which pipeline mode cannot
    // carry: a pending BEGIN goes before them on its own.
    if (startsTransaction())
        reconnecting(QStringLiteral("BEGIN"), [&] {
            callStarting({});
            return PgResult();
        });
    const QByteArray text = sql.toUtf8();
    return reconnecting(sql, [&] { return checked(call([&](PGconn* c) { return PQsendQuery(c, text.constData()); })); });
}

PgResult PgConnection::exec(const QString& sql, const PgParams& params, Format results)
{
    const QByteArray text = sql.toUtf8();
    return reconnecting(sql, [&] {
        std::vector<PgResult> answers = callStarting({[&](PGconn* c) {
            return PQsendQueryParams(c, text.constData(), params.count(), params.types().data(), params.values(),
                                     params.lengths(), params.formats(), int(results));
        }});
        return checked(answers[0].release());
    });
}

PgConnection::CommitAnswer PgConnection::takeCommitAnswer()
{
    commitNext_ = false;
    commitHook_ = nullptr;
    return std::exchange(commitAnswer_, CommitAnswer());
}

std::vector<PgResult> PgConnection::callStarting(std::vector<std::function<int(PGconn*)>> sends)
{
    if (!startsTransaction()) {
        if (sends.empty())
            return {};
        if (sends.size() == 1) {
            std::vector<PgResult> answers;
            answers.emplace_back(call(sends.front()));
            return answers;
        }
        return callAll(sends);
    }
    const auto statement = [](const char* sql) {
        return [sql](PGconn* c) { return PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0); };
    };
    // A COMMIT in the same round trip: the transaction's id, and then the statement's answer,
    // are sent back as soon as they are had (a flush asked after each), so that a connection
    // lost while the server commits still knows what to ask about.
    const bool commits = std::exchange(commitNext_, false);
    const std::size_t statements = sends.size();
    if (commits) {
        for (auto& send : sends)
            send = [send](PGconn* c) { return send(c) && PQsendFlushRequest(c); };
        sends.push_back([this](PGconn* c) {
            const int queued = PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
            commitAnswer_.sent = queued == 1;
            return queued;
        });
    }
    sends.insert(sends.begin(),
                 {statement("BEGIN"), commits ? std::function<int(PGconn*)>([](PGconn* c) {
                     return PQsendQueryParams(c, transactionFactsSql, 0, nullptr, nullptr, nullptr,
                                              nullptr, 0) && PQsendFlushRequest(c);
                 })
                                              : std::function<int(PGconn*)>(statement(transactionFactsSql))});
    if (commits && commitHook_) {
        const std::size_t beforeCommit = 2 + statements;
        commandsDone_ = [this, beforeCommit](PGconn* c, std::size_t done) {
            if (done == beforeCommit)
                commitHook_(c);
        };
    }
    struct Forget {
        std::function<void(PGconn*, std::size_t)>& told;
        ~Forget() { told = nullptr; }
    } forget{commandsDone_};
    std::vector<PgResult> answers = callAll(sends);
    if (commits) {
        commitAnswer_.answer = std::move(answers.back());
        answers.pop_back();
    }
    const bool begun = answers[0].handle() && PQresultStatus(answers[0].handle()) == PGRES_COMMAND_OK;
    // Lost before BEGIN was done, the server has ended the transaction: it begins again with
    // the statement sent once more on a new connection.
    if (begun || !isLost())
        beginPending_ = false;
    checked(answers[0].release());
    // Begun but without an id (a read-only server): the transaction is left for PgTransaction
    // to roll back.
    const PgResult facts = checked(answers[1].release());
    transactionXid_ = facts.text(0, 0);
    transactionServerStarted_ = facts.text(0, 1);
    answers.erase(answers.begin(), answers.begin() + 2);
    return answers;
}

bool PgConnection::needsPreparing(const PgStatement& statement, const PgParams& params) const
{
    const auto found = prepared_.find(statement.name);
    if (found == prepared_.end())
        return true;
    if (found->second.sql != statement.sql)
        throw EngineError(QStringLiteral("Statement %1 is prepared with another text")
                              .arg(QString::fromUtf8(statement.name)));
    if (found->second.types != params.types())
        throw EngineError(QStringLiteral("Statement %1 is prepared for other parameter types")
                              .arg(QString::fromUtf8(statement.name)));
    return false;
}

PgResult PgConnection::execute(const PgStatement& statement, const PgParams& params, Format results)
{
    return reconnecting(statement.sql, [&] {
        const auto executed = [&](PGconn* c) {
            return PQsendQueryPrepared(c, statement.name.constData(), params.count(), params.values(),
                                       params.lengths(), params.formats(), int(results));
        };
        // On a new connection, prepared anew; preparing goes in the round trip of the first execution.
        if (!needsPreparing(statement, params))
            return checked(callStarting({executed})[0].release());
        const QByteArray text = statement.sql.toUtf8();
        std::vector<PgResult> answers = callStarting({[&](PGconn* c) {
                                                      return PQsendPrepare(c, statement.name.constData(),
                                                                           text.constData(), params.count(),
                                                                           params.types().data());
                                                  },
                                                  executed});
        checked(answers[0].release());
        prepared_.emplace(statement.name, Prepared{statement.sql, params.types()});
        return checked(answers[1].release());
    });
}

std::vector<PgResult> PgConnection::executeAll(const std::vector<Execution>& executions)
{
    std::vector<PgResult> results;
    reconnecting(executions.front().statement.sql, [&] {
        results.clear();
        std::vector<std::function<int(PGconn*)>> sends;
        std::vector<int> preparedAt(executions.size(), -1);  // the preparing's result, where sent
        std::vector<QByteArray> texts;
        texts.reserve(executions.size());
        for (std::size_t i = 0; i < executions.size(); ++i) {
            const Execution& e = executions[i];
            texts.push_back(e.statement.sql.toUtf8());
            if (needsPreparing(e.statement, e.params)) {
                preparedAt[i] = int(sends.size());
                sends.push_back([&e, &text = texts.back()](PGconn* c) {
                    return PQsendPrepare(c, e.statement.name.constData(), text.constData(), e.params.count(),
                                         e.params.types().data());
                });
            }
            sends.push_back([&e](PGconn* c) {
                return PQsendQueryPrepared(c, e.statement.name.constData(), e.params.count(), e.params.values(),
                                           e.params.lengths(), e.params.formats(), int(e.results));
            });
        }
        std::vector<PgResult> answers = callStarting(sends);
        if (isLost()) {
            for (PgResult& answer : answers)
                checked(answer.release());  // throws at the first that failed
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < executions.size(); ++i) {
            if (preparedAt[i] >= 0) {
                PgResult& preparing = answers[next++];
                if (PQresultStatus(preparing.handle()) != PGRES_COMMAND_OK) {
                    results.push_back(std::move(preparing));  // the reason its execution failed
                    ++next;
                    continue;
                }
                prepared_.emplace(executions[i].statement.name,
                                  Prepared{executions[i].statement.sql, executions[i].params.types()});
            }
            results.push_back(std::move(answers[next++]));
        }
        return PgResult();
    });
    return results;
}

QString PgConnection::quoteIdentifier(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    char* quoted = PQescapeIdentifier(connection_, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw EngineError(QStringLiteral("Cannot quote the name %1: %2").arg(name, PgError::firstLine(PQerrorMessage(connection_))));
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

// Reads the status libpq keeps locally and sends nothing, so a dropped connection shows only after
// some call has run into it.
bool PgConnection::isLost() const
{
    return PQstatus(connection_) != CONNECTION_OK;
}

int PgConnection::serverProcessId() const
{
    return PQbackendPID(connection_);
}

}  // namespace engine
