/*
 * Checks that a batch of rows is stored whole or not at all, both when it goes into an open table
 * and when it is written while a table is created. Both tests first bring the file to the rows of
 * stored, then send a batch that breaks the primary key, and read the file back through a new
 * opening to compare it with stored.
 */
#include "EngineFixture.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

using namespace enginetest;

namespace {

class TableFileAllOrNothing : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString path = dir.path() + "/kategorii.db";
    const std::vector<QVariantList> stored = {{1, "Анальгетики"}, {2, "Витамины"}};

    std::vector<QVariantList> rowsOf(const QString& file) const {
        const auto table = SqliteTableStore::open(file, SqliteTableStore::LockMode::Shared);
        std::vector<QVariantList> rows;
        for (const qint64 id : table->selectRowIds({}))
            rows.push_back(table->readRow(id));
        return rows;
    }
};

TEST_F(TableFileAllOrNothing, InsertingRowsStoresNoneWhenOneFailsAndTellsWhichOne) {
    SqliteTableStore::create(path, categoryFields(), {primaryKey("Id_kategor")});
    auto table = SqliteTableStore::open(path, SqliteTableStore::LockMode::Shared);
    table->insertAllRows(stored);

    // Starts at a position the batch does not have, so the later check shows that the call set it.
    // Counted from zero, keys 3 and 4 fit and the row at position 2 repeats the stored key 1.
    std::size_t failed = 99;
    EXPECT_EQ(errorOf([&] { table->insertAllRows({{3, "a"}, {4, "b"}, {1, "dup"}, {5, "c"}}, &failed); }),
              "Key violation");
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(rowsOf(path), stored);
}

TEST_F(TableFileAllOrNothing, CreatingWithRowsAndAPasswordWritesThemAllOrLeavesTheOldTableWhole) {
    SqliteTableStore::create(path, categoryFields(), {primaryKey("Id_kategor")}, stored, "tajna", SqliteTableStore::HashCost::Minimal);
    EXPECT_EQ(rowsOf(path), stored);
    EXPECT_TRUE(SqliteTableStore::open(path, SqliteTableStore::LockMode::Shared)->checkPassword("tajna"));
    EXPECT_FALSE(SqliteTableStore::open(path, SqliteTableStore::LockMode::Shared)->checkPassword("other"));

    std::size_t failed = 99;
    EXPECT_EQ(errorOf([&] {
                  SqliteTableStore::create(path, categoryFields(), {primaryKey("Id_kategor")}, {{7, "x"}, {7, "y"}}, QString(),
                                    SqliteTableStore::HashCost::Minimal, &failed);
              }),
              "Key violation");
    // Key 7 at position 0 fits, and its repetition at position 1 fails.
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(rowsOf(path), stored);
    EXPECT_FALSE(QFile::exists(path + ".new"));
}

}  // namespace
