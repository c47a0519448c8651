/*
 * Generates the benchmark tables from row ids alone, so repeated builds hold the same values. Both
 * entry points go through buildAll, which makes one verifier and calls build for one table after
 * another. prepare fills a cache folder once per table size and data version, then copies the
 * files into an emptied work folder. prepareOnServer has no cache: it drops and refills a schema
 * at each call, then settles the server before returning the location.
 */
#include "ProgramData.h"

#include "BenchData.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordVerifier.h"
#include "engine/dataset/TableStore.h"
#include "engine/storage/postgres/PgConnection.h"
#include "sample/SampleLayouts.h"
#include "sample/SampleRows.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace bench::programdata {

using engine::FieldType;
using engine::TableStore;

namespace {

// Bumped whenever the generated contents change, so an old cache is rebuilt.
constexpr int kDataVersion = 1;


// Spreads consecutive ids over the 32-bit range, wrapping on overflow. The multiplier is odd, so
// different ids never collide under one salt; the salt lets each column draw its own value from
// the same id.
quint32 mix(int id, quint32 salt) { return quint32(id) * 2654435761u + salt; }

void copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so an existing target has to go first. A failed removal is
    // not checked here: it shows up as a failed copy.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw engine::EngineError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
}

// Creates the table in `where` and stores rows 1..count (made by `row`) in a shuffled order,
// in batches, protected by the verifier.
void build(const engine::StoreLocation& where, sample::TableLayout layout, int count,
           const std::function<QVariantList(int)>& row, const QByteArray& verifier)
{
    where.create(layout.fileName, layout.fields, layout.indexes);
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i + 1;
    // The fixed seed repeats the order on every build, and tables with equal counts, such as
    // medicines and stock, share one order.
    std::shuffle(order.begin(), order.end(), std::mt19937(20261225));
    const auto file = where.open(layout.fileName, TableStore::LockMode::Exclusive);
    constexpr int kBatch = 50000;
    // The last batch may be short: 120,000 rows go in as 50,000, 50,000 and 20,000.
    for (int start = 0; start < count; start += kBatch) {
        std::vector<QVariantList> batch;
        for (int i = start; i < std::min(count, start + kBatch); ++i)
            batch.push_back(row(order[size_t(i)]));
        file->insertRows(batch);
    }
    file->setPasswordVerifier(verifier);
}

void widenLekId(sample::TableLayout& layout)
{
    for (engine::FieldDef& field : layout.fields) {
        if (field.name == QLatin1String("Lek_id"))
            field.type = FieldType::Int32;
    }
}

void buildAll(const engine::StoreLocation& dir, int medicines)
{
    const QByteArray verifier = engine::PasswordVerifier::make(password, TableStore::HashCost::Interactive);
    // Medicines and stock carry the same ids, so both layouts are widened together or not at all.
    const bool wide = medicines > 32767;
    build(dir, sample::categoriesLayout(), categories,
          [](int id) -> QVariantList { return {id, data::syllablesOf(mix(id, 1), 3) + u' ' + QString::number(id)}; },
          verifier);

    sample::TableLayout medicinesLayout = sample::medicinesLayout();
    sample::TableLayout stockLayout = sample::stockLayout();
    if (wide) {
        widenLekId(medicinesLayout);
        widenLekId(stockLayout);
    }
    build(dir, medicinesLayout, medicines,
          [](int id) -> QVariantList {
              // The category lands in 1..1000, the ids the categories table holds, and the price
              // in 0.00..999.99. Id 1 gets category 769 and price 357.66.
              return {id, 1 + int(mix(id, 7) % categories), data::syllablesOf(mix(id, 2), 3) + u' ' + QString::number(id),
                      data::syllablesOf(mix(id, 3), 4), data::syllablesOf(mix(id, 4), 5), double(mix(id, 5) % 100000u) / 100.0};
          },
          verifier);
    const int searched = quantitySearchedId(medicines);
    build(dir, stockLayout, medicines,
          [searched](int id) -> QVariantList {
              // Quantities of 100 and more, but the one row the search finds.
              const int quantity = id == searched ? 76 : 100 + int(mix(id, 6) % 900u);
              return {id, quantity, data::syllablesOf(mix(id, 8), 4)};
          },
          verifier);
    build(dir, sample::clientsLayout(), clients,
          [](int id) -> QVariantList {
              // 900 and 899 share no factor, so the pair of three-digit groups first repeats after
              // 809,100 ids, well beyond the client count.
              return {id, data::syllablesOf(mix(id, 9), 4) + u' ' + QString::number(id), data::syllablesOf(mix(id, 10), 5),
                      data::syllablesOf(mix(id, 11), 3), QStringLiteral("client%1@example.com").arg(id),
                      data::syllablesOf(mix(id, 12), 6), QStringLiteral("8495 %1 %2").arg(100 + id % 900).arg(100 + id % 899),
                      1 + id % 5};
          },
          verifier);
    const sample::TableLayout countries = sample::countriesLayout();
    const std::vector<QVariantList> countryRows = sample::sampleRows(countries);
    // Ids start at 1 and the vector at 0, hence the shift.
    build(dir, countries, int(countryRows.size()), [&](int id) { return countryRows[size_t(id - 1)]; }, verifier);
}

}  // namespace

// The lower bound matters for a single medicine, where the halving gives 0, an id no row has.
int quantitySearchedId(int medicines) { return std::max(1, medicines / 2); }

void prepare(const QString& cacheDir, const QString& workDir, int medicines)
{
    const QString cache = QDir(cacheDir).filePath(QStringLiteral("program-v%1-%2").arg(kDataVersion).arg(medicines));
    const QString complete = QDir(cache).filePath(QStringLiteral("complete"));
    // The marker is written last, so a build that threw halfway leaves none and the next call
    // wipes the folder and starts again.
    if (!QFile::exists(complete)) {
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        buildAll(*engine::locateStore(QStringLiteral("rariz5"), cache), medicines);
        QFile marker(complete);
        marker.open(QIODevice::WriteOnly);
    }
    // Everything already in workDir is lost, so the cache must not lie inside it.
    QDir(workDir).removeRecursively();
    QDir().mkpath(workDir);
    for (const sample::TableLayout& layout : sample::sampleLayouts())
        copyFile(QDir(cache).filePath(layout.fileName), QDir(workDir).filePath(layout.fileName));
}

QString prepareOnServer(const QString& uri, int medicines)
{
    const QString schema = QStringLiteral("windows_%1").arg(medicines);
    const auto admin = engine::PgConnection::open(uri);
    const QString quoted = admin->quoteIdentifier(schema);
    // Any earlier schema for the same count goes with all its tables; other counts keep theirs.
    admin->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoted));
    admin->exec(QStringLiteral("CREATE SCHEMA %1").arg(quoted));
    const QString location = uri + (uri.contains(u'?') ? u'&' : u'?') + QStringLiteral("schema=") + schema;
    buildAll(*engine::locateStore(QStringLiteral("rariz5"), location), medicines);
    // Vacuumed with fresh statistics, as autovacuum keeps tables in use, and the load's writes
    // flushed, so that neither starts in the middle of the actions.
    for (const sample::TableLayout& layout : sample::sampleLayouts())
        admin->exec(QStringLiteral("VACUUM (ANALYZE) %1.%2").arg(quoted, admin->quoteIdentifier(layout.fileName)));
    admin->exec(QStringLiteral("CHECKPOINT"));
    return location;
}

}  // namespace bench::programdata
