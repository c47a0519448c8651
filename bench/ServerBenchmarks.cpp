#include "BenchData.h"
#include "Benchmarks.h"
#include "EngineOperations.h"
#include "RawPostgres.h"

#include "engine/Stores.h"
#include "engine/dataset/Collation.h"
#include "engine/storage/postgres/PgAliasLocation.h"
#include "engine/storage/postgres/PgLayout.h"
#include "engine/storage/postgres/PgSortKeyFunction.h"
#include "engine/storage/sqlite/TableSchema.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

// Every operation twice on a server alias: through the engine, and through raw libpq
// prepared statements doing the same job on the same tables of the same server. Only the
// operation itself is timed, as on a folder alias.

namespace bench {

using namespace engine;

namespace {

// A table of the schema as SQL names it: "schema"."lek_list.DB".
QString qualified(const QString& schema, const char* table)
{
    // Each part is quoted on its own, so the dot in a name such as lek_list.DB stays part of the
    // name and only the one between the parts separates schema from table.
    return TableSchema::quote(schema) + u'.' + TableSchema::quote(QLatin1String(table));
}

PgLayout medicinesLayout(const QString& schema)
{
    return PgLayout(qualified(schema, data::medicinesFile), QLatin1String(data::medicinesFile), data::medicineFields());
}

// The raw side's view of the workspace's schema: its connection, and the medicines' columns
// named as the store names them.
struct ServerTables {
    explicit ServerTables(const Workspace& ws)
        : where(PgAliasLocation::parse(ws.location, QStringLiteral("bench"))),
          raw(where.uri),
          medicines(medicinesLayout(where.schema))
    {
        // The raw side writes the keys the engine computes, as the store does, and says so as
        // the store does, so that the server's key trigger leaves them alone.
        raw.exec(PgSortKeyFunction::sessionSql().toStdString());
    }
    QString table(const char* name) const { return qualified(where.schema, name); }
    std::string sql(const char* text) const { return QString::fromUtf8(text).arg(medicines.table()).toStdString(); }

    // The order of these members matters: they are initialised as declared, and both raw and
    // medicines read where.
    PgAliasLocation where;
    RawPostgres raw;
    PgLayout medicines;
};

// Lek_id is unique: ordered by it alone, in the order its index holds.
const char* const kOrderedIds = R"(SELECT "$id" FROM %1 ORDER BY "Lek_id" NULLS FIRST)";
const char* const kIdOfKey = R"(SELECT "$id" FROM %1 WHERE "Lek_id" = $1)";
// rawReadRow() reads these columns by position, so a change to the list or its order must be made
// there too.
const char* const kWholeRow =
    R"(SELECT "Lek_id", "Id_kategor", "Nazvan1", "Nazvan2", "Nazvan3", "Cena" FROM %1 WHERE "$id" = $1)";

// Copies the first column of each row into the vector, so a query passed here must select "$id"
// first. The result stays the caller's and may be freed once this returns; no rows give an empty
// vector.
std::vector<qint64> idsOf(const PGresult* result)
{
    std::vector<qint64> ids;
    ids.reserve(size_t(PQntuples(result)));
    for (int row = 0; row < PQntuples(result); ++row)
        ids.push_back(RawPostgres::integer(result, row, 0));
    return ids;
}

// Exactly one row must match, so a key missing from the table stops at the check and does not
// yield a wrong id.
qint64 rawIdOf(ServerTables& server, int key)
{
    const auto result = server.raw.run(server.sql(kIdOfKey), RawPostgres::Params().addInt32(key));
    check(PQntuples(result.get()) == 1, "raw key not found");
    return RawPostgres::integer(result.get(), 0, 0);
}

// Reads a whole row the way a window needs it: numbers and decoded text.
void rawReadRow(ServerTables& server, qint64 id)
{
    const auto result = server.raw.run(server.sql(kWholeRow), RawPostgres::Params().addInt64(id));
    check(PQntuples(result.get()) == 1, "raw row not found");
    // The values are converted and handed to DoNotOptimize so that the decoding is part of the
    // measured cost and cannot be optimised away.
    benchmark::DoNotOptimize(RawPostgres::integer(result.get(), 0, 0));
    benchmark::DoNotOptimize(RawPostgres::integer(result.get(), 0, 1));
    for (int column = 2; column <= 4; ++column)
        benchmark::DoNotOptimize(RawPostgres::text(result.get(), 0, column));
    benchmark::DoNotOptimize(RawPostgres::float8(result.get(), 0, 5));
}

std::vector<qint64> rawOrderedIds(ServerTables& server)
{
    return idsOf(server.raw.run(server.sql(kOrderedIds)).get());
}

void rawOpen(benchmark::State& state, Workspace& ws)
{
    // Built before the loop, so connecting is not part of the figures.
    ServerTables server(ws);
    for (auto _ : state) {
        std::vector<qint64> ids;
        timed(state, [&] { ids = rawOrderedIds(server); });
        // A lower bound and not an exact count, because the insert and delete benchmarks change
        // the number of rows in the same table. For 1,000,000 rows at least 500,000 ids must come
        // back.
        check(int(ids.size()) >= ws.rows / 2, "rows missing");
    }
}

// On the one warm connection, as the engine's side opens its table on its session's
// connection: the statements prepared (untimed) once, as the engine keeps them per connection.
void rawFindKeyOpened(benchmark::State& state, Workspace& ws)
{
    ServerTables server(ws);
    server.raw.prepare(server.sql(kIdOfKey), RawPostgres::Params().addInt32(0));
    server.raw.prepare(server.sql(kWholeRow), RawPostgres::Params().addInt64(0));
    for (auto _ : state) {
        const int key = ws.keys.lookup();
        timed(state, [&] { rawReadRow(server, rawIdOf(server, key)); });
    }
}

void rawFindKey(benchmark::State& state, Workspace& ws, bool afterReread)
{
    ServerTables server(ws);
    for (auto _ : state) {
        // The whole ordered id list is read again before each lookup, outside the timing, so that
        // the timed lookup is the first after a re-read.
        if (afterReread)
            benchmark::DoNotOptimize(rawOrderedIds(server));
        const int key = ws.keys.lookup();
        qint64 id = -1;
        timed(state, [&] { id = rawIdOf(server, key); });
        check(id > 0, "raw lookup found nothing");
    }
}

void rawLocate(benchmark::State& state, Workspace& ws)
{
    ServerTables server(ws);
    // The false here and in sortKey() below must agree: the column searched has to hold keys made
    // in the same way as the one looked for. insertParams() writes both variants for each text
    // field.
    const QString column = server.medicines.keyColumn(2, false);
    // Equal names are ordered by row id, so LIMIT 1 gives the one with the lowest id. Passing both
    // names to a single arg() call fills %1 and %2 in one pass, so a percent sign in the table's
    // name is not taken for a placeholder.
    const std::string sql =
        QStringLiteral(R"(SELECT "$id" FROM %1 WHERE %2 = $1 ORDER BY %2 NULLS FIRST, "$id" LIMIT 1)")
            .arg(server.medicines.table(), column)
            .toStdString();
    for (auto _ : state) {
        // The sort key is computed before the timing starts, so the figure covers the statement
        // alone.
        const QString key = sortKey(data::nameOf(ws.keys.lookup()), false);
        bool found = false;
        timed(state, [&] { found = PQntuples(server.raw.run(sql, RawPostgres::Params().addText(key)).get()) == 1; });
        check(found, "raw locate found nothing");
    }
}

// The server's own plan for the first row with the price in key order.
void rawLocateUnindexed(benchmark::State& state, Workspace& ws)
{
    ServerTables server(ws);
    const std::string sql = server.sql(R"(SELECT "$id" FROM %1 WHERE "Cena" = $1 ORDER BY "Lek_id" NULLS FIRST LIMIT 1)");
    std::mt19937 random(ws.rows);  // the engine's side searches the same prices
    for (auto _ : state) {
        // The remainder runs from 0 to rows - 1, so the 1 added gives a number from 1 to rows:
        // with 1,000 rows, 1 to 1000.
        const double price = data::priceOf(1 + int(random() % quint32(ws.rows)));
        bool found = false;
        timed(state, [&] { found = PQntuples(server.raw.run(sql, RawPostgres::Params().addFloat8(price)).get()) == 1; });
        check(found, "raw locate by the price found nothing");
    }
}

void rawMasterMove(benchmark::State& state, Workspace& ws)
{
    ServerTables server(ws);
    const QString categories = server.table(data::categoriesFile);
    const auto masterSql = [&](const char* text) { return QString::fromUtf8(text).arg(categories).toStdString(); };
    // The master ids are read once, untimed. The loop takes its position modulo their number, so
    // there must be at least one category.
    const std::vector<qint64> masterIds =
        idsOf(server.raw.run(masterSql(R"(SELECT "$id" FROM %1 ORDER BY "Id_kategor" NULLS FIRST)")).get());
    const std::string masterKey = masterSql(R"(SELECT "Id_kategor" FROM %1 WHERE "$id" = $1)");
    const std::string detailIds =
        server.sql(R"(SELECT "$id" FROM %1 WHERE "Id_kategor" = $1 ORDER BY "Id_kategor" NULLS FIRST, "$id")");
    size_t position = 0;
    for (auto _ : state) {
        // Starts at the second master and wraps round: three masters are visited as 1, 2, 0, 1 and
        // so on.
        position = (position + 1) % masterIds.size();
        size_t count = 0;
        // One move is up to three statements: the master's key by its row id, the ids of its
        // detail rows, and the first of those rows in full. The length of the id list serves as
        // the count, so no separate query is made for it.
        timed(state, [&] {
            const auto key = server.raw.run(masterKey, RawPostgres::Params().addInt64(masterIds[position]));
            check(PQntuples(key.get()) == 1, "raw master row missing");
            const auto category = qint32(RawPostgres::integer(key.get(), 0, 0));
            const std::vector<qint64> ids =
                idsOf(server.raw.run(detailIds, RawPostgres::Params().addInt32(category)).get());
            count = ids.size();
            // Calling front() on an empty list would be undefined, so an empty detail gets past
            // here and is reported by the check after the timing.
            if (!ids.empty())
                rawReadRow(server, ids.front());
        });
        check(count > 0, "raw empty detail");
    }
}

// The values and their sort keys as the store's INSERT takes them, in its order.
RawPostgres::Params insertParams(const PgLayout& layout, const QVariantList& values)
{
    // The layout's fields set the order, and values must hold one entry for each of them in that
    // order. A text takes three parameters, the value and its two sort keys, so a row of two
    // integers, three texts and a price gives 2 + 9 + 1 = 12.
    RawPostgres::Params params;
    for (int i = 0; i < layout.fields().size(); ++i) {
        switch (layout.fields()[i].type) {
        case FieldType::Text:
            params.addText(values[i].toString())
                .addText(sortKey(values[i].toString(), false))
                .addText(sortKey(values[i].toString(), true));
            break;
        case FieldType::Money: params.addFloat8(values[i].toDouble()); break;
        default: params.addInt64(values[i].toLongLong()); break;
        }
    }
    return params;
}

// Each change one statement: the server commits it as its own transaction.
void rawInsert(benchmark::State& state, Workspace& ws)
{
    ServerTables server(ws);
    const std::string sql = server.medicines.insertSql().toStdString();
    for (auto _ : state) {
        // The new row and its sort keys are made outside the timing; only the statement itself is
        // measured. Each turn takes a fresh key.
        const RawPostgres::Params params = insertParams(server.medicines, ws.newRow(ws.keys.fresh()));
        timed(state, [&] { check(PQntuples(server.raw.run(sql, params).get()) == 1, "raw insert returned no id"); });
    }
}

void rawChange(benchmark::State& state, Workspace& ws, const char* what)
{
    ServerTables server(ws);
    const std::string kind = what;
    // In both updates the new value is $1 and the row id $2, while the delete has the id alone as
    // $1. The parameters below are added in that order.
    const std::string sql = server.sql(kind == "delete" ? R"(DELETE FROM %1 WHERE "$id" = $1)"
                                       : kind == "edit" ? R"(UPDATE %1 SET "Cena" = $1 WHERE "$id" = $2)"
                                                        : R"(UPDATE %1 SET "Lek_id" = $1 WHERE "$id" = $2)");
    for (auto _ : state) {
        // An edit of the price leaves the key in place, so lookup keys will do. The other two take
        // their key out of the table, so they draw on the spare ones and leave the lookup keys to
        // be found by the other benchmarks.
        const int key = kind == "edit" ? ws.keys.lookup() : ws.keys.spare();
        const qint64 id = rawIdOf(server, key);
        RawPostgres::Params params;
        if (kind == "edit")
            params.addFloat8(data::priceOf(key) + 1);
        else if (kind == "edit-key")
            params.addInt64(ws.keys.fresh());
        params.addInt64(id);
        bool changed = false;
        // PQcmdTuples gives the number of rows changed as text, hence the comparison with "1". It
        // points into the result, so it is copied into a string while the result still exists.
        timed(state, [&] { changed = std::string(PQcmdTuples(server.raw.run(sql, params).get())) == "1"; });
        check(changed, "raw change touched no row");
    }
}

// One step of an ordered walk reading four columns, the rows fetched in blocks of as many as
// the engine reads at once (by key: each block starts after the last key of the one before).
void rawNext(benchmark::State& state, Workspace& ws)
{
    ServerTables server(ws);
    const std::string firstBlock = server.sql(R"(SELECT "Lek_id", "Nazvan1", "Id_kategor", "Cena" FROM %1)"
                                              R"( ORDER BY "Lek_id" NULLS FIRST LIMIT $1)");
    const std::string nextBlock = server.sql(R"(SELECT "Lek_id", "Nazvan1", "Id_kategor", "Cena" FROM %1)"
                                             R"( WHERE "Lek_id" > $1 ORDER BY "Lek_id" NULLS FIRST LIMIT $2)");
    const qint64 blockRows = TableStore::rowsPerRead;
    RawPostgres::Result block;
    // Block and row live outside the loop, so the walk goes on from one iteration to the next.
    int row = 0;
    for (auto _ : state) {
        timed(state, [&] {
            // A step inside the block only moves to the next row and needs no statement. From the
            // block's last row a new block is fetched: with 100 rows that happens when row is 99.
            // The cost of a fetch is thus spread over the steps it serves.
            if (!block || row + 1 >= PQntuples(block.get())) {
                const bool atStart = !block || PQntuples(block.get()) < blockRows;
                // The key of the old block's last row is read as an argument before the assignment
                // replaces the block. For the same reason row goes back to 0 only afterwards.
                block = atStart ? server.raw.run(firstBlock, RawPostgres::Params().addInt64(blockRows))
                                : server.raw.run(nextBlock, RawPostgres::Params()
                                                                .addInt64(RawPostgres::integer(block.get(), row, 0))
                                                                .addInt64(blockRows));
                row = 0;
            } else {
                ++row;
            }
            benchmark::DoNotOptimize(RawPostgres::integer(block.get(), row, 0));
            benchmark::DoNotOptimize(RawPostgres::text(block.get(), row, 1));
            benchmark::DoNotOptimize(RawPostgres::integer(block.get(), row, 2));
            benchmark::DoNotOptimize(RawPostgres::float8(block.get(), row, 3));
        });
    }
}

// The same conditions as the engine's filters, in the server's own plan.
void rawFilter(benchmark::State& state, Workspace& ws)
{
    ServerTables server(ws);
    const std::string sql[] = {server.sql(R"(SELECT "$id" FROM %1 WHERE "Cena" > $1 ORDER BY "Lek_id" NULLS FIRST)"),
                               server.sql(R"(SELECT "$id" FROM %1 WHERE "Cena" <= $1 ORDER BY "Lek_id" NULLS FIRST)")};
    int turn = 0;
    for (auto _ : state) {
        // The two opposite conditions take turns, so each iteration is a real change of filter.
        const std::string& text = sql[turn++ % 2];
        size_t count = 0;
        // The ids are decoded into a vector inside the timing, since the job is to have the list
        // of rows and not just to run the query.
        timed(state, [&] { count = idsOf(server.raw.run(text, RawPostgres::Params().addFloat8(500)).get()).size(); });
        check(int(count) > ws.rows / 4, "the raw filter let too few rows through");
    }
}

}  // namespace

QString prepareServerSchema(const QString& uri, int rows)
{
    const QString schema = QStringLiteral("bench_%1").arg(rows);
    RawPostgres raw(uri);
    const std::string quoted = TableSchema::quote(schema).toStdString();
    // Whatever an earlier run left in a schema of this name is dropped with it, so the benchmarks
    // start from freshly loaded tables. Each size has its own schema, such as bench_1000 for 1,000
    // rows.
    raw.exec("DROP SCHEMA IF EXISTS " + quoted + " CASCADE");
    raw.exec("CREATE SCHEMA " + quoted);
    // The schema travels as a query parameter of the URI: a uri that already has a question mark
    // gets &schema=bench_1000, another gets ?schema=bench_1000. ServerTables takes it apart again
    // through PgAliasLocation::parse().
    const QString location = uri + (uri.contains(u'?') ? u'&' : u'?') + QStringLiteral("schema=") + schema;
    // The schema must exist by now, and the tables must be loaded before they can be vacuumed
    // below.
    data::create(*engine::locateStore(QStringLiteral("bench"), location), rows);
    // Vacuumed and with fresh statistics, as autovacuum keeps a table in use, so that it does
    // not start in the middle of the benchmarks; the load's writes flushed for the same reason.
    for (const char* table : {data::medicinesFile, data::categoriesFile})
        raw.exec("VACUUM (ANALYZE) " + qualified(schema, table).toStdString());
    // CHECKPOINT needs a privileged role. Its failure is only reported, because the data is
    // complete without it and just the timings may be disturbed; errors from the statements above
    // are not caught here.
    try {
        raw.exec("CHECKPOINT");
    } catch (const std::runtime_error&) {
        std::fprintf(stderr, "no CHECKPOINT (the role may not): the load's writes may be flushed meanwhile\n");
    }
    return location;
}

// The connection is a temporary, closed again as soon as the version has been read.
std::string serverVersion(const QString& uri) { return RawPostgres(uri).serverVersion(); }

void registerServerBenchmarks(const Options& options, int rows, const QString& location)
{
    const auto ws = std::make_shared<Workspace>(Workspace{rows, location, Keys(rows)});
    const auto pair = [&](const std::string& id, int usual, Body engine, Body raw) {
        addPair(options, ws, id, usual, std::move(engine), std::move(raw));
    };
    using namespace std::placeholders;
    pair("open", 3, engineOpen, rawOpen);
    pair("findkey-opened", 20, engineFindKeyOpened, rawFindKeyOpened);
    pair("findkey-first", 3, std::bind(engineFindKey, _1, _2, true), std::bind(rawFindKey, _1, _2, true));
    pair("findkey", 1000, std::bind(engineFindKey, _1, _2, false), std::bind(rawFindKey, _1, _2, false));
    pair("locate", 1000, engineLocate, rawLocate);
    pair("locate-unindexed", rows >= 1000000 ? 3 : 10, engineLocateUnindexed, rawLocateUnindexed);
    pair("master", 200, std::bind(engineMasterMove, _1, _2, data::categoriesFile, data::medicinesFile), rawMasterMove);
    pair("insert", 10, engineInsert, rawInsert);
    for (const char* kind : {"edit", "edit-key", "delete"})
        pair(kind, 10, std::bind(engineChange, _1, _2, kind), std::bind(rawChange, _1, _2, kind));
    pair("next", 2000, engineNext, rawNext);
    for (const auto& [id, findKey] : {std::pair{"findkey-changed", true}, {"next-changed", false}})
        pair(id, 300, std::bind(engineClickAfterChange, _1, _2, findKey, true),
             std::bind(engineClickAfterChange, _1, _2, findKey, false));
    pair("filter", rows >= 1000000 ? 1 : 3, std::bind(engineFilter, _1, _2, data::medicinesFile), rawFilter);
}

}  // namespace bench
