/*
 * Turns the command line into a benchmark run and its exit code. parse() takes out the program's
 * own flags and leaves the rest for Google Benchmark; main() then prepares the data and registers
 * the benchmarks for each size, locally or through runServer(). Nothing is timed until
 * RunSpecifiedBenchmarks(), so what the registered benchmarks refer to must last until then. The
 * ResultTable is passed in as the reporter, collects the results and is printed at the end.
 */
#include "BenchData.h"
#include "Benchmarks.h"
#include "ResultTable.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <csignal>
#include <stdexcept>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// lorvak_bench [--smoke] [--sizes=10000,100000] [--no-startup] [--data=DIR] [--server] [benchmark flags]
// Prints one table: every operation, engine beside raw SQLite, their ratio and its target.
// --smoke runs every benchmark once at 10,000 rows, only to check that they still work.
// --server runs the operations on a server alias instead, beside raw libpq, on the database
// whose URI LORVAK_TEST_POSTGRES holds (scripts/bench.sh server starts a throwaway one).

namespace bench {

// More than one repetition also makes add() report aggregates instead of single runs.
int repetitions(const Options& options) { return options.smoke ? 1 : 5; }
// Smoke mode caps the count and never raises it: a usual 2000 becomes 3, a usual 1 stays 1.
int iterations(const Options& options, int usual) { return options.smoke ? std::min(usual, 3) : usual; }

namespace {

Options parse(int& argc, char** argv, const QString& buildDir)
{
    Options options;
    options.cacheDir = buildDir + QStringLiteral("/bench-data");
    options.workDir = buildDir + QStringLiteral("/bench-work");
    // Arguments not recognised here are moved down in argv behind the program name. For "bench
    // --smoke --benchmark_filter=x" the filter moves to argv[1] and argc becomes 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--smoke"))
            options.smoke = true;
        else if (arg == QLatin1String("--no-startup"))
            options.startup = false;
        else if (arg == QLatin1String("--server")) {
            options.server = qEnvironmentVariable("LORVAK_TEST_POSTGRES");
            // An empty variable counts as a missing one; main() prints the message and exits with
            // 2.
            if (options.server.isEmpty())
                throw std::runtime_error("--server needs the database's URI in LORVAK_TEST_POSTGRES");
        }
        else if (arg.startsWith(QLatin1String("--sizes="))) {
            for (const QString& size : arg.mid(8).split(u',', Qt::SkipEmptyParts))
                options.sizes.push_back(size.toInt());
        } else if (arg.startsWith(QLatin1String("--data=")))
            options.cacheDir = arg.mid(7);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // The defaults apply when no size was named, so --sizes also decides the sizes of a smoke run.
    if (options.sizes.empty())
        options.sizes = options.smoke ? std::vector<int>{10000} : std::vector<int>{10000, 100000, 1000000};
    return options;
}

// The server benchmarks: the tables built afresh in a schema of their own for each size.
int runServer(const Options& options)
{
    ResultTable table(serverOperations());
    try {
        for (const int rows : options.sizes) {
            std::fprintf(stderr, "preparing %d rows on the server\n", rows);
            QElapsedTimer clock;
            clock.start();
            // The returned location is what the benchmarks of this size connect through, so the
            // schema has to be built before they are registered.
            const QString location = prepareServerSchema(options.server, rows);
            std::fprintf(stderr, "  built in %.1f s\n", double(clock.elapsed()) / 1000);
            registerServerBenchmarks(options, rows, location);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot prepare the server benchmarks: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();

    std::printf("PostgreSQL %s\n\n", serverVersion(options.server).c_str());
    table.print();
    if (table.errors() > 0) {
        std::fprintf(stderr, "%d benchmark(s) failed\n", table.errors());
        return 1;
    }
    // Results over target are reported but leave the exit code at 0; failed benchmarks make it 1.
    if (!options.smoke && table.overTarget() > 0)
        std::fprintf(stderr, "%d result(s) over their target or growth limit\n", table.overTarget());
    return 0;
}

}  // namespace

}  // namespace bench

// Exits with 0 after a complete run, 1 when preparation or a benchmark fails, and 2 for bad
// arguments.
int main(int argc, char** argv)
{
    using namespace bench;
    // The probe is handled before QCoreApplication and the benchmark library are set up, so
    // neither is in the process it measures.
    if (argc == 5 && std::strcmp(argv[1], "--memory-probe") == 0)
        return runMemoryProbe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));

    QCoreApplication app(argc, argv);
    Options options;
    try {
        options = parse(argc, argv, QDir::currentPath());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    // A copy, because argv has no room for the extra flag. The entry points into `interleave`,
    // which must therefore outlive the Initialize() call.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Interleaving mixes the repetitions of different benchmarks, so a slow spell of the machine
    // does not fall on one side alone. A smoke run has a single repetition and goes without.
    if (!options.smoke)
        args.push_back(interleave.data());
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    if (!options.server.isEmpty())
        return runServer(options);

    ResultTable table;
    try {
        for (const int rows : options.sizes) {
            std::fprintf(stderr, "preparing %d rows\n", rows);
            // Each size has its own directory, because the benchmarks of all sizes are registered
            // before the first one runs.
            const QString dir = options.workDir + QStringLiteral("/%1").arg(rows);
            data::prepare(options.cacheDir, dir, rows);
            // Memory is measured here, on the fresh copy, before inserts and deletes change the
            // tables.
            table.addValue("memory", rows, engineBytesPerRow(dir, rows), rawBytesPerRow(dir, rows));
            registerEngineBenchmarks(options, rows, dir);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot prepare the benchmarks: %s\n", error.what());
        return 1;
    }
    // Declared outside the block so that the X server is still there when the start-up benchmarks
    // run below.
    std::unique_ptr<XServer> xserver;
    if (options.startup) {
        xserver = std::make_unique<XServer>();
        registerStartupBenchmarks(options, xserver->display());
    }
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();

    std::printf("SQLite %s\n\n", sqlite3_libversion());
    table.print();
    if (table.errors() > 0) {
        std::fprintf(stderr, "%d benchmark(s) failed\n", table.errors());
        return 1;
    }
    if (!options.smoke && table.overTarget() > 0)
        std::fprintf(stderr, "%d result(s) over their target\n", table.overTarget());
    return 0;
}
