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
};
const std::vector<Operation>& operations();
const Operation& operation(const std::string& id);

// Benchmark names are "<operation id>/<engine|raw>/<rows>" (rows 0: not about rows).
std::string benchmarkName(const std::string& operationId, const char* side, int rows);

// Collects the median of each benchmark's repetitions (the single run in a smoke run) and
// prints one table: operation, rows, engine, raw, ratio, target. Progress goes to stderr.
class ResultTable : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override {}

    // Values measured outside Google Benchmark (memory in bytes a row).
    void addValue(const std::string& operationId, int rows, double engine, double raw);
    void print() const;
    int errors() const { return errors_; }
    // Cells over their target; printed with the table.
    int overTarget() const;

private:
    struct Cell {
        double engine = -1, raw = -1;  // seconds, or bytes for memory
    };
    std::map<std::pair<std::string, int>, Cell> cells_;
    int errors_ = 0;
};

}  // namespace bench
