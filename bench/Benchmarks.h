#pragma once

#include <QString>
#include <string>
#include <vector>

namespace bench {

struct Options {
    bool smoke = false;
    std::vector<int> sizes;
    QString cacheDir;   // generated tables, kept between runs
    QString workDir;    // working copies, replaced each run
    bool startup = true;
    QString server;     // the URI of a server database: the server benchmarks instead
};

// Repetitions and iterations of a benchmark given its usual iteration count.
int repetitions(const Options& options);
int iterations(const Options& options, int usual);

// Each operation twice, engine and raw SQLite, on the working copy of `rows` medicines.
void registerEngineBenchmarks(const Options& options, int rows, const QString& directory);
// Each operation twice on a server alias, engine and raw libpq, on the tables of `rows`
// medicines at `location` (a server alias's location naming the schema).
void registerServerBenchmarks(const Options& options, int rows, const QString& location);
// Makes a fresh schema of its own for `rows` medicines in the database at `uri` ("bench_N",
// dropped first with whatever it holds) and creates the tables there through the engine;
// returns the alias location that names it.
QString prepareServerSchema(const QString& uri, int rows);
std::string serverVersion(const QString& uri);

// The program's start-up against a minimal Qt program, offscreen and, given the display of
// an X server (Xvfb), under X.
void registerStartupBenchmarks(const Options& options, const QString& display);

// Bytes a row the engine keeps after opening the medicines (a fresh process measures it).
double engineBytesPerRow(const QString& directory, int rows);
double rawBytesPerRow(const QString& directory, int rows);
// The probe itself: "--memory-probe engine|raw DIR ROWS" prints the bytes a row.
int runMemoryProbe(const QString& side, const QString& directory, int rows);

}  // namespace bench
