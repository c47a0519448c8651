// One workstation of the fault probe: through the engine's tables on a server alias, it
// increments counters (a checked increment: the value read, plus one, saved only while no one
// else changed it) and inserts rows marked uniquely, until STOPFILE exists or it is killed:
//   probe_workstation LOCATION WORKER SEED LOGFILE STOPFILE
// Every call is logged before it is made and again with its outcome, one line each, written
// straight to the file so that a kill loses none, and ending with " @" and the time:
//   call MARK inc COUNTER FROM          a checked increment of COUNTER from FROM to FROM+1
//   call MARK ins                       an insert of the row marked MARK
//   done MARK OUTCOME MS TEXT           saved | notsaved | unknown | unexpected, the error's text
//   read OUTCOME MS TEXT                a read or an opening: ok | error | unexpected | wrong
//                                       (a counter not found, or lower than it was seen, a
//                                       count of counters wrong, a row inserted found or not
//                                       as the insert's outcome says)
#include "ProbeTables.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <map>
#include <memory>
#include <random>

using namespace engine;

namespace {

int logFile = -1;

void logLine(const QString& line)
{
    // Each line ends with the time it was written (ms since the epoch), to lay the logs side by side.
    QByteArray bytes = line.simplified().toUtf8();
    bytes += " @" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(logFile, bytes.constData(), size_t(bytes.size()));
}

enum class Outcome { Done, Failed, Unknown, Unexpected };

struct Result {
    Outcome outcome = Outcome::Done;
    qint64 ms = 0;
    QString text;
};

// Runs one call of the engine and says how it ended. A change that throws has changed nothing
// (the store's contract), unless its error says that whether it was saved is not known.
template <typename Call>
Result run(Call&& call)
{
    QElapsedTimer timer;
    timer.start();
    Result result;
    try {
        call();
    } catch (const EngineError& error) {
        result.text = error.message();
        result.outcome = error.message().contains(QLatin1String("whether the change was saved is not known"))
                             ? Outcome::Unknown
                             : Outcome::Failed;
    } catch (const std::exception& error) {
        result.outcome = Outcome::Unexpected;
        result.text = QString::fromUtf8(error.what());
    }
    result.ms = timer.elapsed();
    return result;
}

void logChange(const QString& mark, const Result& result)
{
    static const char* const names[] = {"saved", "notsaved", "unknown", "unexpected"};
    logLine(QStringLiteral("done %1 %2 %3 %4").arg(mark, names[int(result.outcome)]).arg(result.ms).arg(result.text));
}

bool logRead(const Result& result)
{
    static const char* const names[] = {"ok", "error", "error", "unexpected"};
    logLine(QStringLiteral("read %1 %2 %3").arg(names[int(result.outcome)]).arg(result.ms).arg(result.text));
    if (result.outcome == Outcome::Done)
        return true;
    ::usleep(100 * 1000);  // as a user reading the message before trying again
    return false;
}

class ProbeWorkstation {
public:
    ProbeWorkstation(const QString& location, int worker, unsigned seed)
        : session_(config(location), locateStore), worker_(worker), random_(seed)
    {
        for (auto [table, name] : {std::pair{&counters_, probe::kCounters}, std::pair{&marks_, probe::kMarks}}) {
            *table = std::make_unique<Table>(session_);
            (*table)->setName(name == probe::kCounters ? QStringLiteral("tabCounters") : QStringLiteral("tabMarks"));
            (*table)->setDatabaseName(QStringLiteral("apteka"));
            (*table)->setTableName(name);
        }
    }
    ~ProbeWorkstation()
    {
        counters_.reset();  // before the session
        marks_.reset();
    }

    // One user action: a checked increment or an insert.
    void act()
    {
        for (Table* table : {counters_.get(), marks_.get()}) {
            if (table->isActive() && table->state() != DataSetState::Browse)
                table->cancel();  // a failed Post leaves its edit pending
            if (!table->isActive() && !logRead(run([&] { table->open(); })))
                return;
        }
        if (std::uniform_int_distribution<int>(0, 9)(random_) < 6)
            increment();
        else
            insert();
    }

private:
    static EngineConfig config(const QString& location)
    {
        EngineConfig config;
        config.addAlias(QStringLiteral("apteka"), location);
        return config;
    }

    QString nextMark() { return QStringLiteral("w%1-%2-%3").arg(worker_).arg(::getpid()).arg(++calls_); }

    void increment()
    {
        const int counter = std::uniform_int_distribution<int>(1, probe::kCounterCount)(random_);
        int from = 0;
        bool found = true;
        int rows = probe::kCounterCount;
        QElapsedTimer step;
        QString steps;  // how long each step took, for a read that took long
        const auto stepDone = [&](const char* name) {
            steps += QStringLiteral(" %1 %2").arg(QLatin1String(name)).arg(step.restart());
        };
        Result read = run([&] {
            step.start();
            rows = counters_->recordCount();
            stepDone("count");
            found = counters_->locate(QStringLiteral("Num"), counter);
            stepDone("locate");
            if (!found)
                return;
            counters_->edit();  // reads the row afresh: the value the save is checked against
            stepDone("edit");
            from = counters_->fieldByName(QStringLiteral("Value")).asInteger();
        });
        if (read.ms > 1000)
            read.text += QStringLiteral(" (ms:%1)").arg(steps);
        if (!logRead(read))
            return;
        if (rows != probe::kCounterCount) {
            logLine(QStringLiteral("read wrong 0 %1 counters counted").arg(rows));
            return;
        }
        // A counter only grows: one not found, or below what this workstation saw, is a wrong answer.
        if (!found || from < known_[counter]) {
            logLine(QStringLiteral("read wrong 0 counter %1 read as %2 after %3")
                        .arg(counter)
                        .arg(found ? QString::number(from) : QStringLiteral("not found"))
                        .arg(known_[counter]));
            return;
        }
        known_[counter] = from;
        const QString mark = nextMark();
        logLine(QStringLiteral("call %1 inc %2 %3").arg(mark).arg(counter).arg(from));
        const Result result = run([&] {
            counters_->fieldByName(QStringLiteral("Value")).setValue(from + 1);
            counters_->post();
        });
        if (result.outcome == Outcome::Done)
            known_[counter] = from + 1;
        logChange(mark, result);
    }

    void insert()
    {
        const QString mark = nextMark();
        logLine(QStringLiteral("call %1 ins").arg(mark));
        const Result result = run([&] { marks_->insertRecord({mark, worker_}); });
        logChange(mark, result);
        // This workstation finds its own row when it was told saved, and not when told not saved.
        if (result.outcome != Outcome::Done && result.outcome != Outcome::Failed)
            return;
        bool found = false;
        if (logRead(run([&] { found = marks_->locate(QStringLiteral("Mark"), mark); })) &&
            found != (result.outcome == Outcome::Done))
            logLine(QStringLiteral("read wrong 0 row %1 %2").arg(mark, found ? "found" : "not found"));
    }

    Session session_;
    int worker_;
    std::mt19937 random_;
    int calls_ = 0;
    std::map<int, int> known_;  // the highest value of each counter this workstation saw
    std::unique_ptr<Table> counters_, marks_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    QCoreApplication application(argc, argv);
    logFile = ::open(argv[4], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFile < 0)
        return 2;
    const char* stopFile = argv[5];
    logLine(QStringLiteral("start %1").arg(::getpid()));
    ProbeWorkstation workstation(QString::fromUtf8(argv[1]), std::atoi(argv[2]), unsigned(std::strtoul(argv[3], nullptr, 10)));
    while (::access(stopFile, F_OK) != 0) {
        workstation.act();
        QCoreApplication::processEvents();  // the user action ends: the next one reads afresh
    }
    logLine(QStringLiteral("stop"));
    return 0;
}
