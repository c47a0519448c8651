#pragma once

#include "Benchmarks.h"
#include "engine/ServerRoundTrips.h"

#include <QCoreApplication>
#include <QString>
#include <QVariantList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The benchmarked operations through the engine (engine::Table on an alias), the same for
// every kind of store: the alias's location decides where the tables are. Each store's raw
// side, doing the same jobs without the engine, lives in its own file.

namespace bench {

void check(bool condition, const char* what);

// Times the action alone (manual time): the preparation of an iteration is not counted.
// Times one operation as a user's click: the event loop runs first, as between two clicks,
// so that what the engine does once per user action (asking the data version, forgetting the
// rows read) falls in the operation timed, as it does in the program.
// On a server its round trips are counted too (the "round_trips" counter, a mean per
// iteration; raw libpq's calls are not the program's and count none).
template <typename Action>
void timed(benchmark::State& state, Action&& action)
{
    QCoreApplication::processEvents();
    const engine::ServerRoundTrips before = engine::serverRoundTrips();
    const auto start = std::chrono::steady_clock::now();
    action();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::Counter& trips = state.counters["round_trips"];
    trips.value += double((engine::serverRoundTrips() - before).calls);
    trips.flags = benchmark::Counter::kAvgIterations;
}

// The keys the benchmarks of one size draw from: lookups from the lower half; rows that
// deletes and key edits take away from the upper half; new rows get keys above every row.
class Keys {
public:
    explicit Keys(int rows);
    int lookup() { return lookups_[next_++ % lookups_.size()]; }
    int spare();
    int fresh() { return nextFresh_++; }

private:
    std::vector<int> lookups_, spares_;
    size_t next_ = 0;
    int nextFresh_;
};

// The tables of one size: `location` is what an alias names (a folder, a server schema).
struct Workspace {
    int rows;
    QString location;
    Keys keys;
    QVariantList newRow(int key) const;
};

using Body = std::function<void(benchmark::State&, Workspace&)>;

// Registers one side of an operation as "<id>/<side>/<rows>".
void add(const Options& options, const std::shared_ptr<Workspace>& ws, const std::string& id, const char* side,
         int usualIterations, Body body);
// Both sides of an operation: the engine's and the raw one.
void addPair(const Options& options, const std::shared_ptr<Workspace>& ws, const std::string& id,
             int usualIterations, Body engine, Body raw);

// The engine's side of each operation, on the medicines (data::medicinesFile) unless named.
void engineOpen(benchmark::State& state, Workspace& ws);
void engineFindKey(benchmark::State& state, Workspace& ws, bool afterReread);
void engineFindKeyOpened(benchmark::State& state, Workspace& ws);
void engineLocate(benchmark::State& state, Workspace& ws);
// The lookup (a FindKey of the key, a Locate of the name) and four fields of the row found
// read, as a grid's current row shows them.
void engineFindKeyFields(benchmark::State& state, Workspace& ws);
void engineLocateFields(benchmark::State& state, Workspace& ws);
void engineLocateUnindexed(benchmark::State& state, Workspace& ws);
// The master `master` over the detail `detail` by the category ("kat").
void engineMasterMove(benchmark::State& state, Workspace& ws, const char* master, const char* detail);
void engineInsert(benchmark::State& state, Workspace& ws);
// `what`: "edit" (the price), "edit-key" (the key: the row moves) or "delete".
void engineChange(benchmark::State& state, Workspace& ws, const char* what);
void engineNext(benchmark::State& state, Workspace& ws);
// A click (`findKey`: a FindKey, else a Next, each with four fields read) in a user action of
// its own, after another connection saved one row (`changed`) or after nothing.
void engineClickAfterChange(benchmark::State& state, Workspace& ws, bool findKey, bool changed);
// The filters it switches between, each passing about half the rows.
extern const char* const kFilters[2];
void engineFilter(benchmark::State& state, Workspace& ws, const char* table);
void engineDropIndex(benchmark::State& state, Workspace& ws);

}  // namespace bench
