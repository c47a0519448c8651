/*
 * Plays two roles in one executable: a parent that plans the runs and prints the tables, and a
 * child that plays one scenario and writes its measurements to stdout. The parent turns the
 * options into columns, starts itself again for each run, and files the child's lines by column,
 * size, kind and name. The list of columns and the list of their results share one index, and the
 * first column must stay the offscreen folder, since the memory table reads it. A failed run stops
 * everything before a table is printed, while a missed target is only marked.
 */
#include "DelayedServer.h"
#include "ProgramData.h"
#include "WindowActions.h"
#include "WindowScenario.h"
#include "XServer.h"

#include "controls/Application.h"
#include "controls/GuardedApplication.h"
#include "controls/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

// lorvak_window_bench [--smoke] [--sizes=10000,32767,1000000] [--repetitions=N] [--xserver]
//                     [--server [--delays=0,0.5,2,10]] [--data=DIR]
// Whole user actions through the program's windows, each run of them in a fresh process on
// a fresh copy of the tables; prints every action's median beside its target, and the
// program's memory after each window. --smoke runs them once at 10,000 medicines, only to
// check that they still work. --xserver runs them under Xvfb too (with openbox managing the
// windows when it is installed), beside offscreen. --server runs them on a server alias too,
// beside the folder, on the database whose URI LORVAK_TEST_POSTGRES holds (scripts/bench.sh
// windows --server starts a throwaway cluster), through a proxy adding each of the round
// trips --delays lists (ms; 0, 0.5, 2 and 10 by default), with the round trips of each action.
// (Internally: lorvak_window_bench --scenario DIR MEDICINES runs one such process.)

namespace bench::windows {

namespace {

// Once parse returns, sizes is not empty, repetitions is at least 1, and delays has entries
// exactly when server is set.
struct Options {
    bool smoke = false;
    bool xserver = false;
    int repetitions = 5;
    std::vector<int> sizes;
    // cacheDir is handed to the data preparation; workDir gets one subfolder per size, which the
    // child opens.
    QString cacheDir, workDir;
    QString server;              // the database's URI with --server, else empty
    std::vector<double> delays;  // the round trip added by the proxy, in ms
};

// Defaults that depend on other options are settled after the loop, so the order of the arguments
// does not matter. Repeating --sizes or --delays adds to the list, while repeating --data or
// --repetitions replaces the value.
Options parse(int argc, char** argv)
{
    Options options;
    options.cacheDir = QDir::currentPath() + QStringLiteral("/bench-data");
    // Must be absolute: the child is started in another working directory and would look for a
    // relative path there.
    options.workDir = QDir::currentPath() + QStringLiteral("/bench-work/windows");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--smoke"))
            options.smoke = true;
        else if (arg == QLatin1String("--xserver"))
            options.xserver = true;
        else if (arg == QLatin1String("--server")) {
            // An empty string stands for "no server" from here on, so an unset variable has to be
            // refused rather than stored.
            options.server = qEnvironmentVariable("LORVAK_TEST_POSTGRES");
            if (options.server.isEmpty())
                throw std::invalid_argument("--server needs the database's URI in LORVAK_TEST_POSTGRES");
        } else if (arg.startsWith(QLatin1String("--delays="))) {
            // The number given to mid is the length of the option's prefix, 9 for "--delays=", and
            // must change with it. Empty parts are dropped, so "0,,2" gives 0 and 2.
            for (const QString& delay : arg.mid(9).split(u',', Qt::SkipEmptyParts))
                options.delays.push_back(delay.toDouble());
        } else if (arg.startsWith(QLatin1String("--repetitions=")))
            options.repetitions = std::max(1, arg.mid(14).toInt());
        else if (arg.startsWith(QLatin1String("--sizes="))) {
            for (const QString& size : arg.mid(8).split(u',', Qt::SkipEmptyParts))
                options.sizes.push_back(size.toInt());
        } else if (arg.startsWith(QLatin1String("--data=")))
            options.cacheDir = arg.mid(7);
        else  // a mistyped option must not start an hour of benchmarks
            throw std::invalid_argument(std::string("unknown argument ") + argv[i] +
                                        " (known: --smoke, --xserver, --server, --delays=MS,MS, --repetitions=N, "
                                        "--sizes=N,N, --data=DIR)");
    }
    // Overrides --repetitions wherever it stood on the command line; sizes and delays given
    // explicitly are kept.
    if (options.smoke)
        options.repetitions = 1;
    if (options.sizes.empty())
        options.sizes = options.smoke ? std::vector<int>{10000} : std::vector<int>{10000, 32767, 1000000};
    // Delays without --server are discarded, because each remaining one becomes a server column.
    if (options.server.isEmpty())
        options.delays.clear();
    else if (options.delays.empty())
        options.delays = options.smoke ? std::vector<double>{10} : std::vector<double>{0, 0.5, 2, 10};
    return options;
}

// Measurements by kind ("time", "calls", "connections", "wire", "memory", "rows"), then by
// name, each with its runs' values.
using Values = std::map<std::string, std::vector<double>>;
using Runs = std::map<std::string, Values>;

// Where a column's runs go: the folder (offscreen or under an X server), or the server behind
// a proxy adding `delay` ms of round trip.
struct Column {
    QString title;
    // Server columns leave it empty, so they run offscreen.
    QString display;  // the X server's, or empty: offscreen
    bool server = false;
    double delay = 0;
};

// Runs one scenario process; false (with its output on stderr) when it failed.
bool runOnce(const Options& options, int medicines, const Column& column, const QString& serverLocation, Runs& runs)
{
    // The number of arguments tells the child which kind of run it is: a folder run passes a
    // location and a size, a server run adds the delay.
    QStringList arguments{QStringLiteral("--scenario")};
    if (column.server) {
        arguments << serverLocation << QString::number(medicines) << QString::number(column.delay);
    } else {
        const QString dir = options.workDir + QStringLiteral("/%1").arg(medicines);
        // Done before each folder run, in a directory that the offscreen and Xvfb columns share,
        // so these runs must not overlap. It also happens before the child starts, outside the
        // process being measured.
        programdata::prepare(options.cacheDir, dir, medicines);
        arguments << dir << QString::number(medicines);
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform is set in both branches, so a QT_QPA_PLATFORM inherited from the caller's shell
    // cannot change what a column measures.
    if (column.display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), column.display);
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QStringLiteral(SAMPLE_DIR));  // the description file is read from there
    process.start(QCoreApplication::applicationFilePath(), arguments);
    // -1 waits without limit; the default would give up after 30 seconds, which a run at 1,000,000
    // medicines may exceed.
    process.waitForFinished(-1);
    const QByteArray errors = process.readAllStandardError();
    // Both checks are needed: the exit status tells of a crash, the exit code of a run that ended
    // by itself with an error. Returning here also keeps a failed run's partial output out of the
    // medians.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s", column.title.toUtf8().constData(), errors.constData());
        return false;
    }
    // A measurement is three fields split by tabs: kind, name, value. "time", "pick-alias", "0.08"
    // appends 0.08 to runs["time"]["pick-alias"]. Lines of another shape are skipped, including
    // the empty piece after the last newline.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            continue;
        runs[parts[0].toStdString()][parts[1].toStdString()].push_back(parts[2].toDouble());
    }
    return true;
}

// Takes its own copy, since sorting would reorder the stored runs. Of five values it returns the
// third; 1, 2, 4 and 9 give (2 + 4) / 2 = 3. -1 stands for "not measured", which the callers test
// as a negative number.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// 0.25 becomes "250.0 ms", 3 becomes "3.00 s", and the -1 of a missing median a dash.
QString formatTime(double seconds)
{
    if (seconds < 0)
        return QStringLiteral("-");
    if (seconds >= 1)
        return QString::number(seconds, 'f', 2) + QStringLiteral(" s");
    return QString::number(seconds * 1000, 'f', 1) + QStringLiteral(" ms");
}

QString formatRows(int rows)
{
    QString digits = QString::number(rows);
    // Goes from right to left, so a comma put in does not shift the places still to come: 1000000
    // becomes 1000,000 at place 4, then 1,000,000 at place 1. Below 1,000 the loop does not run.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

// Writes one Markdown table row; a caller must pass as many cells as its header has.
void printLine(const QStringList& cells) { std::printf("| %s |\n", cells.join(QStringLiteral(" | ")).toUtf8().constData()); }

// The median of one measurement of a column's runs at a size; -1 when there is none.
double medianOf(const std::map<int, Runs>& runs, int medicines, const char* kind, const std::string& id)
{
    // Looks up with find at each level because the maps are const, and so that a gap at any level
    // gives -1 instead of an empty entry.
    const auto size = runs.find(medicines);
    if (size == runs.end())
        return -1;
    const auto values = size->second.find(kind);
    if (values == size->second.end())
        return -1;
    const auto found = values->second.find(id);
    return found == values->second.end() ? -1 : median(found->second);
}

// Prints the tables; returns the number of medians over their target.
int print(const Options& options, const std::vector<Column>& columns, const std::vector<std::map<int, Runs>>& runs)
{
    // Counts marks, not actions: one cell can add two, for its time and for its round trips.
    int over = 0;
    std::printf("Whole actions through the windows (median of %d runs): time, and on a server the round trips "
                "waited for (+ connections made)\n\n",
                options.repetitions);
    QStringList header{QStringLiteral("action"), QStringLiteral("medicines")};
    QStringList rule{QStringLiteral("---"), QStringLiteral("---:")};
    for (const Column& column : columns) {
        header << column.title;
        rule << QStringLiteral("---:");
    }
    header << QStringLiteral("target") << QStringLiteral("round trips");
    rule << QStringLiteral("---:") << QStringLiteral("---:");
    printLine(header);
    printLine(rule);
    bool anyWire = false;
    for (const Action& action : actions()) {
        for (const int medicines : options.sizes) {
            const double target = action.targetFor(medicines);
            QStringList cells{QString::fromUtf8(action.title), formatRows(medicines)};
            for (size_t c = 0; c < columns.size(); ++c) {
                const double measured = action.timed ? medianOf(runs[c], medicines, "time", action.id) : -1;
                QString shown = formatTime(measured);
                // A missing median is -1 and so never exceeds a target; it shows a dash and is not
                // counted.
                if (action.timed && measured > target) {
                    shown += QStringLiteral(" ✗");
                    ++over;
                }
                // A cell may read "120.0 ms ✗, 7 +1 ✗": 0.12 s against a target of 0.1, then 7
                // round trips against 5, with one connection made. Connections are shown but not
                // added to the round trips when these are compared.
                if (columns[c].server && medianOf(runs[c], medicines, "calls", action.id) >= 0) {
                    const double calls = medianOf(runs[c], medicines, "calls", action.id);
                    const double connections = medianOf(runs[c], medicines, "connections", action.id);
                    shown += QStringLiteral(", %1").arg(calls);
                    if (connections > 0)
                        shown += QStringLiteral(" +%1").arg(connections);
                    if (calls > action.maxRoundTrips) {
                        shown += QStringLiteral(" ✗");
                        ++over;
                    }
                    // Remembers whether any server run reported wire counts; without them the
                    // second table is left out altogether.
                    anyWire = anyWire || medianOf(runs[c], medicines, "wire", action.id) >= 0;
                }
                cells << shown;
            }
            cells << (action.timed ? QStringLiteral("≤ ") + formatTime(target) : QStringLiteral("-"))
                  << QStringLiteral("≤ %1").arg(action.maxRoundTrips);
            printLine(cells);
        }
    }

    if (anyWire) {
        std::printf("\nRound trips on the wire, as the proxy counts them (median; connecting included)\n\n");
        QStringList wireHeader{QStringLiteral("action"), QStringLiteral("medicines")};
        QStringList wireRule{QStringLiteral("---"), QStringLiteral("---:")};
        for (const Column& column : columns) {
            // The cells below are filtered by the same test, which keeps them under their
            // headings.
            if (column.server) {
                wireHeader << column.title;
                wireRule << QStringLiteral("---:");
            }
        }
        printLine(wireHeader);
        printLine(wireRule);
        for (const Action& action : actions()) {
            for (const int medicines : options.sizes) {
                QStringList cells{QString::fromUtf8(action.title), formatRows(medicines)};
                for (size_t c = 0; c < columns.size(); ++c) {
                    if (columns[c].server) {
                        const double wire = medianOf(runs[c], medicines, "wire", action.id);
                        cells << (wire < 0 ? QStringLiteral("-") : QString::number(wire));
                    }
                }
                printLine(cells);
            }
        }
    }

    std::printf("\nThe program's resident memory (offscreen, folder, median)\n\n");
    printLine({QStringLiteral("after"), QStringLiteral("medicines"), QStringLiteral("memory"), QStringLiteral("target")});
    printLine({QStringLiteral("---"), QStringLiteral("---:"), QStringLiteral("---:"), QStringLiteral("---:")});
    for (const MemoryPoint& point : memoryPoints()) {
        for (const int medicines : options.sizes) {
            // runs[0] is the folder column that runBenchmarks puts first; another column there
            // would make the heading untrue.
            double bytes = medianOf(runs[0], medicines, "memory", point.id);
            // A size without a reading gets no row, unlike the action table, which prints a dash.
            if (bytes < 0)
                continue;
            // This is the difference of two medians, not the median of each run's own growth.
            if (point.minus)
                bytes -= medianOf(runs[0], medicines, "memory", point.minus);
            QString shown = QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
            QString target = QStringLiteral("-");
            // The limit applies from 1,000,000 medicines up; smaller sizes show the figure with a
            // dash as target.
            if (point.maxMegabytesAtMillion > 0 && medicines >= 1000000) {
                target = QStringLiteral("≤ +%1 MB").arg(point.maxMegabytesAtMillion);
                if (bytes / 1048576.0 > point.maxMegabytesAtMillion) {
                    shown += QStringLiteral(" ✗");
                    ++over;
                }
            }
            printLine({QString::fromUtf8(point.title), formatRows(medicines), shown, target});
        }
    }
    return over;
}

QString delayTitle(double delay) { return QStringLiteral("server +%1 ms").arg(delay); }

// Returns 1 as soon as a run fails and 0 otherwise, even when targets are missed, so a caller
// cannot tell a slow result from the exit code.
int runBenchmarks(const Options& options)
{
    std::vector<Column> columns{{QStringLiteral("folder"), QString(), false, 0}};
    // Held until the function ends, because the Xvfb column's runs need the display. The window
    // manager is declared after it and so destroyed first, also on the early return, where
    // QProcess's destructor kills it if it still runs.
    std::unique_ptr<XServer> x;
    QProcess windowManager;  // openbox, when installed, as a desktop has one
    if (options.xserver) {
        x = std::make_unique<XServer>();
        // A missing X server is not fatal: no column is added and the others go on.
        if (x->display().isEmpty()) {
            std::fprintf(stderr, "no Xvfb: the X server column stays empty\n");
        } else {
            columns.push_back({QStringLiteral("folder, Xvfb"), x->display(), false, 0});
            if (const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox")); !openbox.isEmpty()) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("DISPLAY"), x->display());
                windowManager.setProcessEnvironment(env);
                // Its messages are dropped, so they neither mix with the tables nor pile up in the
                // process's buffers.
                windowManager.setStandardOutputFile(QProcess::nullDevice());
                windowManager.setStandardErrorFile(QProcess::nullDevice());
                windowManager.start(openbox, {});
                windowManager.waitForStarted();
                QThread::msleep(500);  // until it manages the screen
            }
        }
    }
    for (const double delay : options.delays)
        columns.push_back({delayTitle(delay), QString(), true, delay});
    // Sized only now, when the last column has been added, since runs[c] belongs to columns[c].
    std::vector<std::map<int, Runs>> runs(columns.size());
    for (const int medicines : options.sizes) {
        QString serverLocation;
        if (!options.server.isEmpty()) {
            std::fprintf(stderr, "windows: building %d medicines on the server\n", medicines);
            // Built once per size and used by all server columns and repetitions of that size,
            // whereas a folder run has its data prepared anew.
            serverLocation = programdata::prepareOnServer(options.server, medicines);
        }
        // The columns' runs interleaved, so that the machine's load falls on all of them alike.
        for (int run = 0; run < options.repetitions; ++run) {
            for (size_t c = 0; c < columns.size(); ++c) {
                std::fprintf(stderr, "windows: %d medicines, %s, run %d of %d\n", medicines,
                             columns[c].title.toUtf8().constData(), run + 1, options.repetitions);
                // The map entry appears on the first run and is passed by reference, so later
                // repetitions add their values to the same lists.
                if (!runOnce(options, medicines, columns[c], serverLocation, runs[c][medicines]))
                    return 1;
            }
        }
    }
    // Skipped when openbox was never started or has already ended. Otherwise it is asked to quit
    // while its display still exists.
    if (windowManager.state() != QProcess::NotRunning) {
        windowManager.terminate();
        windowManager.waitForFinished();
    }
    const int over = print(options, columns, runs);
    // A smoke run keeps the marks in the tables but not this summary, as a single run says little
    // about speed.
    if (!options.smoke && over > 0)
        std::fprintf(stderr, "%d result(s) over their target\n", over);
    return 0;
}

}  // namespace

}  // namespace bench::windows

int main(int argc, char** argv)
{
    using namespace bench::windows;
    // argc is tested first, because argv[1] is null when there are no arguments. This branch must
    // also come before parse, which rejects --scenario as unknown.
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--scenario") == 0) {
        controls::GuardedApplication app(argc, argv);
        const auto qtTexts = controls::installRussianQtTranslation();
        controls::Application::instance().setTitle(QStringLiteral("Лорвак"));
        const QString location = QString::fromLocal8Bit(argv[2]);
        if (argc == 4)
            return runScenario(location, std::atoi(argv[3]));
        try {
            // The proxy must outlive the scenario, which connects through it and asks it for the
            // round trips through a lambda holding a reference. The scenario gets the proxy's
            // location, not the server's own, or the delay would not apply.
            const bench::DelayedServer server(location, std::atof(argv[4]));
            return runScenario(server.location(), std::atoi(argv[3]), [&server] { return server.roundTrips(); });
        } catch (const std::exception& error) {
            // The parent reads this from the child's stderr and prints it after the column's
            // title; the exit code 1 makes it stop the benchmark.
            std::fprintf(stderr, "cannot reach the server through a proxy: %s\n", error.what());
            return 1;
        }
    }
    // The parent opens no window, so the core application is enough and needs no display; it
    // supplies the path under which the program starts itself again.
    QCoreApplication app(argc, argv);
    try {
        return runBenchmarks(parse(argc, argv));
    } catch (const std::exception& error) {
        // Bad options end here too, since parse reports them by throwing.
        std::fprintf(stderr, "cannot run the window benchmarks: %s\n", error.what());
        return 1;
    }
}
