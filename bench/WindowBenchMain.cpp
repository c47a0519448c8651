/*
 * Runs the window scenarios in child processes and prints their medians beside the targets. The
 * same executable plays both parts: main either runs one scenario, when started with --scenario,
 * or parses the options and calls runBenchmarks. That starts the executable again through runOnce
 * for each size and repetition, and runOnce sorts the tab-separated lines the child prints into
 * the Runs of that size. print then matches the collected names against actions() and
 * memoryPoints(). Offscreen and Xvfb results stay in separate maps, and just the offscreen ones
 * are compared with the targets.
 */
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
//                     [--data=DIR]
// Whole user actions through the program's windows, each run of them in a fresh process on
// a fresh copy of the tables; prints every action's median beside its target, and the
// program's memory after each window. --smoke runs them once at 10,000 medicines, only to
// check that they still work. --xserver runs them under Xvfb too (with openbox managing the
// windows when it is installed), beside offscreen.
// (Internally: lorvak_window_bench --scenario DIR MEDICINES runs one such process.)

namespace bench::windows {

namespace {

struct Options {
    bool smoke = false;
    bool xserver = false;
    int repetitions = 5;
    // Stays empty until parse fills in the defaults, which is how an explicit list is told from
    // none.
    std::vector<int> sizes;
    QString cacheDir, workDir;
};

// Settles the values that depend on --smoke after the loop, so the order of the options does not
// matter. Throws std::invalid_argument for an unknown argument.
Options parse(int argc, char** argv)
{
    Options options;
    options.cacheDir = QDir::currentPath() + QStringLiteral("/bench-data");
    options.workDir = QDir::currentPath() + QStringLiteral("/bench-work/windows");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--smoke"))
            options.smoke = true;
        else if (arg == QLatin1String("--xserver"))
            options.xserver = true;
        else if (arg.startsWith(QLatin1String("--repetitions=")))
            options.repetitions = std::max(1, arg.mid(14).toInt());
        else if (arg.startsWith(QLatin1String("--sizes="))) {
            for (const QString& size : arg.mid(8).split(u',', Qt::SkipEmptyParts))
                options.sizes.push_back(size.toInt());
        } else if (arg.startsWith(QLatin1String("--data=")))
            options.cacheDir = arg.mid(7);
        else  // a mistyped option must not start an hour of benchmarks
            throw std::invalid_argument(std::string("unknown argument ") + argv[i] +
                                        " (known: --smoke, --xserver, --repetitions=N, --sizes=N,N, --data=DIR)");
    }
    // --smoke overrides --repetitions but keeps an explicit --sizes.
    if (options.smoke)
        options.repetitions = 1;
    if (options.sizes.empty())
        options.sizes = options.smoke ? std::vector<int>{10000} : std::vector<int>{10000, 32767, 1000000};
    return options;
}

// Measurements of one kind ("time" or "memory") by name, each with its runs' values.
using Values = std::map<std::string, std::vector<double>>;
// The results of one table size on one platform; repeated runs append to the same vectors.
struct Runs {
    Values times, memory;
};

// Runs one scenario process; false (with its output on stderr) when it failed.
bool runOnce(const Options& options, int medicines, const QString& display, Runs& runs)
{
    const QString dir = options.workDir + QStringLiteral("/%1").arg(medicines);
    // Needed before each run because the scenario changes the tables: it deletes and inserts a
    // medicine, and drops and creates an index.
    programdata::prepare(options.cacheDir, dir, medicines);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QStringLiteral(SAMPLE_DIR));  // the description file is read from there
    // The child takes the --scenario branch of main, which expects exactly these three arguments
    // after the program name.
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--scenario"), dir, QString::number(medicines)});
    // Waits without a time limit. QProcess keeps reading both pipes meanwhile, so a child with
    // much output does not block on a full pipe.
    process.waitForFinished(-1);
    const QByteArray errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s", errors.constData());
        return false;
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        // A result line holds kind, name and value separated by tabs. Other lines, including the
        // empty piece after the last newline, are skipped.
        if (parts.size() != 3)
            continue;
        // A kind other than "time" counts as memory. Names absent from the lists, such as
        // program-start, are stored but not printed.
        Values& values = parts[0] == "time" ? runs.times : runs.memory;
        values[parts[1].toStdString()].push_back(parts[2].toDouble());
    }
    return true;
}

// Sorts its own copy, so the recorded runs keep their order. An even count averages the middle
// two: 4, 1, 3, 2 gives 2.5. An empty list gives -1, which formatTime turns into "-".
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A negative value means no measurement. 0.25 becomes "250.0 ms" and 3 becomes "3.00 s".
QString formatTime(double seconds)
{
    if (seconds < 0)
        return QStringLiteral("-");
    if (seconds >= 1)
        return QString::number(seconds, 'f', 2) + QStringLiteral(" s");
    return QString::number(seconds * 1000, 'f', 1) + QStringLiteral(" ms");
}

// Inserts commas from the right, so the positions still to come do not shift. For 1000000, i is 4
// and then 1, giving 1,000,000; three digits or fewer stay as they are.
QString formatRows(int rows)
{
    QString digits = QString::number(rows);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

void printLine(const QStringList& cells) { std::printf("| %s |\n", cells.join(QStringLiteral(" | ")).toUtf8().constData()); }

// Prints the table; returns the number of medians over their target.
int print(const Options& options, const std::map<int, Runs>& offscreen, const std::map<int, Runs>& xserver)
{
    int over = 0;
    const bool withX = !xserver.empty();
    std::printf("Whole actions through the windows (median of %d runs), offscreen%s\n\n", options.repetitions,
                withX ? " and under Xvfb with openbox when installed" : "");
    QStringList header{QStringLiteral("action"), QStringLiteral("medicines"), QStringLiteral("offscreen")};
    if (withX)
        header << QStringLiteral("Xvfb");
    header << QStringLiteral("target");
    printLine(header);
    // The rule needs as many cells as the header, so the Xvfb column is added to both under the
    // same condition.
    QStringList rule{QStringLiteral("---"), QStringLiteral("---:"), QStringLiteral("---:")};
    if (withX)
        rule << QStringLiteral("---:");
    rule << QStringLiteral("---:");
    printLine(rule);
    for (const Action& action : actions()) {
        for (const int medicines : options.sizes) {
            // Gives the median of this action at this size, or -1 when the size or the id has no
            // values.
            const auto cell = [&](const std::map<int, Runs>& runs) {
                const auto found = runs.find(medicines);
                if (found == runs.end())
                    return -1.0;
                const auto values = found->second.times.find(action.id);
                return values == found->second.times.end() ? -1.0 : median(values->second);
            };
            const double target = action.targetFor(medicines);
            const double measured = cell(offscreen);
            QString shown = formatTime(measured);
            // The targets are positive, so a missing measurement of -1 is not marked.
            if (measured > target) {
                shown += QStringLiteral(" ✗");
                ++over;
            }
            QStringList cells{QString::fromUtf8(action.title), formatRows(medicines), shown};
            if (withX)
                cells << formatTime(cell(xserver));
            cells << QStringLiteral("≤ ") + formatTime(target);
            printLine(cells);
        }
    }

    std::printf("\nThe program's resident memory (offscreen, median)\n\n");
    printLine({QStringLiteral("after"), QStringLiteral("medicines"), QStringLiteral("memory"), QStringLiteral("target")});
    printLine({QStringLiteral("---"), QStringLiteral("---:"), QStringLiteral("---:"), QStringLiteral("---:")});
    for (const MemoryPoint& point : memoryPoints()) {
        for (const int medicines : options.sizes) {
            const auto found = offscreen.find(medicines);
            if (found == offscreen.end())
                continue;
            const Values& memory = found->second.memory;
            const auto valueOf = [&](const char* id) {
                const auto values = memory.find(id);
                return values == memory.end() ? -1.0 : median(values->second);
            };
            double bytes = valueOf(point.id);
            // With 340 MB after the stock list and 300 MB before it, the row shows 40.0 MB of
            // growth.
            if (point.minus)
                bytes -= valueOf(point.minus);
            QString shown = QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
            QString target = QStringLiteral("-");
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

// The first failed scenario ends the benchmark with 1 and without a table. Missed targets are
// counted on stderr but still return 0.
int runBenchmarks(const Options& options)
{
    std::map<int, Runs> offscreen, xserver;
    // Declared before windowManager, so on return the window manager is destroyed first, while the
    // XServer object still exists.
    std::unique_ptr<XServer> x;
    QProcess windowManager;  // openbox, when installed, as a desktop has one
    if (options.xserver) {
        x = std::make_unique<XServer>();
        if (x->display().isEmpty()) {
            std::fprintf(stderr, "no Xvfb: the X server column stays empty\n");
        } else if (const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox")); !openbox.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), x->display());
            windowManager.setProcessEnvironment(env);
            windowManager.setStandardOutputFile(QProcess::nullDevice());
            windowManager.setStandardErrorFile(QProcess::nullDevice());
            windowManager.start(openbox, {});
            windowManager.waitForStarted();
            QThread::msleep(500);  // until it manages the screen
        }
    }
    for (const int medicines : options.sizes) {
        for (int run = 0; run < options.repetitions; ++run) {
            std::fprintf(stderr, "windows: %d medicines, run %d of %d\n", medicines, run + 1, options.repetitions);
            // The map creates the entry on the first run and returns the same one later, which is
            // how repetitions accumulate.
            if (!runOnce(options, medicines, QString(), offscreen[medicines]))
                return 1;
            // Without a display the && stops before xserver[medicines] is evaluated, so the map
            // stays empty and print leaves the Xvfb column out.
            if (x && !x->display().isEmpty() && !runOnce(options, medicines, x->display(), xserver[medicines]))
                return 1;
        }
    }
    if (windowManager.state() != QProcess::NotRunning) {
        windowManager.terminate();
        windowManager.waitForFinished();
    }
    const int over = print(options, offscreen, xserver);
    if (!options.smoke && over > 0)
        std::fprintf(stderr, "%d result(s) over their target\n", over);
    return 0;
}

}  // namespace

}  // namespace bench::windows

int main(int argc, char** argv)
{
    using namespace bench::windows;
    // Decided before an application object is made: the scenario shows windows and needs the GUI
    // application, while the parent manages with QCoreApplication, and a process can hold one at a
    // time.
    if (argc == 4 && std::strcmp(argv[1], "--scenario") == 0) {
        controls::GuardedApplication app(argc, argv);
        const auto qtTexts = controls::installRussianQtTranslation();
        controls::Application::instance().setTitle(QStringLiteral("Лорвак"));
        return runScenario(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    // Must exist before runOnce asks for applicationFilePath.
    QCoreApplication app(argc, argv);
    try {
        return runBenchmarks(parse(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot run the window benchmarks: %s\n", error.what());
        return 1;
    }
}
