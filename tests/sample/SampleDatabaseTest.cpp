/*
 * Checks the sample database as data: table layouts, password protection, and the values and links
 * between tables that other parts rely on. The fixture's tests share one database, built once
 * before the first of them, and must not change it. The creation tests need other passwords or
 * broken folders and therefore make their own directories. Rows are read by column position, so a
 * change in a table's field order breaks these checks.
 */
#include "sample/SampleDatabase.h"

#include "TableRows.h"
#include "sample/SampleRows.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using engine::TableStore;
using sampletest::readAllRows;

namespace {

// The read-only tests open the shared tables with this value, so it must be the one the database
// was created with.
const QString password = "abcxyz";

// One sample database for the whole suite: the tests only read it.
class SampleDatabase : public ::testing::Test {
protected:
    // Runs once for the suite instead of once per test. The directory has to be made first,
    // because path() dereferences dir_; an empty file name gives the database folder itself.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        sample::createSampleDatabase(path(""), password, TableStore::HashCost::Minimal);
    }
    // GoogleTest calls this after the suite's last test; deleting the object removes the temporary
    // directory with the tables in it.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& fileName) { return dir_->path() + "/db/" + fileName; }
    static std::vector<QVariantList> rows(const QString& fileName) { return readAllRows(path(fileName)); }

    // Equal values collapse into one, and a null cell counts as 0, because QVariant converts a
    // null to 0.
    static QSet<int> column(const std::vector<QVariantList>& rows, int field) {
        QSet<int> values;
        for (const QVariantList& row : rows)
            values.insert(row.at(field).toInt());
        return values;
    }

private:
    // Static because the suite's set-up runs without a fixture object, while GoogleTest makes a
    // new object for each test.
    static inline QTemporaryDir* dir_ = nullptr;
};

TEST_F(SampleDatabase, EveryTableHasItsLayoutAndIsProtected) {
    for (const sample::TableLayout& layout : sample::sampleLayouts()) {
        SCOPED_TRACE(layout.fileName.toStdString());
        const auto table = engine::tableAt(path(layout.fileName)).open(TableStore::LockMode::Shared);
        EXPECT_EQ(table->fields(), layout.fields);
        EXPECT_EQ(table->readIndexDefs(), layout.indexes);
        EXPECT_TRUE(table->isProtected());
        EXPECT_TRUE(table->checkPassword(password));
        // Differs from the right password in the last letter only, so a check of just the
        // beginning would be caught.
        EXPECT_FALSE(table->checkPassword("abcxyy"));
        EXPECT_GT(table->rowCount(), 0);
    }
}

TEST_F(SampleDatabase, CategoriesAreNumberedFromOne) {
    const auto categories = rows("kategorii.db");
    ASSERT_GE(categories.size(), 8u);
    // Comparing sets catches both gaps and duplicates. For 8 rows the ids must be exactly 1 to 8;
    // a repeated id would leave the column's set with only 7 members.
    QSet<int> expected;
    for (int id = 1; id <= int(categories.size()); ++id)
        expected.insert(id);
    EXPECT_EQ(column(categories, 0), expected);
    for (const QVariantList& row : categories)
        EXPECT_FALSE(row.at(1).toString().isEmpty());
}

TEST_F(SampleDatabase, MedicinesSuitTheWindowsDemonstrations) {
    const auto medicines = rows("lek_list.DB");
    const QSet<int> categoryIds = column(rows("kategorii.db"), 0);
    ASSERT_GE(medicines.size(), 60u);

    int cheap = 0;
    for (const QVariantList& row : medicines) {
        SCOPED_TRACE(row.at(0).toInt());
        EXPECT_TRUE(categoryIds.contains(row.at(1).toInt()));
        for (int name = 2; name <= 4; ++name)
            EXPECT_FALSE(row.at(name).toString().isEmpty());
        // A missing price would also count as cheap, since a null converts to 0.
        if (row.at(5).toDouble() < 1)
            ++cheap;
    }
    // The price filter "Cena < 1" finds a few, not all.
    EXPECT_GE(cheap, 3);
    // Integer division rounds down: 60 medicines allow 15 cheap ones, and so do 63.
    EXPECT_LE(cheap, int(medicines.size()) / 4);

    // Also serves the gap check at the end. Positive ids 1, 2, 4 have size 3 and maximum 4, so a
    // size below the maximum means that some id is missing.
    const QSet<int> ids = column(medicines, 0);
    EXPECT_TRUE(ids.contains(76));  // the editor's "go to Lek_id" default
    // Linked through the primary key, each category shows the medicine of the same id.
    for (int category : categoryIds)
        EXPECT_TRUE(ids.contains(category)) << category;
    // Gaps in the ids, so a lookup can miss.
    EXPECT_LT(ids.size(), *std::max_element(ids.begin(), ids.end()));
}

TEST_F(SampleDatabase, StockCoversMostMedicinesWithKnownQuantities) {
    const auto stock = rows("sklad.db");
    const QSet<int> medicineIds = column(rows("lek_list.DB"), 0);
    int seventySix = 0;
    for (const QVariantList& row : stock) {
        SCOPED_TRACE(row.at(0).toInt());
        EXPECT_TRUE(medicineIds.contains(row.at(0).toInt()));
        // Checked separately because a null quantity would otherwise pass unnoticed as 0 in the
        // count below.
        EXPECT_FALSE(row.at(1).isNull());
        EXPECT_FALSE(row.at(2).toString().isEmpty());
        if (row.at(1).toInt() == 76)
            ++seventySix;
    }
    EXPECT_EQ(seventySix, 1);  // the stock search's default finds exactly one row
    EXPECT_LT(stock.size(), size_t(medicineIds.size()));
    // Multiplied before dividing, so rounding happens only once. With 60 medicines the stock must
    // have more than 45 rows and, by the line above, fewer than 60.
    EXPECT_GT(stock.size(), size_t(medicineIds.size()) * 3 / 4);
}

TEST_F(SampleDatabase, ClientsHaveMaskedPhonesOrNone) {
    const auto clients = rows("ap_users.DB");
    const QSet<int> countryIds = column(rows("countries.DB"), 0);
    ASSERT_EQ(clients.size(), 14u);
    // Four digits, then two groups of three, separated by single spaces, as in "1234 567 890". The
    // anchors rule out extra text around them.
    const QRegularExpression masked("^\\d{4} \\d{3} \\d{3}$");
    int withPhone = 0;
    int withoutPhone = 0;
    for (const QVariantList& row : clients) {
        SCOPED_TRACE(row.at(0).toInt());
        const QVariant phone = row.at(6);
        // A client without a phone must have a null here. An empty string would go to the other
        // branch and fail the mask.
        if (phone.isNull()) {
            ++withoutPhone;
        } else {
            EXPECT_TRUE(masked.match(phone.toString()).hasMatch()) << phone.toString().toStdString();
            ++withPhone;
        }
        EXPECT_TRUE(countryIds.contains(row.at(7).toInt()));
    }
    // 12 and 2 add up to the 14 clients asserted above.
    EXPECT_EQ(withPhone, 12);
    EXPECT_EQ(withoutPhone, 2);
}

TEST(SampleDatabaseCreation, RefusesAnEmptyPassword) {
    QTemporaryDir dir;
    EXPECT_THROW(sample::createSampleDatabase(dir.path() + "/db", "", TableStore::HashCost::Minimal),
                 engine::EngineError);
    // The password is refused before any folder is made.
    EXPECT_FALSE(QDir(dir.path() + "/db").exists());
}

TEST(SampleDatabaseCreation, FailsWhenTheDirectoryCannotBeMade) {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(sample::createSampleDatabase(blocker.fileName() + "/db", password, TableStore::HashCost::Minimal),
                 engine::EngineError);
}

TEST(SampleDatabaseCreation, ReplacesTablesOfTheSameNames) {
    QTemporaryDir dir;
    const QString db = dir.path() + "/db";
    // Called twice on the same folder on purpose: unlike the command-line tool, this function
    // replaces tables without being told to. The row count below then shows that the second call
    // did not append to the first one's rows.
    sample::createSampleDatabase(db, "first", TableStore::HashCost::Minimal);
    sample::createSampleDatabase(db, "second", TableStore::HashCost::Minimal);
    const auto table = engine::tableAt(db + "/kategorii.db").open(TableStore::LockMode::Shared);
    EXPECT_TRUE(table->checkPassword("second"));
    EXPECT_EQ(table->rowCount(), qint64(sample::sampleRows(sample::categoriesLayout()).size()));
}

TEST(GeneratePassword, GivesSixLowercaseLatinLettersFreshEachTime) {
    const QRegularExpression sixLetters("^[a-z]{6}$");
    QSet<QString> seen;
    // Six letters allow 26^6 = 308,915,776 passwords. Twenty evenly random ones form 190 pairs, so
    // a repeat by chance is about one in 1.6 million.
    for (int i = 0; i < 20; ++i) {
        const QString password = sample::generatePassword();
        EXPECT_TRUE(sixLetters.match(password).hasMatch()) << password.toStdString();
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 20);
}

}  // namespace
