/*
 * Holds the raw SQLite side of the table benchmarks and registers each operation as a pair of
 * bodies under one id. A raw body opens its own connection, draws keys from the shared Workspace,
 * runs its statement inside timed() and checks the outcome outside it, so that a lookup that finds
 * nothing fails instead of counting as fast. The bodies work on the same files, and inserts, edits
 * and deletes stay in them, which is why the keys come from separate supplies: lookup() for rows
 * that must be there, spare() for rows to take away, fresh() for new ones.
 */
#include "BenchData.h"
#include "Benchmarks.h"
#include "EngineOperations.h"
#include "RawSqlite.h"

#include "engine/dataset/Collation.h"
#include "engine/storage/sqlite/TableSchema.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <random>
#include <tuple>
#include <sqlite3.h>

// Every operation twice: through the engine on a folder alias, and through raw SQLite
// prepared statements doing the same job on the same file. Only the operation itself is
// timed (manual time); the preparation of each iteration (picking a key, positioning the
// cursor) is not.

namespace bench {

using namespace engine;

namespace {

QString fileOf(const Workspace& ws, const char* name) { return QDir(ws.location).filePath(QLatin1String(name)); }
QString medicinesOf(const Workspace& ws) { return fileOf(ws, data::medicinesFile); }

// "$id" is the row id column; as the last sort term it settles the order of rows with equal keys.
const std::string kOrderedIds = R"(SELECT "$id" FROM data ORDER BY "Lek_id", "$id")";
const std::string kIdOfKey = R"(SELECT "$id" FROM data WHERE "Lek_id" = ? ORDER BY "Lek_id", "$id" LIMIT 1)";
const std::string kWholeRow =
    R"(SELECT "Lek_id", "Id_kategor", "Nazvan1", "Nazvan2", "Nazvan3", "Cena" FROM data WHERE "$id" = ?)";

// Returns the row id for a key that must exist; a missing one fails the check. The id is read
// before the reset, which ends the current row, and without the reset SQLite would refuse the next
// bind on this statement.
qint64 rawIdOf(RawSqlite& raw, int key)
{
    sqlite3_stmt* select = raw.statement(kIdOfKey);
    sqlite3_bind_int64(select, 1, key);
    check(raw.step(select), "raw key not found");
    const qint64 id = sqlite3_column_int64(select, 0);
    sqlite3_reset(select);
    return id;
}

// Copies the text into a QString, so the result outlasts the next step or reset, which SQLite's
// own pointer does not.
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
    // The column numbers follow kWholeRow: 0 and 1 are the key and category, 2 to 4 the names, 5
    // the price. DoNotOptimize() keeps the compiler from dropping reads whose results nobody uses.
    benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
    benchmark::DoNotOptimize(sqlite3_column_int64(select, 1));
    for (int column = 2; column <= 4; ++column)
        benchmark::DoNotOptimize(columnText(select, column));
    benchmark::DoNotOptimize(sqlite3_column_double(select, 5));
    sqlite3_reset(select);
}

// Steps the statement to its end and collects column 0, so parameters must be bound beforehand. No
// rows give an empty vector; the reset leaves the statement ready for another run.
std::vector<qint64> rawIds(RawSqlite& raw, sqlite3_stmt* select)
{
    std::vector<qint64> ids;
    while (raw.step(select))
        ids.push_back(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    return ids;
}

// --- The operations ------------------------------------------------------------------------

void rawOpen(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    for (auto _ : state) {
        std::vector<qint64> ids;
        timed(state, [&] { ids = rawIds(raw, raw.statement(kOrderedIds)); });
        // Half the rows are enough, because other bodies insert into and delete from this file and
        // the exact count is not fixed.
        check(int(ids.size()) >= ws.rows / 2, "rows missing");
    }
}

void rawFindKeyOpened(benchmark::State& state, Workspace& ws)
{
    for (auto _ : state) {
        // A new connection for each iteration, opened outside the timing, so the lookup starts
        // without pages cached by earlier iterations and also pays for asking for its two
        // statements.
        RawSqlite raw(medicinesOf(ws));
        const int key = ws.keys.lookup();
        timed(state, [&] { rawReadRow(raw, rawIdOf(raw, key)); });
    }
}

// After a re-read the raw side scans its ordered ids too (untimed), so that both look up
// with the caches the scan left.
void rawFindKey(benchmark::State& state, Workspace& ws, bool afterReread)
{
    RawSqlite raw(medicinesOf(ws));
    for (auto _ : state) {
        if (afterReread)
            benchmark::DoNotOptimize(rawIds(raw, raw.statement(kOrderedIds)));
        // Only the row id is looked up here; rawFindKeyOpened also reads the row.
        const int key = ws.keys.lookup();
        qint64 id = -1;
        timed(state, [&] { id = rawIdOf(raw, key); });
        check(id > 0, "raw lookup found nothing");
    }
}

// Raw SQLite's own FindKey (the key's row id and the row) after another connection saved one
// row, beside the same lookup with nothing changed: what SQLite itself pays when its page cache
// goes with another connection's commit. The other connection deletes a row and puts it back by
// turns, as for the engine's click.
void rawFindKeyAfterChange(benchmark::State& state, Workspace& ws, bool changed)
{
    RawSqlite raw(medicinesOf(ws));
    RawSqlite other(medicinesOf(ws));
    // The key of the row now missing from the table, or 0 when none is. The first iteration
    // deletes a row and sets it, the second puts the row back and clears it, the third deletes
    // another, and so on.
    int away = 0;
    QVariantList awayRow;
    for (auto _ : state) {
        if (changed && away == 0) {
            away = ws.keys.spare();
            // SELECT * yields the values in the table's column order, "$id" among them, which is
            // the order the INSERT without a column list needs to restore the same row.
            sqlite3_stmt* select = other.statement(R"(SELECT * FROM data WHERE "Lek_id" = ?)");
            RawSqlite::bindAll(select, {away});
            check(other.step(select), "the row to delete is missing");
            awayRow.clear();
            for (int i = 0; i < sqlite3_column_count(select); ++i) {
                // Each value is kept by its stored type, so that the row goes back with integers,
                // floats and nulls as they were and not as text.
                switch (sqlite3_column_type(select, i)) {
                case SQLITE_INTEGER: awayRow << qint64(sqlite3_column_int64(select, i)); break;
                case SQLITE_FLOAT: awayRow << sqlite3_column_double(select, i); break;
                case SQLITE_NULL: awayRow << QVariant(); break;
                default: awayRow << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, i)));
                }
            }
            sqlite3_reset(select);
            sqlite3_stmt* remove = other.statement(R"(DELETE FROM data WHERE "Lek_id" = ?)");
            RawSqlite::bindAll(remove, {away});
            other.runInTransaction(remove);
        } else if (changed) {
            // One mark for each saved value: three values would give "?,?,?".
            QStringList marks;
            for (int i = 0; i < awayRow.size(); ++i)
                marks << QStringLiteral("?");
            sqlite3_stmt* insert = other.statement(("INSERT INTO data VALUES (" + marks.join(u',') + ")").toStdString());
            RawSqlite::bindAll(insert, awayRow);
            other.runInTransaction(insert);
            away = 0;
        }
        // The key must not be the one just deleted, or rawIdOf() would fail; spare() therefore has
        // to give keys that lookup() does not.
        const int key = ws.keys.lookup();
        timed(state, [&] { rawReadRow(raw, rawIdOf(raw, key)); });
    }
    // An odd number of iterations ends with a row deleted; putting it back leaves the table whole
    // for the bodies that run later.
    if (away != 0) {
        QStringList marks;
        for (int i = 0; i < awayRow.size(); ++i)
            marks << QStringLiteral("?");
        sqlite3_stmt* insert = other.statement(("INSERT INTO data VALUES (" + marks.join(u',') + ")").toStdString());
        RawSqlite::bindAll(insert, awayRow);
        other.runInTransaction(insert);
    }
}

void rawLocate(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    // Field 2 is Nazvan1. The search goes by its sort-key column, not by the text itself, and the
    // false here must agree with the false given to sortKey() below, or the keys would not match
    // the stored ones.
    const QString column = TableSchema(data::medicineFields()).keyColumn(2, false);
    const std::string sql = QStringLiteral(R"(SELECT "$id" FROM data WHERE %1 = ? ORDER BY %1, "$id" LIMIT 1)")
                                .arg(column)
                                .toStdString();
    for (auto _ : state) {
        // The sort key is computed before the timing. It has to live until the reset, because
        // SQLITE_STATIC tells SQLite to use the buffer without copying it.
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

// The four fields the engine reads: the key, the name (decoded), the category, the price.
void readFourColumns(sqlite3_stmt* select, int first)
{
    benchmark::DoNotOptimize(sqlite3_column_int64(select, first));
    benchmark::DoNotOptimize(columnText(select, first + 1));
    benchmark::DoNotOptimize(sqlite3_column_int64(select, first + 2));
    benchmark::DoNotOptimize(sqlite3_column_double(select, first + 3));
}

// SQLite's own lookup of the row by the key's index, its id and four fields in one statement.
void rawFindKeyFields(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    const std::string sql =
        R"(SELECT "$id", "Lek_id", "Nazvan1", "Id_kategor", "Cena" FROM data WHERE "Lek_id" = ? ORDER BY "Lek_id", "$id" LIMIT 1)";
    for (auto _ : state) {
        const int key = ws.keys.lookup();
        bool found = false;
        timed(state, [&] {
            sqlite3_stmt* select = raw.statement(sql);
            sqlite3_bind_int64(select, 1, key);
            found = raw.step(select);
            if (found) {
                benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
                readFourColumns(select, 1);
            }
            // The reset comes after the columns are read, since it ends the row they belong to.
            sqlite3_reset(select);
        });
        check(found, "raw lookup found nothing");
    }
}

// The same on the name's sort-key index.
void rawLocateFields(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    const QString column = TableSchema(data::medicineFields()).keyColumn(2, false);
    const std::string sql =
        QStringLiteral(
            R"(SELECT "$id", "Lek_id", "Nazvan1", "Id_kategor", "Cena" FROM data WHERE %1 = ? ORDER BY %1, "$id" LIMIT 1)")
            .arg(column)
            .toStdString();
    for (auto _ : state) {
        // The name is rebuilt from the key, as when the table was generated: key 1 gives
        // "брабрапра 1", which is then turned into its sort key.
        const QByteArray key = sortKey(data::nameOf(ws.keys.lookup()), false).toUtf8();
        bool found = false;
        timed(state, [&] {
            sqlite3_stmt* select = raw.statement(sql);
            sqlite3_bind_text(select, 1, key.constData(), int(key.size()), SQLITE_STATIC);
            found = raw.step(select);
            if (found) {
                benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
                readFourColumns(select, 1);
            }
            sqlite3_reset(select);
        });
        check(found, "raw locate found nothing");
    }
}

// SQLite's own plan for the same query: it walks the key index, fetching each row.
void rawLocateUnindexed(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    const std::string sql = R"(SELECT "$id" FROM data WHERE "Cena" = ? ORDER BY "Lek_id", "$id" LIMIT 1)";
    // Seeded with the row count, so runs on tables of one size search for the same prices in the
    // same order.
    std::mt19937 random(ws.rows);
    for (auto _ : state) {
        // The price of a key from 1 to rows. There are only 100,000 different prices, so in larger
        // tables several rows share one; LIMIT 1 ends the walk at the first in key order, and the
        // time depends on how far along that row lies.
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

// Moves the master one row on and reads what the detail then shows: the ids of its rows and the
// first row in full. Master and detail are separate files, hence two connections.
void rawMasterMove(benchmark::State& state, Workspace& ws, const char* masterFile, const char* detailFile)
{
    RawSqlite masterRaw(fileOf(ws, masterFile));
    RawSqlite detailRaw(fileOf(ws, detailFile));
    const std::vector<qint64> masterIds =
        rawIds(masterRaw, masterRaw.statement(R"(SELECT "$id" FROM data ORDER BY "Id_kategor", "$id")"));
    const std::string masterKey = R"(SELECT "Id_kategor" FROM data WHERE "$id" = ?)";
    const std::string detailIds =
        R"(SELECT "$id" FROM data WHERE "Id_kategor" = ? ORDER BY "Id_kategor", "$id")";
    size_t position = 0;
    for (auto _ : state) {
        // Advances before use, so the first move goes to the second master row, and after the last
        // one it wraps to the first. The list must not be empty; the generator makes at least one
        // category.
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
            // front() needs a row; an empty detail is reported by the check after the timing.
            if (!ids.empty())
                rawReadRow(detailRaw, ids.front());
        });
        check(count > 0, "raw empty detail");
    }
}

void rawInsert(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    const TableSchema schema(data::medicineFields());
    const std::string sql = schema.insertSql().toStdString();
    for (auto _ : state) {
        // SQL and values come from the same schema object, so their order agrees. A fresh key
        // keeps the unique primary index satisfied, and the rows stay in the table, which grows
        // with each iteration.
        const QVariantList params = schema.insertParams(ws.newRow(ws.keys.fresh()));
        timed(state, [&] {
            sqlite3_stmt* insert = raw.statement(sql);
            RawSqlite::bindAll(insert, params);
            // Every insert has its own transaction, so the commit is part of the measured time.
            raw.runInTransaction(insert);
        });
    }
}

// `what` is "delete" or "edit"; anything else changes the key. The row is found by key before the
// timing, and the timed statement addresses it by its id.
void rawChange(benchmark::State& state, Workspace& ws, const char* what)
{
    RawSqlite raw(medicinesOf(ws));
    const std::string kind = what;
    const std::string sql = kind == "delete" ? R"(DELETE FROM data WHERE "$id" = ?)"
                            : kind == "edit" ? R"(UPDATE data SET "Cena" = ? WHERE "$id" = ?)"
                                             : R"(UPDATE data SET "Lek_id" = ? WHERE "$id" = ?)";
    for (auto _ : state) {
        // An edit leaves the row under its key, so a lookup key can serve again. The other two
        // make the old key disappear and therefore use up a spare one.
        const int key = kind == "edit" ? ws.keys.lookup() : ws.keys.spare();
        const qint64 id = rawIdOf(raw, key);
        // The values follow the question marks of the SQL above: the new value first, the id last.
        // Editing key 1 sets 405.03 + 1 = 406.03, and doing so again writes the same price.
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

void rawNext(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    // The statement stays open across the iterations, so each one times a single step to the
    // following row and the reading of its fields.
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
        // At the end of the table the walk starts over; the iteration that meets the end times a
        // step without a row.
        if (!ready)
            sqlite3_reset(select);
    }
    // The loop usually stops in the middle of the walk; the reset ends the read that would
    // otherwise stay open.
    sqlite3_reset(select);
}

// SQLite's own plan for the query: it walks the key index.
void rawFilter(benchmark::State& state, Workspace& ws, const char* file)
{
    RawSqlite raw(fileOf(ws, file));
    // Two opposite conditions, used by turns. Prices spread over 0.00 to 999.99, so about half the
    // rows pass either one, and the check below asks for more than a quarter.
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

void rawDropIndex(benchmark::State& state, Workspace& ws)
{
    RawSqlite raw(medicinesOf(ws));
    for (auto _ : state) {
        timed(state, [&] { raw.runInTransaction(raw.statement(R"(DROP INDEX "ix$kat")")); });
        // The index is built again outside the timing, so that the next iteration has one to drop
        // and the file keeps it afterwards. Its name and column must stay those of the index
        // dropped above.
        raw.runInTransaction(raw.statement(R"(CREATE INDEX "ix$kat" ON data ("Id_kategor"))"));
    }
}

}  // namespace

void registerEngineBenchmarks(const Options& options, int rows, const QString& directory)
{
    // One Workspace for all pairs of this size, so they draw keys from the same supplies and a
    // spare key used up by one body is not handed to another as unused.
    const auto ws = std::make_shared<Workspace>(Workspace{rows, directory, Keys(rows)});
    const auto pair = [&](const std::string& id, int usual, Body engine, Body raw) {
        addPair(options, ws, id, usual, std::move(engine), std::move(raw));
    };
    using namespace std::placeholders;
    // The lookups by key, name and price come before the pairs that change rows for good: insert,
    // edit, edit-key and delete.
    pair("open", 3, engineOpen, rawOpen);
    pair("findkey-opened", 20, engineFindKeyOpened, rawFindKeyOpened);
    // bind() fixes the extra arguments and leaves the two a Body takes, the state and the
    // workspace.
    pair("findkey-first", 3, std::bind(engineFindKey, _1, _2, true), std::bind(rawFindKey, _1, _2, true));
    pair("findkey", 2000, std::bind(engineFindKey, _1, _2, false), std::bind(rawFindKey, _1, _2, false));
    pair("locate", 2000, engineLocate, rawLocate);
    pair("findkey-fields", 2000, engineFindKeyFields, rawFindKeyFields);
    pair("locate-fields", 2000, engineLocateFields, rawLocateFields);
    pair("locate-unindexed", rows >= 1000000 ? 3 : 20, engineLocateUnindexed, rawLocateUnindexed);
    for (const auto& [id, master, detail] : {std::tuple{"master", data::categoriesFile, data::medicinesFile},
                                             {"master-1000", data::groupsFile, data::groupedMedicinesFile}})
        pair(id, 300, std::bind(engineMasterMove, _1, _2, master, detail), std::bind(rawMasterMove, _1, _2, master, detail));
    pair("insert", 10, engineInsert, rawInsert);
    for (const char* kind : {"edit", "edit-key", "delete"})
        pair(kind, 10, std::bind(engineChange, _1, _2, kind), std::bind(rawChange, _1, _2, kind));
    pair("next", 5000, engineNext, rawNext);
    // Both sides are raw SQLite here: the place of the engine holds the lookup after another
    // connection's change, the other the same lookup with nothing changed.
    pair("findkey-changed-raw", 300, std::bind(rawFindKeyAfterChange, _1, _2, true),
         std::bind(rawFindKeyAfterChange, _1, _2, false));
    // Both sides are the engine here, with the change and without it.
    for (const auto& [id, findKey] : {std::pair{"findkey-changed", true}, {"next-changed", false}})
        pair(id, 300, std::bind(engineClickAfterChange, _1, _2, findKey, true),
             std::bind(engineClickAfterChange, _1, _2, findKey, false));
    // A body run for a single iteration gets only as far as the first condition of rawFilter,
    // prices above 500; three iterations run the first, the second and the first again.
    const int filterIterations = rows >= 1000000 ? 1 : 3;
    for (const auto& [id, file] : {std::pair{"filter", data::medicinesFile}, {"filter-sorted", data::sortedMedicinesFile}})
        pair(id, filterIterations, std::bind(engineFilter, _1, _2, file), std::bind(rawFilter, _1, _2, file));
    pair("drop-index", rows >= 1000000 ? 1 : 3, engineDropIndex, rawDropIndex);
}

}  // namespace bench
