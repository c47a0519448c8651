/*
 * Times how long a program takes from being started until it reports its main window shown, and
 * registers those timings with Google Benchmark. registerStartupBenchmarks crosses the platforms
 * with first and later runs and with the two programs. Each registered lambda hands its Launch to
 * startup, which chooses the configuration directory and passes the seconds from startUntilShown
 * on as manual time. The started program signals through its standard output: it must print the
 * line "shown" and then exit with 0. Failures travel as exceptions up to the lambda, which marks
 * that benchmark as skipped.
 */
#include "Benchmarks.h"
#include "ResultTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Start-up: the time from starting a program to its main window shown, the program's own
// start-up against a minimal Qt program, on a first run (no configuration: the sample
// tables are created) and on a later one.

namespace bench {

namespace {

// home is empty at registration; startup fills it in with a temporary directory before launching.
// An empty display leaves the inherited DISPLAY untouched.
struct Launch {
    std::string program;
    QString workDir;            // where the program starts (the description file is there)
    QString home;               // XDG_CONFIG_HOME and XDG_DATA_HOME go below it
    QString platform, display;  // QT_QPA_PLATFORM, and DISPLAY for xcb
};

// Starts the program and returns the seconds until it reports its window shown; then waits
// for it to end. Throws when it fails.
double startUntilShown(const Launch& launch)
{
    int output[2];
    if (pipe(output) != 0)
        throw std::runtime_error("pipe failed");
    // Encoded before the clock starts and before the fork, so the conversions are not timed and
    // the child has ready pointers to pass on.
    const QByteArray dir = QFile::encodeName(launch.workDir);
    const QByteArray config = QFile::encodeName(launch.home + QStringLiteral("/config"));
    const QByteArray data = QFile::encodeName(launch.home + QStringLiteral("/data"));
    const QByteArray errors = QFile::encodeName(launch.home + QStringLiteral("/stderr.txt"));
    const QByteArray platform = launch.platform.toUtf8(), display = launch.display.toUtf8();

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    // The child either becomes the program or leaves through _exit, which skips the exit handlers
    // and stdio buffers copied from the benchmark process.
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        const int errorFile = ::open(errors.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (errorFile >= 0)
            dup2(errorFile, STDERR_FILENO);
        close(output[0]);
        if (chdir(dir.constData()) != 0)
            _exit(126);
        setenv("XDG_CONFIG_HOME", config.constData(), 1);
        setenv("XDG_DATA_HOME", data.constData(), 1);
        setenv("QT_QPA_PLATFORM", platform.constData(), 1);
        if (!display.isEmpty())
            setenv("DISPLAY", display.constData(), 1);
        execl(launch.program.c_str(), launch.program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its copy of the write end: otherwise read would not see the end of the
    // stream when the child dies without printing, and the loop would hang.
    close(output[1]);
    std::string line;
    char c = 0;
    while (read(output[0], &c, 1) == 1 && c != '\n')
        line += c;
    // Taken before waitpid, so the program's shutdown is not counted.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (line != "shown" || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile log(QString::fromLocal8Bit(errors));
        log.open(QIODevice::ReadOnly);
        throw std::runtime_error(launch.program + " did not show its window (exit status " +
                                 std::to_string(WEXITSTATUS(status)) + "): " + log.readAll().right(500).toStdString());
    }
    return seconds;
}

// A later-run benchmark shares one home over its iterations, set up by an untimed launch. launch
// is a copy, so changing its home does not touch the registered one.
void startup(benchmark::State& state, Launch launch, bool firstRun)
{
    QTemporaryDir home;
    launch.home = home.path();
    if (!firstRun)
        startUntilShown(launch);  // the first run sets the configuration up
    for (auto _ : state) {
        // Scoped to the iteration, so the directory is removed at its end and the next first run
        // gets a new one. Making and removing it falls outside the manual time.
        std::unique_ptr<QTemporaryDir> fresh;
        if (firstRun) {
            fresh = std::make_unique<QTemporaryDir>();
            launch.home = fresh->path();
        }
        state.SetIterationTime(startUntilShown(launch));
        if (firstRun && !QFile::exists(launch.home + QStringLiteral("/config/lorvak/engine.ini")) &&
            launch.program == LORVAK_STARTUP_PROBE) {
            throw std::runtime_error("the first run left no configuration");
        }
    }
}

}  // namespace

void registerStartupBenchmarks(const Options& options, const QString& display)
{
    struct Mode {
        const char* suffix;
        QString platform, display;
    };
    std::vector<Mode> modes = {{"offscreen", QStringLiteral("offscreen"), QString()}};
    if (!display.isEmpty())
        modes.push_back({"xvfb", QStringLiteral("xcb"), display});
    for (const Mode& mode : modes) {
        for (const bool firstRun : {true, false}) {
            const std::string id = std::string(firstRun ? "start-first-" : "start-later-") + mode.suffix;
            for (const auto& [side, program] : {std::pair{"engine", LORVAK_STARTUP_PROBE},
                                                std::pair{"raw", MINIMAL_QT_WINDOW}}) {
                const Launch launch{program, QStringLiteral(SAMPLE_DIR), QString(), mode.platform, mode.display};
                // launch is captured by value because the lambda runs after these loops have
                // ended.
                auto* registered = benchmark::RegisterBenchmark(
                    benchmarkName(id, side, 0).c_str(), [launch, firstRun](benchmark::State& state) {
                        try {
                            startup(state, launch, firstRun);
                        } catch (const std::exception& error) {
                            state.SkipWithError(error.what());
                        }
                    });
                registered->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations(options, 3))
                    ->Repetitions(repetitions(options))
                    ->ReportAggregatesOnly(repetitions(options) > 1);
            }
        }
    }
}

}  // namespace bench
