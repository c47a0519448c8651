#include "EngineOperations.h"

#include "BenchData.h"
#include "ResultTable.h"

#include "engine/Stores.h"
#include "engine/dataset/DataSource.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Field.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"
#include "engine/dataset/TableStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace bench {

using namespace engine;

// Throws instead of aborting; add() catches the exception, so one failed check does not stop the
// other benchmarks.
void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Splits the keys in two: with 10,000 rows, 1 to 5,000 are lookups that stay in the table and
// 5,001 to 10,000 are spares that may be deleted or renumbered. Fresh keys start at 10,001, above
// those of the existing rows.
Keys::Keys(int rows) : nextFresh_(rows + 1)
{
    // Seeded with the row count, so a size gets the same key order on each run. The second shuffle
    // goes on from the state the first one leaves.
    std::mt19937 random(rows);
    for (int key = 1; key <= rows; ++key)
        (key <= rows / 2 ? lookups_ : spares_).push_back(key);
    std::shuffle(lookups_.begin(), lookups_.end(), random);
    std::shuffle(spares_.begin(), spares_.end(), random);
}

// Hands out a key once and removes it, since the caller will take its row out of the table. When
// the pool is empty it throws, and the benchmark is reported as failed.
int Keys::spare()
{
    check(!spares_.empty(), "no spare keys left");
    const int key = spares_.back();
    spares_.pop_back();
    return key;
}

// A row in the order of medicineFields(). The category is computed from the workspace's original
// row count, so a key above that range still gets an existing category.
QVariantList Workspace::newRow(int key) const
{
    return {key, data::categoryOf(key, rows), data::nameOf(key), data::nameOf(key + 1), data::nameOf(key + 2),
            data::priceOf(key)};
}

void add(const Options& options, const std::shared_ptr<Workspace>& ws, const std::string& id, const char* side,
         int usualIterations, Body body)
{
    // The lambda holds copies of `ws` and `body`, because it runs long after this function has
    // returned.
    auto* registered = benchmark::RegisterBenchmark(
        benchmarkName(id, side, ws->rows).c_str(), [ws, body](benchmark::State& state) {
            try {
                body(state, *ws);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    // With manual time an iteration counts with the duration its body reports, so the body has to
    // time something in each one. The fixed iteration count also bounds how many spare keys a
    // benchmark uses.
    registered->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(iterations(options, usualIterations))
        ->Repetitions(repetitions(options))
        ->ReportAggregatesOnly(repetitions(options) > 1);
}

void addPair(const Options& options, const std::shared_ptr<Workspace>& ws, const std::string& id,
             int usualIterations, Body engine, Body raw)
{
    add(options, ws, id, "engine", usualIterations, std::move(engine));
    add(options, ws, id, "raw", usualIterations, std::move(raw));
}

namespace {

const QString kAlias = QStringLiteral("bench");

// A session on the workspace's alias; its tables must go before it.
struct EngineTables {
    // The session gets a configuration with a single alias. Bodies declare their tables after this
    // object, and since locals are destroyed in reverse order, the tables go first.
    explicit EngineTables(const QString& location) : session(configFor(location), engine::locateStore) {}
    static EngineConfig configFor(const QString& location)
    {
        EngineConfig config;
        config.addAlias(kAlias, location);
        return config;
    }
    // Returns a closed table, so the caller can still set up a master link or a filter before
    // opening it. Without an index name the table keeps its default order.
    std::unique_ptr<Table> make(const char* name, const QString& index = {})
    {
        auto table = std::make_unique<Table>(session);
        table->setName(QStringLiteral("tab"));
        table->setDatabaseName(kAlias);
        table->setTableName(QLatin1String(name));
        if (!index.isEmpty())
            table->setIndexName(index);
        return table;
    }
    Session session;
};

// Opened as a grid shows it: the row list read.
void openShown(Table& table)
{
    table.open();
    benchmark::DoNotOptimize(table.recordCount());
}

}  // namespace

// The row list is read when first needed; a count needs it.
void engineOpen(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    // The same table object is opened again and again; closing it untimed at the end of an
    // iteration makes the next open() start over.
    auto table = engine.make(data::medicinesFile);
    for (auto _ : state) {
        int count = 0;
        timed(state, [&] {
            table->open();
            count = table->recordCount();
        });
        check(count >= ws.rows / 2, "rows missing");
        table->close();
    }
}

void engineFindKey(benchmark::State& state, Workspace& ws, bool afterReread)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    for (auto _ : state) {
        // The re-read happens outside the timing, so the lookup after it is measured in the state
        // the re-read leaves.
        if (afterReread)
            table->refresh();
        const QVariantList key{ws.keys.lookup()};
        bool found = false;
        timed(state, [&] { found = table->findKey(key); });
        check(found, "FindKey found nothing");
    }
}

// The lookup and the found row's name, on a table just opened (a connection just made).
void engineFindKeyOpened(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    for (auto _ : state) {
        table->open();
        const QVariantList key{ws.keys.lookup()};
        // Taken before the lookup but read after it: the field gives the value of whatever row the
        // cursor is on, here the found one.
        const Field name = table->field(2);
        bool found = false;
        timed(state, [&] {
            found = table->findKey(key);
            benchmark::DoNotOptimize(name.value());
        });
        check(found, "FindKey found nothing");
        table->close();
    }
}

void engineLocate(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const QString field = QStringLiteral("Nazvan1");
    for (auto _ : state) {
        // The value is made outside the timing, so building the name does not count as part of the
        // search.
        const QVariant name = data::nameOf(ws.keys.lookup());
        bool found = false;
        timed(state, [&] { found = table->locate(field, name); });
        check(found, "Locate found nothing");
    }
}

namespace {

// The four fields a grid's current row shows (the key, the name, the category, the price),
// read after each move.
struct FourFields {
    explicit FourFields(Table& table) : fields{table.field(0), table.field(2), table.field(1), table.field(5)} {}
    void read() const
    {
        for (const Field& field : fields)
            benchmark::DoNotOptimize(field.value());
    }
    Field fields[4];
};

}  // namespace

void engineFindKeyFields(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const FourFields fields(*table);
    for (auto _ : state) {
        const QVariantList key{ws.keys.lookup()};
        bool found = false;
        timed(state, [&] {
            found = table->findKey(key);
            fields.read();
        });
        check(found, "FindKey found nothing");
        check(table->field(0).asInteger() == key[0].toInt(), "FindKey went to another row");
    }
}

void engineLocateFields(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const QString field = QStringLiteral("Nazvan1");
    const FourFields fields(*table);
    for (auto _ : state) {
        const int key = ws.keys.lookup();
        const QVariant name = data::nameOf(key);
        bool found = false;
        timed(state, [&] {
            found = table->locate(field, name);
            fields.read();
        });
        check(found, "Locate found nothing");
        check(table->field(0).asInteger() == key, "Locate went to another row");
    }
}

// The price has no index: the first row with it in key order, which lies at a place the key
// decides (up to 100,000 rows each price is one row's; at a million about ten rows share one).
void engineLocateUnindexed(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    // Opened without asking for a count, unlike the lookups through an index, so reading the row
    // list is not forced here.
    table->open();
    const QString field = QStringLiteral("Cena");
    std::mt19937 random(ws.rows);  // both sides search the same prices
    for (auto _ : state) {
        const int key = 1 + int(random() % quint32(ws.rows));
        bool found = false;
        timed(state, [&] { found = table->locate(field, data::priceOf(key)); });
        check(found, "Locate by the price found nothing");
        // The drawn row has this price itself, so the first match cannot lie after it. At a
        // million rows keys 1 and 100001 both cost 405.03, and a search for key 100001's price
        // must not end beyond that key.
        check(table->fieldByName(QStringLiteral("Lek_id")).asInteger() <= key, "Locate by the price passed a match");
    }
}

void engineMasterMove(benchmark::State& state, Workspace& ws, const char* masterFile, const char* detailFile)
{
    EngineTables engine(ws.location);
    auto master = engine.make(masterFile);
    auto detail = engine.make(detailFile, QStringLiteral("kat"));
    DataSource source;
    source.setDataSet(master.get());
    detail->setMasterSource(&source);
    detail->setMasterFields(QStringLiteral("Id_kategor"));
    master->open();
    detail->open();
    const Field name = detail->field(2);
    for (auto _ : state) {
        if (master->recNo() >= master->recordCount())
            master->first();
        int count = 0;
        timed(state, [&] {
            master->next();
            count = detail->recordCount();
            benchmark::DoNotOptimize(name.value());
        });
        check(count > 0, "empty detail");
    }
    detail->close();
}

void engineInsert(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    for (auto _ : state) {
        const QVariantList values = ws.newRow(ws.keys.fresh());
        timed(state, [&] {
            table->insert();
            // Fields are filled by position, so newRow() and the table's field order have to
            // agree.
            for (int i = 0; i < values.size(); ++i)
                table->field(i).setValue(values[i]);
            table->post();
        });
        // After post() the cursor has to be on the inserted row, even though the new key lies
        // above the original ones.
        check(table->field(0).asInteger() == values[0].toInt(), "the cursor is not on the new row");
    }
}

// The row to edit or delete: a lookup key for a price edit, a spare one for the others.
void engineChange(benchmark::State& state, Workspace& ws, const char* what)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const std::string kind = what;
    for (auto _ : state) {
        // The same choice of pools as in rawChange(), so both sides change rows of the same kind.
        const int key = kind == "edit" ? ws.keys.lookup() : ws.keys.spare();
        // Finding the row is preparation and stays outside the timing, as the row id lookup does
        // on the raw side.
        check(table->findKey({key}), "FindKey found nothing");
        const int newKey = kind == "edit-key" ? ws.keys.fresh() : 0;
        timed(state, [&] {
            if (kind == "delete") {
                table->deleteRecord();
                // Leaves the timed lambda, not the benchmark; a delete needs no post().
                return;
            }
            table->edit();
            if (kind == "edit")
                table->field(5).setValue(data::priceOf(key) + 1);
            else
                table->field(0).setValue(newKey);
            table->post();
        });
        if (kind == "edit-key")
            check(table->field(0).asInteger() == newKey, "the cursor is not on the edited row");
    }
}

void engineNext(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    // The fields are looked up once and follow the cursor. Their order, Lek_id, Nazvan1,
    // Id_kategor, Cena, is that of the raw select.
    const Field fields[] = {table->field(0), table->field(2), table->field(1), table->field(5)};
    for (auto _ : state) {
        // Returning to the first row is untimed, so the timed part is again a single step.
        if (table->eof())
            table->first();
        timed(state, [&] {
            table->next();
            for (const Field& field : fields)
                benchmark::DoNotOptimize(field.value());
        });
    }
}

// Another connection on the same alias (another workstation) saves one row before each click:
// by turns it deletes a row from the middle of the key order and puts it back, so that each
// click finds one row to take out or to place, and the table stays as it was. The other side
// clicks the same way with nothing changed. Between the change and the click the user action
// ends (the event loop turns), as between two clicks of a user.
void engineClickAfterChange(benchmark::State& state, Workspace& ws, bool findKey, bool changed)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const auto elsewhere = engine::locateStore(kAlias, ws.location)->open(QLatin1String(data::medicinesFile),
                                                                           TableStore::LockMode::Shared);
    const Field fields[] = {table->field(0), table->field(2), table->field(1), table->field(5)};
    int away = 0;  // the key of the row deleted by the last change, 0 when none is
    for (auto _ : state) {
        if (table->eof())
            table->first();
        if (changed && away == 0) {
            away = ws.keys.spare();
            const std::optional<qint64> row = elsewhere->selectFirst({}, {{0, away, false}});
            check(row.has_value(), "the row to delete is missing");
            elsewhere->deleteRow(*row);
        } else if (changed) {
            elsewhere->insertRow(ws.newRow(away));
            away = 0;
        }
        QCoreApplication::processEvents();
        const QVariantList key{ws.keys.lookup()};
        bool found = true;
        timed(state, [&] {
            if (findKey)
                found = table->findKey(key);
            else
                table->next();
            for (const Field& field : fields)
                benchmark::DoNotOptimize(field.value());
        });
        check(found, "FindKey found nothing");
    }
    if (away != 0)
        elsewhere->insertRow(ws.newRow(away));
}

// Complementary conditions with the same limit that rawFilter() binds, so both sides let the same
// prices through.
const char* const kFilters[2] = {"Cena > 500", "Cena <= 500"};

void engineFilter(benchmark::State& state, Workspace& ws, const char* name)
{
    EngineTables engine(ws.location);
    auto table = engine.make(name);
    openShown(*table);
    // Filtering is switched on before the loop, so that setFilter() takes effect by itself in the
    // timed part.
    table->setFiltered(true);
    int turn = 0;
    for (auto _ : state) {
        const QString filter = QLatin1String(kFilters[turn++ % 2]);
        timed(state, [&] { table->setFilter(filter); });
        check(table->recordCount() > ws.rows / 4, "the filter let too few rows through");
    }
}

// "kat" dropped the way the windows drop it (the data module's DropIndex): a look at the
// index list, an opening that switches to the primary key, an exclusive opening for the
// drop. Put back afterwards, untimed.
void engineDropIndex(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.location);
    auto table = engine.make(data::medicinesFile, QStringLiteral("kat"));
    // Position 1 in medicineIndexes() is "kat"; its definition is used both to drop the index and
    // to rebuild it.
    const IndexDef kat = data::medicineIndexes()[1];
    for (auto _ : state) {
        timed(state, [&] {
            table->open();
            benchmark::DoNotOptimize(table->indexDefs().size());
            table->close();
            table->open();
            // The table has to leave "kat" before the index can be deleted, and it is closed
            // before it is opened again for exclusive use.
            table->setIndexName(QString());
            table->close();
            table->setExclusive(true);
            table->open();
            table->deleteIndex(kat.name);
            table->close();
            table->updateIndexDefs();
        });
        // Restores what the next iteration starts from: shared access, the index in place and the
        // table set to use it.
        table->setExclusive(false);
        table->addIndex(kat.name, kat.fields, kat.options);
        table->setIndexName(kat.name);
    }
}

}  // namespace bench
