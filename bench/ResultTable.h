#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The operations in the order the table shows them, with the ratio each must stay within.
struct Operation {
    std::string id;
    std::string title;
    double target;  // engine / raw; for memory, bytes a row
    // Its cost must not grow with the table's size (checked where the list asks for it).
    bool sizeFree = false;
};
// On a folder alias (beside raw SQLite), with the start-up.
const std::vector<Operation>& operations();
const Operation& operation(const std::string& id);
// On a server alias (beside raw libpq): the same operations, each but the opening and the
// scans (Locate on the price, the filter) also checked for growth.
const std::vector<Operation>& serverOperations();

// Benchmark names are "<operation id>/<engine|raw>/<rows>" (rows 0: not about rows).
std::string benchmarkName(const std::string& operationId, const char* side, int rows);

// Collects the median of each benchmark's repetitions (the single run in a smoke run) and
// prints one table: operation, rows, engine, raw, ratio, target; and, where the operations
// are checked for growth (on a server), the engine's cost against its cost at the smallest
// size and the engine's round trips an operation. Progress goes to stderr.
class ResultTable : public benchmark::BenchmarkReporter {
public:
    explicit ResultTable(const std::vector<Operation>& operations = bench::operations());

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override {}

    // Values measured outside Google Benchmark (memory in bytes a row).
    void addValue(const std::string& operationId, int rows, double engine, double raw);
    void print() const;
    int errors() const { return errors_; }
    // Cells over their target or their growth limit; printed with the table.
    int overTarget() const;

    // The engine's cost at `rows` against its cost at the smallest size measured, and whether
    // that is more growth than allowed: over kGrowthLimit and over kGrowthLimit times the raw
    // side's own growth (a deeper index costs both). Negative when there is nothing to compare.
    static constexpr double kGrowthLimit = 1.5;
    double growth(const std::string& id, int rows) const;
    bool grewTooMuch(const std::string& id, int rows) const;

private:
    struct Cell {
        double engine = -1, raw = -1;  // seconds, or bytes for memory
        double engineRoundTrips = -1;  // on a server, a mean per operation
    };
    const Operation& find(const std::string& id) const;
    bool checksGrowth() const;

    std::vector<Operation> operations_;
    std::map<std::pair<std::string, int>, Cell> cells_;
    int errors_ = 0;
};

}  // namespace bench
