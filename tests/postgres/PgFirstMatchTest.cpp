// The first row holding a value that the order's index does not lead with (a stock amount
// in the order of the medicine's key): found by a short walk when it lies near the top, by
// a scan of the matches otherwise, never by walking the whole index.
#include "StoreFixture.h"

#include "engine/dataset/FilterExpression.h"

#include <algorithm>
#include <random>

using namespace engine;

namespace {

using Mode = TableStore::LockMode;

constexpr int kRows = 6000;  // well beyond the walk

class PgFirstMatch : public StoreFixture {};

TEST_F(PgFirstMatch, AValueNoIndexOrdersIsFoundByAShortWalkOrAScan)
{
    const QList<FieldDef> fields{{QStringLiteral("Lek_id"), FieldType::Int32, 0, true},
                                 {QStringLiteral("Ostatok"), FieldType::Int32, 0, false}};
    store()->create(QStringLiteral("sklad.DB"), fields, {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}});
    // Stored in a shuffled order; the amount of key k is k % 1000, and 10000 + k % 500 for
    // the keys from 5000 on: those lie far down the key order, each held by two rows.
    std::vector<int> keys(kRows);
    for (int i = 0; i < kRows; ++i)
        keys[size_t(i)] = i;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    std::vector<QVariantList> rows;
    for (const int key : keys)
        rows.push_back({key, key >= 5000 ? 10000 + key % 500 : key % 1000});
    const auto writer = store();
    writer->open(QStringLiteral("sklad.DB"), Mode::Shared)->insertAllRows(rows);
    const auto opened = store();
    const auto table = opened->open(QStringLiteral("sklad.DB"), Mode::Shared);
    TableStore::RowQuery byKey;
    byKey.orderFields = {0};
    byKey.keyIsUnique = true;
    const FilterExpression overHalf = FilterExpression::parse(QStringLiteral("Lek_id > 3000"));
    struct Case {
        const char* what;
        QVariant amount;
        const FilterExpression* filter;
        std::optional<int> firstKey;
        bool scans;
    } cases[] = {
        {"near the top", 7, nullptr, 7, false},
        {"far down, the first of two in the order", 10100, nullptr, 5100, true},
        {"the last row's, the second of two", 10499, nullptr, 5499, true},
        {"held by no row", 4000, nullptr, std::nullopt, true},
        {"null, which no row holds", QVariant(), nullptr, std::nullopt, true},
        {"under a filter, near its top", 8, &overHalf, 3008, false},
        {"under a filter, far down", 10100, &overHalf, 5100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableStore::RowQuery query = byKey;
        query.filter = c.filter;
        const quint64 scansBefore = TableStore::firstRowScansMade();
        const std::optional<qint64> found = table->selectFirst(query, {{1, c.amount, false}});
        EXPECT_EQ(TableStore::firstRowScansMade() - scansBefore, c.scans ? 1u : 0u);
        if (!c.firstKey) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(table->readRow(*found).value(0).toInt(), *c.firstKey);
    }
}

}  // namespace
