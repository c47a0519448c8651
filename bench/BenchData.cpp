/*
 * Generates the benchmark tables without outside data: a row's values are computed from its key
 * and the row count, and the shuffle has a fixed seed. prepare() has build() and writeMedicines()
 * fill a cache directory, marks it complete and copies the five files out; create() puts the
 * shuffled medicines and their categories straight at a store location. Changing a generator or
 * the syllable table needs a higher kDataVersion, because a cache marked complete is not built
 * again.
 */
#include "BenchData.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/TableStore.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <random>
#include <vector>

namespace bench::data {

using engine::FieldDef;
using engine::FieldType;
using engine::IndexDef;
using engine::IndexOption;
using engine::TableStore;

namespace {

// Bumped whenever the generated contents change, so an old cache is rebuilt.
constexpr int kDataVersion = 4;


void copyFile(const QString& from, const QString& to)
{
    // QFile::copy() does not overwrite, so an existing target has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw engine::EngineError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
}

// The medicines stored in the given order of their keys; `grouped`: in the categories of
// 1,000 (groupOf) in place of their own.
void writeMedicines(const QString& path, const std::vector<int>& order, int rows, bool grouped = false)
{
    engine::tableAt(path).create(medicineFields(), medicineIndexes());
    const auto file = engine::tableAt(path).open(TableStore::LockMode::Exclusive);
    // Rows are built and inserted in batches, so this function holds at most 50,000 at a time:
    // 120,000 rows go in as 50,000, 50,000 and 20,000.
    constexpr int kBatch = 50000;
    for (int start = 0; start < rows; start += kBatch) {
        std::vector<QVariantList> batch;
        for (int i = start; i < std::min(rows, start + kBatch); ++i) {
            QVariantList row = medicineRow(order[size_t(i)], rows);
            if (grouped)
                row[1] = groupOf(order[size_t(i)], rows);
            batch.push_back(std::move(row));
        }
        file->insertRows(batch);
    }
}

QList<FieldDef> categoryFields()
{
    return {{QStringLiteral("Id_kategor"), FieldType::Int16, 0, true},
            {QStringLiteral("Kategor"), FieldType::Text, 30, false}};
}

engine::IndexDefList categoryIndexes()
{
    return {{QString(), QStringLiteral("Id_kategor"), IndexOption::Primary | IndexOption::Unique}};
}

// Ids run from 1 to count without gaps, the range categoryOf() and groupOf() draw from, so each
// medicine's category exists.
std::vector<QVariantList> categoryRows(int count)
{
    std::vector<QVariantList> list;
    for (int id = 1; id <= count; ++id)
        list.push_back({id, syllablesOf(quint32(id), 3)});
    return list;
}

// The fixed seed gives the same order on each call, so prepare() and create() store the rows
// alike.
std::vector<int> shuffledKeys(int rows)
{
    std::vector<int> order(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        order[size_t(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(20261222));
    return order;
}

void build(const QString& dir, int rows)
{
    const QString medicines = QDir(dir).filePath(QLatin1String(medicinesFile));
    const QString categories = QDir(dir).filePath(QLatin1String(categoriesFile));

    engine::tableAt(categories).create(categoryFields(), categoryIndexes());
    engine::tableAt(categories).open(TableStore::LockMode::Exclusive)->insertRows(categoryRows(categoryCount(rows)));

    // One order serves the plain and the grouped table, which therefore hold the same key at the
    // same place.
    const std::vector<int> order = shuffledKeys(rows);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    writeMedicines(QDir(dir).filePath(QLatin1String(sortedMedicinesFile)), sorted, rows);
    writeMedicines(medicines, order, rows);

    const QString groups = QDir(dir).filePath(QLatin1String(groupsFile));
    engine::tableAt(groups).create(categoryFields(), categoryIndexes());
    engine::tableAt(groups).open(TableStore::LockMode::Exclusive)->insertRows(categoryRows(groupCount(rows)));
    writeMedicines(QDir(dir).filePath(QLatin1String(groupedMedicinesFile)), order, rows, true);
}

}  // namespace

QVariantList medicineRow(int lekId, int rows)
{
    return {lekId, categoryOf(lekId, rows), nameOf(lekId), syllablesOf(quint32(lekId) * 7u, 4),
            syllablesOf(quint32(lekId) * 13u, 5), priceOf(lekId)};
}

void create(const engine::StoreLocation& where, int rows)
{
    where.create(QLatin1String(categoriesFile), categoryFields(), categoryIndexes(), categoryRows(categoryCount(rows)), QString(),
                 TableStore::HashCost::Minimal);
    std::vector<QVariantList> medicines;
    medicines.reserve(size_t(rows));
    for (const int id : shuffledKeys(rows))
        medicines.push_back(medicineRow(id, rows));
    where.create(QLatin1String(medicinesFile), medicineFields(), medicineIndexes(), medicines, QString(),
                 TableStore::HashCost::Minimal);
}

QList<FieldDef> medicineFields()
{
    return {
        {QStringLiteral("Lek_id"), FieldType::Int32, 0, true},
        {QStringLiteral("Id_kategor"), FieldType::Int16, 0, true},
        {QStringLiteral("Nazvan1"), FieldType::Text, 30, false},
        {QStringLiteral("Nazvan2"), FieldType::Text, 30, false},
        {QStringLiteral("Nazvan3"), FieldType::Text, 40, false},
        {QStringLiteral("Cena"), FieldType::Money, 0, true},
    };
}

engine::IndexDefList medicineIndexes()
{
    return {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary | IndexOption::Unique},
            {QStringLiteral("kat"), QStringLiteral("Id_kategor"), {}},
            {QStringLiteral("nazv"), QStringLiteral("Nazvan1"), {}}};
}

// At least 1, since categoryOf() divides by it: 50 rows give 1 category, 100,000 give 1,000. The
// ids go into an Int16 field, which sets the limit at 32,767 categories.
int categoryCount(int rows) { return std::max(1, rows / 100); }

int groupCount(int rows) { return std::max(1, rows / 1000); }

int groupOf(int lekId, int rows) { return 1 + int(quint32(lekId) * 2654435761u % quint32(groupCount(rows))); }

// The product wraps at 32 bits and its remainder picks the category, which scatters neighbouring
// keys: with 100,000 rows key 1 falls in category 762 and key 2 in 227.
int categoryOf(int lekId, int rows) { return 1 + int(quint32(lekId) * 2654435761u % quint32(categoryCount(rows))); }

// syllablesOf() takes remainders by 20, so the table must keep 20 entries.
static const char* const kSyllables[] = {"ам", "бра", "ви", "гол", "де", "жен", "за", "ин", "ка", "лор",
                                         "ми", "ноф", "оп", "пра", "ре", "сил", "то", "ур", "фен", "цин"};

// Each step takes the seed's remainder by 20 as a syllable, then mixes the seed, wrapping at 32
// bits. Seed 1 picks entries 1, 1 and 13, so three syllables read "брабрапра".
QString syllablesOf(quint32 seed, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QString::fromUtf8(kSyllables[seed % 20]);
        seed = seed / 20 + seed * 2654435761u;
    }
    return text;
}

// Unique: the syllables are followed by the key.
QString nameOf(int lekId) { return syllablesOf(quint32(lekId), 3) + u' ' + QString::number(lekId); }

// Whole cents from 0.00 to 999.99: key 3 gives 121509, remainder 21509, price 215.09.
double priceOf(int lekId) { return double(quint32(lekId) * 40503u % 100000u) / 100.0; }

void prepare(const QString& cacheDir, const QString& workDir, int rows)
{
    const QString cache = QDir(cacheDir).filePath(QStringLiteral("v%1-%2").arg(kDataVersion).arg(rows));
    const QString complete = QDir(cache).filePath(QStringLiteral("complete"));
    // Only the marker, written last, proves a whole cache: a build that broke off leaves none, and
    // the next call clears the directory and starts over.
    if (!QFile::exists(complete)) {
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        build(cache, rows);
        QFile marker(complete);
        marker.open(QIODevice::WriteOnly);
    }
    QDir(workDir).removeRecursively();
    QDir().mkpath(workDir);
    for (const char* file : {medicinesFile, sortedMedicinesFile, categoriesFile, groupsFile, groupedMedicinesFile})
        copyFile(QDir(cache).filePath(QLatin1String(file)), QDir(workDir).filePath(QLatin1String(file)));
}

}  // namespace bench::data
