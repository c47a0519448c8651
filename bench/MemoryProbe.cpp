/*
 * Measures how much resident memory each row costs once a table is open, for the engine and for
 * plain SQLite. The parent side, probe(), starts this same executable with the side, the directory
 * and the row count. The child side, runMemoryProbe(), takes those values, reads the resident size
 * before and after the opening and prints the growth divided by the rows. The two sides meet only
 * in the child's output streams and exit code.
 */
#include "BenchData.h"
#include "Benchmarks.h"
#include "RawSqlite.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

// Memory a row after opening, from the resident size of a fresh process: a long-running
// benchmark process reuses freed heap, which would hide what an opening keeps.

namespace bench {

namespace {

// The second field of statm is the resident size in pages: 2,560 pages of 4,096 bytes give
// 10,485,760 bytes.
double residentBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (!statm || std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
        throw std::runtime_error("cannot read /proc/self/statm");
    std::fclose(statm);
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

double probe(const char* side, const QString& directory, int rows)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--memory-probe"), QLatin1String(side), directory, QString::number(rows)});
    // The -1 turns off QProcess's default limit of 30 seconds, which a large table could exceed.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("the memory probe failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput().trimmed().toDouble();
}

}  // namespace

double engineBytesPerRow(const QString& directory, int rows) { return probe("engine", directory, rows); }
double rawBytesPerRow(const QString& directory, int rows) { return probe("raw", directory, rows); }

int runMemoryProbe(const QString& side, const QString& directory, int rows)
{
    try {
        double before = 0, after = 0;
        if (side == QLatin1String("engine")) {
            engine::EngineConfig config;
            config.addAlias(QStringLiteral("bench"), directory);
            engine::Session session(config, engine::locateStore);
            engine::Table table(session);
            table.setDatabaseName(QStringLiteral("bench"));
            table.setTableName(QLatin1String(data::medicinesFile));
            // Read after the session and table objects are set up, so only the opening and the row
            // list are counted.
            before = residentBytes();
            table.open();
            if (table.recordCount() < rows / 2)  // the row list, read when first needed
                return 1;
            after = residentBytes();
        } else {
            RawSqlite raw(QDir(directory).filePath(QLatin1String(data::medicinesFile)));
            before = residentBytes();
            // The ids stay alive until the second reading, so the raw side also pays for a row
            // list in key order.
            sqlite3_stmt* select = raw.statement(R"(SELECT "$id" FROM data ORDER BY "Lek_id", "$id")");
            std::vector<qint64> ids;
            while (raw.step(select))
                ids.push_back(sqlite3_column_int64(select, 0));
            sqlite3_reset(select);
            after = residentBytes();
        }
        // A growth of 1,200,000 bytes over 10,000 rows prints 120.00. probe() parses the whole
        // output as one number, so nothing else may go to stdout here.
        std::printf("%.2f\n", (after - before) / rows);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

}  // namespace bench
