/*
 * Lists the operations to be measured, gathers their figures into cells keyed by operation id and
 * row count, and prints these as a Markdown table beside the targets. Google Benchmark hands
 * finished runs to ReportRuns, which splits each name built by benchmarkName back into id, side
 * and rows; addValue enters figures measured elsewhere. The checks and print only read the cells,
 * so they belong after the runs. A negative figure means nothing was measured, and a cell lacking
 * either side is not held to its ratio target.
 */
#include "ResultTable.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

const std::vector<Operation>& operations()
{
    // An id must not contain a slash, because ReportRuns takes everything before the first one as
    // the id. A target of 0 means the operation is shown but not judged.
    static const std::vector<Operation> list = {
        {"open", "open (row list)", 1.5},
        {"memory", "memory a row after opening (bytes)", 16},
        {"findkey-opened", "FindKey, first after an opening", 3},
        {"findkey-first", "FindKey, first after a re-read", 3},
        {"findkey", "FindKey, later", 2},
        {"locate", "Locate on an indexed field", 2},
        {"findkey-fields", "FindKey with four fields read", 2},
        {"locate-fields", "Locate on an indexed field with four fields read", 2},
        {"locate-unindexed", "Locate on the price (no index)", 2},
        {"master", "master move (detail's first row + count)", 2},
        {"master-1000", "master move, 1,000 detail rows (first row + count)", 2},
        {"insert", "Insert + Post, whole table visible", 2},
        {"edit", "Edit + Post of the price", 2},
        {"edit-key", "Edit + Post of the key (the row moves)", 2},
        {"delete", "Delete after a FindKey", 2},
        {"next", "Next with four fields read", 2},
        // Beside the same click when nobody changed anything ("raw" here).
        {"findkey-changed", "FindKey after another connection saved a row (beside no change)", 2},
        {"next-changed", "Next after another connection saved a row (beside no change)", 2},
        {"findkey-changed-raw", "raw SQLite's lookup after another connection saved a row (beside no change)", 0},
        {"filter", "filter change (half the rows pass)", 1.3},
        {"filter-sorted", "filter change, rows stored in key order", 1.3},
        {"drop-index", "dropping \"kat\" as the windows do", 1.5},
        {"start-first-offscreen", "first start, offscreen", 4},
        {"start-later-offscreen", "later start, offscreen", 1.5},
        {"start-first-xvfb", "first start, Xvfb", 4},
        {"start-later-xvfb", "later start, Xvfb", 1.5},
    };
    return list;
}

// Searches the folder list only, and throws on an unknown id so that a misspelt one does not pass
// unnoticed.
const Operation& operation(const std::string& id)
{
    for (const Operation& op : operations()) {
        if (op.id == id)
            return op;
    }
    throw std::logic_error("unknown operation " + id);
}

const std::vector<Operation>& serverOperations()
{
    static const std::vector<Operation> list = [] {
        std::vector<Operation> server;
        for (const char* id : {"open", "findkey-opened", "findkey-first", "findkey", "locate", "locate-unindexed",
                               "master", "insert", "edit", "edit-key", "delete", "next", "filter"}) {
            // A copy, so the server's targets and growth flags leave the folder list as it was
            // while the titles stay the same.
            Operation op = operation(id);
            op.target = op.id == "open" ? 1.5 : 3;
            op.sizeFree = op.id != "open" && op.id != "locate-unindexed" && op.id != "filter";
            server.push_back(op);
        }
        for (const char* id : {"findkey-changed", "next-changed"}) {
            Operation op = operation(id);
            // These two keep the folder list's target of 2 and only gain the growth check.
            op.sizeFree = true;
            server.push_back(op);
        }
        return server;
    }();
    return list;
}

std::string benchmarkName(const std::string& operationId, const char* side, int rows)
{
    return operationId + '/' + side + '/' + std::to_string(rows);
}

ResultTable::ResultTable(const std::vector<Operation>& operations) : operations_(operations) {}

// Looks in this table's own list: a cell whose id is not in it makes overTarget() throw, while
// print() passes over it.
const Operation& ResultTable::find(const std::string& id) const
{
    for (const Operation& op : operations_) {
        if (op.id == id)
            return op;
    }
    throw std::logic_error("unknown operation " + id);
}

bool ResultTable::checksGrowth() const
{
    for (const Operation& op : operations_) {
        if (op.sizeFree)
            return true;
    }
    return false;
}

double ResultTable::growth(const std::string& id, int rows) const
{
    // The map is ordered by id and then by rows, so this is the smallest size measured for the id,
    // or another id's cell when it has none; hence the comparison of ids below.
    const auto first = cells_.lower_bound({id, 0});
    const auto at = cells_.find({id, rows});
    if (first == cells_.end() || first->first.first != id || at == cells_.end() || first == at)
        return -1;
    // 2 µs at the smallest size and 3 µs at this one give 1.5.
    return first->second.engine > 0 && at->second.engine >= 0 ? at->second.engine / first->second.engine : -1;
}

bool ResultTable::grewTooMuch(const std::string& id, int rows) const
{
    const double engine = growth(id, rows);
    if (!find(id).sizeFree || engine < 0)
        return false;
    const Cell& first = cells_.lower_bound({id, 0})->second;
    const Cell& at = cells_.at({id, rows});
    // Without raw figures the raw growth counts as 1, which leaves the plain limit of 1.5.
    const double raw = first.raw > 0 && at.raw >= 0 ? at.raw / first.raw : 1;
    // With the engine at 2.0 times its first cost, a raw growth of 1.4 allows 2.1 and passes,
    // while 1.2 allows 1.8 and is too much.
    return engine > kGrowthLimit && engine > kGrowthLimit * raw;
}

// Returning true lets the benchmarks run; false would stop them.
bool ResultTable::ReportContext(const Context&)
{
    std::fprintf(stderr, "running benchmarks\n");
    return true;
}

void ResultTable::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        const std::string name = run.run_name.function_name;
        if (run.error_occurred) {
            ++errors_;
            std::fprintf(stderr, "FAILED %s: %s\n", name.c_str(), run.error_message.c_str());
            continue;
        }
        // With several repetitions the single runs and the other aggregates are skipped, so that
        // only the median reaches the cell.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!single && run.aggregate_name != "median")
            continue;
        // "locate/engine/10000" has its slashes at 6 and 13, which gives "locate", "engine" and
        // 10000.
        const size_t first = name.find('/');
        const size_t second = name.find('/', first + 1);
        const std::string id = name.substr(0, first);
        const std::string side = name.substr(first + 1, second - first - 1);
        const int rows = std::stoi(name.substr(second + 1));
        // The time is in the run's own unit and the multiplier is that unit's count in a second:
        // 250 µs / 1,000,000 = 0.00025 s.
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Creates the cell on first use with both sides at -1, so engine and raw may arrive in
        // either order.
        Cell& cell = cells_[{id, rows}];
        (side == "engine" ? cell.engine : cell.raw) = seconds;
        if (const auto trips = run.counters.find("round_trips"); side == "engine" && trips != run.counters.end())
            cell.engineRoundTrips = trips->second.value;
        std::fprintf(stderr, "  %-28s %12.1f us\n", name.c_str(), seconds * 1e6);
    }
}

void ResultTable::addValue(const std::string& operationId, int rows, double engine, double raw)
{
    // Replaces the whole cell, so a round trip figure already there is reset to -1.
    cells_[{operationId, rows}] = {engine, raw};
}

namespace {

// 0.00025 gives "250.0 µs" and 0.0123 gives "12.30 ms"; a missing, negative time gives a dash.
std::string formatTime(double seconds)
{
    char text[32];
    if (seconds < 0)
        return "-";
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string formatRows(int rows)
{
    if (rows == 0)
        return "-";
    // Built forwards: GCC 12 warns (falsely) about overlapping copies in string::insert.
    const std::string digits = std::to_string(rows);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // before the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

bool isMemory(const std::string& id) { return id == "memory"; }

// The targets are for a million rows; smaller tables show the trend. (Below a million rows
// fixed costs weigh more: SQLite's page cache in the memory a row, opening the file.)
constexpr int kTargetRows = 1000000;

bool hasTarget(int rows) { return rows == 0 || rows >= kTargetRows; }

bool overTarget(const Operation& op, int rows, double engine, double raw)
{
    if (engine < 0 || raw <= 0 || !hasTarget(rows) || op.target <= 0)
        return false;
    // Memory is held to a number of bytes, everything else to engine over raw: 5 µs beside 2 µs is
    // 2.5, over a target of 2.
    return isMemory(op.id) ? engine > op.target : engine / raw > op.target;
}

}  // namespace

int ResultTable::overTarget() const
{
    int count = 0;
    for (const auto& [key, cell] : cells_) {
        // The member function hides the free one of the same name, hence the bench:: here. A cell
        // over both its target and its growth limit counts twice.
        count += bench::overTarget(find(key.first), key.second, cell.engine, cell.raw) ? 1 : 0;
        count += grewTooMuch(key.first, key.second) ? 1 : 0;
    }
    return count;
}

void ResultTable::print() const
{
    const bool growthColumn = checksGrowth();
    std::printf("| operation | rows | engine | raw | ratio | target |%s\n", growthColumn ? " growth | round trips |" : "");
    std::printf("|---|---:|---:|---:|---:|---:|%s\n", growthColumn ? "---:|---:|" : "");
    for (const Operation& op : operations_) {
        // Going through the list outside and the cells inside gives the list's order, with sizes
        // rising within an operation; one without cells prints no line.
        for (const auto& [key, cell] : cells_) {
            if (key.first != op.id)
                continue;
            const bool memory = isMemory(op.id);
            // Adding a half rounds to the nearest byte: 15.6 is shown as 16.
            const std::string engine = memory ? std::to_string(int(cell.engine + 0.5)) : formatTime(cell.engine);
            const std::string raw = memory ? std::to_string(int(cell.raw + 0.5)) : formatTime(cell.raw);
            char ratio[32] = "-";
            if (cell.engine >= 0 && cell.raw > 0)
                std::snprintf(ratio, sizeof ratio, "%.2f", cell.engine / cell.raw);
            char target[32] = "-";
            // The same conditions as in the check, so a cross in the ratio column always has its
            // target beside it.
            if (hasTarget(key.second) && op.target > 0)
                std::snprintf(target, sizeof target, memory ? "≤ %.0f B" : "≤ %.1f", op.target);
            std::printf("| %s | %s | %s | %s | %s%s | %s |", op.title.c_str(), formatRows(key.second).c_str(),
                        engine.c_str(), raw.c_str(), ratio,
                        bench::overTarget(op, key.second, cell.engine, cell.raw) ? " ✗" : "", target);
            if (growthColumn) {
                const double grown = growth(op.id, key.second);
                // The smallest size has nothing to be compared with and shows a dash.
                if (grown < 0)
                    std::printf(" - |");
                else
                    std::printf(" ×%.2f%s |", grown, grewTooMuch(op.id, key.second) ? " ✗" : "");
                if (cell.engineRoundTrips < 0)
                    std::printf(" - |");
                else
                    std::printf(" %.1f |", cell.engineRoundTrips);
            }
            std::printf("\n");
        }
    }
}

}  // namespace bench
