#include "BenchData.h"
#include "Benchmarks.h"
#include "RawSqlite.h"
#include "ResultTable.h"

#include "engine/Stores.h"
#include "engine/dataset/Collation.h"
#include "engine/dataset/DataSource.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Field.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"
#include "engine/storage/sqlite/TableSchema.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

// Every operation twice: through the engine, and through raw SQLite prepared statements
// doing the same job on the same file. Only the operation itself is timed (manual time);
// the preparation of each iteration (picking a key, positioning the cursor) is not.

namespace bench {

using namespace engine;

namespace {

const QString kAlias = QStringLiteral("bench");

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

template <typename Action>
void timed(benchmark::State& state, Action&& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The keys the benchmarks of one size draw from: lookups from the lower half; rows that
// deletes and key edits take away from the upper half; new rows get keys above every row.
class Keys {
public:
    explicit Keys(int rows) : nextFresh_(rows + 1)
    {
        std::mt19937 random(rows);
        for (int key = 1; key <= rows; ++key)
            (key <= rows / 2 ? lookups_ : spares_).push_back(key);
        std::shuffle(lookups_.begin(), lookups_.end(), random);
        std::shuffle(spares_.begin(), spares_.end(), random);
    }
    int lookup() { return lookups_[next_++ % lookups_.size()]; }
    int spare()
    {
        check(!spares_.empty(), "no spare keys left");
        const int key = spares_.back();
        spares_.pop_back();
        return key;
    }
    int fresh() { return nextFresh_++; }

private:
    std::vector<int> lookups_, spares_;
    size_t next_ = 0;
    int nextFresh_;
};

struct Workspace {
    int rows;
    QString dir;
    Keys keys;
    QString medicines() const { return QDir(dir).filePath(QLatin1String(data::medicinesFile)); }
    QString categories() const { return QDir(dir).filePath(QLatin1String(data::categoriesFile)); }
    QString file(const char* name) const { return QDir(dir).filePath(QLatin1String(name)); }
    QVariantList newRow(int key) const
    {
        return {key, data::categoryOf(key, rows), data::nameOf(key), data::nameOf(key + 1), data::nameOf(key + 2),
                data::priceOf(key)};
    }
};

// A session on the working directory; its tables must go before it.
struct EngineTables {
    explicit EngineTables(const QString& dir) : session(configFor(dir), engine::locateStore) {}
    static EngineConfig configFor(const QString& dir)
    {
        EngineConfig config;
        config.addAlias(kAlias, dir);
        return config;
    }
    std::unique_ptr<Table> make(const char* file, const QString& index = {})
    {
        auto table = std::make_unique<Table>(session);
        table->setName(QStringLiteral("tab"));
        table->setDatabaseName(kAlias);
        table->setTableName(QLatin1String(file));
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

// --- Raw SQLite statements on the medicines ----------------------------------------------

const std::string kOrderedIds = R"(SELECT "$id" FROM data ORDER BY "Lek_id", "$id")";
const std::string kIdOfKey = R"(SELECT "$id" FROM data WHERE "Lek_id" = ? ORDER BY "Lek_id", "$id" LIMIT 1)";
const std::string kWholeRow =
    R"(SELECT "Lek_id", "Id_kategor", "Nazvan1", "Nazvan2", "Nazvan3", "Cena" FROM data WHERE "$id" = ?)";

qint64 rawIdOf(RawSqlite& raw, int key)
{
    sqlite3_stmt* select = raw.statement(kIdOfKey);
    sqlite3_bind_int64(select, 1, key);
    check(raw.step(select), "raw key not found");
    const qint64 id = sqlite3_column_int64(select, 0);
    sqlite3_reset(select);
    return id;
}

QString columnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Reads a whole row the way a window needs it: numbers and decoded text.
void rawReadRow(RawSqlite& raw, qint64 id)
{
    sqlite3_stmt* select = raw.statement(kWholeRow);
    sqlite3_bind_int64(select, 1, id);
    check(raw.step(select), "raw row not found");
    benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
    benchmark::DoNotOptimize(sqlite3_column_int64(select, 1));
    for (int column = 2; column <= 4; ++column)
        benchmark::DoNotOptimize(columnText(select, column));
    benchmark::DoNotOptimize(sqlite3_column_double(select, 5));
    sqlite3_reset(select);
}

std::vector<qint64> rawIds(RawSqlite& raw, sqlite3_stmt* select)
{
    std::vector<qint64> ids;
    while (raw.step(select))
        ids.push_back(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    return ids;
}

// --- The operations ------------------------------------------------------------------------

// The row list is read when first needed; a count needs it.
void engineOpen(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.dir);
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

void rawOpen(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(ws.medicines());
    for (auto _ : state) {
        std::vector<qint64> ids;
        timed(state, [&] { ids = rawIds(raw, raw.statement(kOrderedIds)); });
        check(int(ids.size()) >= ws.rows / 2, "rows missing");
    }
}

void engineFindKey(benchmark::State& state, Workspace& ws, bool afterReread)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    for (auto _ : state) {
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
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile);
    for (auto _ : state) {
        table->open();
        const QVariantList key{ws.keys.lookup()};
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

void rawFindKeyOpened(benchmark::State& state, Workspace& ws)
{
    for (auto _ : state) {
        RawSqlite raw(ws.medicines());
        const int key = ws.keys.lookup();
        timed(state, [&] { rawReadRow(raw, rawIdOf(raw, key)); });
    }
}

// After a re-read the raw side scans its ordered ids too (untimed), so that both look up
// with the caches the scan left.
void rawFindKey(benchmark::State& state, Workspace& ws, bool afterReread)
{
    RawSqlite raw(ws.medicines());
    for (auto _ : state) {
        if (afterReread)
            benchmark::DoNotOptimize(rawIds(raw, raw.statement(kOrderedIds)));
        const int key = ws.keys.lookup();
        qint64 id = -1;
        timed(state, [&] { id = rawIdOf(raw, key); });
        check(id > 0, "raw lookup found nothing");
    }
}

void engineLocate(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const QString field = QStringLiteral("Nazvan1");
    for (auto _ : state) {
        const QVariant name = data::nameOf(ws.keys.lookup());
        bool found = false;
        timed(state, [&] { found = table->locate(field, name); });
        check(found, "Locate found nothing");
    }
}

void rawLocate(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(ws.medicines());
    const QString column = TableSchema(data::medicineFields()).keyColumn(2, false);
    const std::string sql = QStringLiteral(R"(SELECT "$id" FROM data WHERE %1 = ? ORDER BY %1, "$id" LIMIT 1)")
                                .arg(column)
                                .toStdString();
    for (auto _ : state) {
        const QByteArray key = sortKey(data::nameOf(ws.keys.lookup()), false).toUtf8();
        bool found = false;
        timed(state, [&] {
            sqlite3_stmt* select = raw.statement(sql);
            sqlite3_bind_text(select, 1, key.constData(), int(key.size()), SQLITE_STATIC);
            found = raw.step(select);
            sqlite3_reset(select);
        });
        check(found, "raw locate found nothing");
    }
}

// The price has no index: the first row with it in key order, which lies at a place the key
// decides (up to 100,000 rows each price is one row's; at a million about ten rows share one).
void engineLocateUnindexed(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile);
    table->open();
    const QString field = QStringLiteral("Cena");
    std::mt19937 random(ws.rows);  // both sides search the same prices
    for (auto _ : state) {
        const int key = 1 + int(random() % quint32(ws.rows));
        bool found = false;
        timed(state, [&] { found = table->locate(field, data::priceOf(key)); });
        check(found, "Locate by the price found nothing");
        check(table->fieldByName(QStringLiteral("Lek_id")).asInteger() <= key, "Locate by the price passed a match");
    }
}

// SQLite's own plan for the same query: it walks the key index, fetching each row.
void rawLocateUnindexed(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(ws.medicines());
    const std::string sql = R"(SELECT "$id" FROM data WHERE "Cena" = ? ORDER BY "Lek_id", "$id" LIMIT 1)";
    std::mt19937 random(ws.rows);
    for (auto _ : state) {
        const double price = data::priceOf(1 + int(random() % quint32(ws.rows)));
        bool found = false;
        timed(state, [&] {
            sqlite3_stmt* select = raw.statement(sql);
            sqlite3_bind_double(select, 1, price);
            found = raw.step(select);
            sqlite3_reset(select);
        });
        check(found, "raw locate by the price found nothing");
    }
}

void engineMasterMove(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.dir);
    auto master = engine.make(data::categoriesFile);
    auto detail = engine.make(data::medicinesFile, QStringLiteral("kat"));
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

void rawMasterMove(benchmark::State& state, Workspace& ws)
{
    RawSqlite masterRaw(ws.categories());
    RawSqlite detailRaw(ws.medicines());
    const std::vector<qint64> masterIds =
        rawIds(masterRaw, masterRaw.statement(R"(SELECT "$id" FROM data ORDER BY "Id_kategor", "$id")"));
    const std::string masterKey = R"(SELECT "Id_kategor" FROM data WHERE "$id" = ?)";
    const std::string detailIds =
        R"(SELECT "$id" FROM data WHERE "Id_kategor" = ? ORDER BY "Id_kategor", "$id")";
    size_t position = 0;
    for (auto _ : state) {
        position = (position + 1) % masterIds.size();
        size_t count = 0;
        timed(state, [&] {
            sqlite3_stmt* key = masterRaw.statement(masterKey);
            sqlite3_bind_int64(key, 1, masterIds[position]);
            check(masterRaw.step(key), "raw master row missing");
            const qint64 category = sqlite3_column_int64(key, 0);
            sqlite3_reset(key);
            sqlite3_stmt* select = detailRaw.statement(detailIds);
            sqlite3_bind_int64(select, 1, category);
            const std::vector<qint64> ids = rawIds(detailRaw, select);
            count = ids.size();
            if (!ids.empty())
                rawReadRow(detailRaw, ids.front());
        });
        check(count > 0, "raw empty detail");
    }
}

void engineInsert(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    for (auto _ : state) {
        const QVariantList values = ws.newRow(ws.keys.fresh());
        timed(state, [&] {
            table->insert();
            for (int i = 0; i < values.size(); ++i)
                table->field(i).setValue(values[i]);
            table->post();
        });
        check(table->field(0).asInteger() == values[0].toInt(), "the cursor is not on the new row");
    }
}

void rawInsert(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(ws.medicines());
    const TableSchema schema(data::medicineFields());
    const std::string sql = schema.insertSql().toStdString();
    for (auto _ : state) {
        const QVariantList params = schema.insertParams(ws.newRow(ws.keys.fresh()));
        timed(state, [&] {
            sqlite3_stmt* insert = raw.statement(sql);
            RawSqlite::bindAll(insert, params);
            raw.runInTransaction(insert);
        });
    }
}

// The row to edit or delete: a lookup key for a price edit, a spare one for the others.
void engineChange(benchmark::State& state, Workspace& ws, const char* what)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const std::string kind = what;
    for (auto _ : state) {
        const int key = kind == "edit" ? ws.keys.lookup() : ws.keys.spare();
        check(table->findKey({key}), "FindKey found nothing");
        const int newKey = kind == "edit-key" ? ws.keys.fresh() : 0;
        timed(state, [&] {
            if (kind == "delete") {
                table->deleteRecord();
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

void rawChange(benchmark::State& state, Workspace& ws, const char* what)
{
    RawSqlite raw(ws.medicines());
    const std::string kind = what;
    const std::string sql = kind == "delete" ? R"(DELETE FROM data WHERE "$id" = ?)"
                            : kind == "edit" ? R"(UPDATE data SET "Cena" = ? WHERE "$id" = ?)"
                                             : R"(UPDATE data SET "Lek_id" = ? WHERE "$id" = ?)";
    for (auto _ : state) {
        const int key = kind == "edit" ? ws.keys.lookup() : ws.keys.spare();
        const qint64 id = rawIdOf(raw, key);
        const QVariantList params = kind == "delete" ? QVariantList{id}
                                    : kind == "edit" ? QVariantList{data::priceOf(key) + 1, id}
                                                     : QVariantList{ws.keys.fresh(), id};
        timed(state, [&] {
            sqlite3_stmt* change = raw.statement(sql);
            RawSqlite::bindAll(change, params);
            raw.runInTransaction(change);
        });
    }
}

void engineNext(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile);
    openShown(*table);
    const Field fields[] = {table->field(0), table->field(2), table->field(1), table->field(5)};
    for (auto _ : state) {
        if (table->eof())
            table->first();
        timed(state, [&] {
            table->next();
            for (const Field& field : fields)
                benchmark::DoNotOptimize(field.value());
        });
    }
}

void rawNext(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(ws.medicines());
    sqlite3_stmt* select =
        raw.statement(R"(SELECT "Lek_id", "Nazvan1", "Id_kategor", "Cena" FROM data ORDER BY "Lek_id", "$id")");
    for (auto _ : state) {
        bool ready = false;
        timed(state, [&] {
            ready = raw.step(select);
            if (ready) {
                benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
                benchmark::DoNotOptimize(columnText(select, 1));
                benchmark::DoNotOptimize(sqlite3_column_int64(select, 2));
                benchmark::DoNotOptimize(sqlite3_column_double(select, 3));
            }
        });
        if (!ready)
            sqlite3_reset(select);
    }
    sqlite3_reset(select);
}

const char* const kFilters[] = {"Cena > 500", "Cena <= 500"};

void engineFilter(benchmark::State& state, Workspace& ws, const char* file)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(file);
    openShown(*table);
    table->setFiltered(true);
    int turn = 0;
    for (auto _ : state) {
        const QString filter = QLatin1String(kFilters[turn++ % 2]);
        timed(state, [&] { table->setFilter(filter); });
        check(table->recordCount() > ws.rows / 4, "the filter let too few rows through");
    }
}

// SQLite's own plan for the query: it walks the key index.
void rawFilter(benchmark::State& state, Workspace& ws, const char* file)
{
    RawSqlite raw(ws.file(file));
    const std::string sql[] = {R"(SELECT "$id" FROM data WHERE "Cena" > ? ORDER BY "Lek_id", "$id")",
                               R"(SELECT "$id" FROM data WHERE "Cena" <= ? ORDER BY "Lek_id", "$id")"};
    int turn = 0;
    for (auto _ : state) {
        const std::string& text = sql[turn++ % 2];
        size_t count = 0;
        timed(state, [&] {
            sqlite3_stmt* select = raw.statement(text);
            sqlite3_bind_double(select, 1, 500);
            count = rawIds(raw, select).size();
        });
        check(int(count) > ws.rows / 4, "the raw filter let too few rows through");
    }
}

// "kat" dropped the way the windows drop it (the data module's DropIndex): a look at the
// index list, an opening that switches to the primary key, an exclusive opening for the
// drop. Put back afterwards, untimed.
void engineDropIndex(benchmark::State& state, Workspace& ws)
{
    EngineTables engine(ws.dir);
    auto table = engine.make(data::medicinesFile, QStringLiteral("kat"));
    const IndexDef kat = data::medicineIndexes()[1];
    for (auto _ : state) {
        timed(state, [&] {
            table->open();
            benchmark::DoNotOptimize(table->indexDefs().size());
            table->close();
            table->open();
            table->setIndexName(QString());
            table->close();
            table->setExclusive(true);
            table->open();
            table->deleteIndex(kat.name);
            table->close();
            table->updateIndexDefs();
        });
        table->setExclusive(false);
        table->addIndex(kat.name, kat.fields, kat.options);
        table->setIndexName(kat.name);
    }
}

void rawDropIndex(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(ws.medicines());
    for (auto _ : state) {
        timed(state, [&] { raw.runInTransaction(raw.statement(R"(DROP INDEX "ix$kat")")); });
        raw.runInTransaction(raw.statement(R"(CREATE INDEX "ix$kat" ON data ("Id_kategor"))"));
    }
}

using Body = std::function<void(benchmark::State&, Workspace&)>;

void add(const Options& options, const std::shared_ptr<Workspace>& ws, const std::string& id, const char* side,
         int usualIterations, Body body)
{
    auto* registered = benchmark::RegisterBenchmark(
        benchmarkName(id, side, ws->rows).c_str(), [ws, body](benchmark::State& state) {
            try {
                body(state, *ws);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    registered->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(iterations(options, usualIterations))
        ->Repetitions(repetitions(options))
        ->ReportAggregatesOnly(repetitions(options) > 1);
}

}  // namespace

void registerEngineBenchmarks(const Options& options, int rows, const QString& directory)
{
    const auto ws = std::make_shared<Workspace>(Workspace{rows, directory, Keys(rows)});
    const auto pair = [&](const std::string& id, int usual, Body engine, Body raw) {
        add(options, ws, id, "engine", usual, std::move(engine));
        add(options, ws, id, "raw", usual, std::move(raw));
    };
    using namespace std::placeholders;
    pair("open", 3, engineOpen, rawOpen);
    pair("findkey-opened", 20, engineFindKeyOpened, rawFindKeyOpened);
    pair("findkey-first", 3, std::bind(engineFindKey, _1, _2, true), std::bind(rawFindKey, _1, _2, true));
    pair("findkey", 2000, std::bind(engineFindKey, _1, _2, false), std::bind(rawFindKey, _1, _2, false));
    pair("locate", 2000, engineLocate, rawLocate);
    pair("locate-unindexed", rows >= 1000000 ? 3 : 20, engineLocateUnindexed, rawLocateUnindexed);
    pair("master", 300, engineMasterMove, rawMasterMove);
    pair("insert", 10, engineInsert, rawInsert);
    for (const char* kind : {"edit", "edit-key", "delete"})
        pair(kind, 10, std::bind(engineChange, _1, _2, kind), std::bind(rawChange, _1, _2, kind));
    pair("next", 5000, engineNext, rawNext);
    const int filterIterations = rows >= 1000000 ? 1 : 3;
    for (const auto& [id, file] : {std::pair{"filter", data::medicinesFile}, {"filter-sorted", data::sortedMedicinesFile}})
        pair(id, filterIterations, std::bind(engineFilter, _1, _2, file), std::bind(rawFilter, _1, _2, file));
    pair("drop-index", rows >= 1000000 ? 1 : 3, engineDropIndex, rawDropIndex);
}

}  // namespace bench
