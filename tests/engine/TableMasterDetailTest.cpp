/*
 * Exercises a detail table that shows just the rows matching its master's current row. The link
 * runs through a data source and compares the master's fields with the leading fields of the
 * detail's active index, so the master's position, the link settings and the detail's index
 * together decide which rows show. Tests change one of the three and read the detail's rows,
 * cursor and edit state. They also cover the other direction, where a detail that cannot save its
 * edit holds the master back, and the loss of either end of the link.
 */
#include "EngineFixture.h"

#include <functional>

using namespace enginetest;

namespace {

// Categories as the master, medicines (index "kat" on Id_kategor) following them.
class TableMasterDetail : public EngineFixture {
protected:
    // Sets up the link but opens neither table, since the order of opening is part of what the
    // tests vary. The index is chosen first because the link relies on its leading field,
    // Id_kategor.
    void SetUp() override
    {
        createCategories();
        createMedicines();
        master = &categories();
        detail = &medicines();
        detail->setIndexName(QStringLiteral("kat"));
        detail->setMasterSource(&sourceOf(*master));
        detail->setMasterFields(QStringLiteral("Id_kategor"));
    }

    std::vector<int> lekIds() const { return column(*detail, 0); }

    // Both point at tables obtained from the fixture; nothing here deletes them.
    Table* master = nullptr;
    Table* detail = nullptr;
};

TEST_F(TableMasterDetail, TheDetailShowsTheRowsOfTheMastersCurrentRow)
{
    master->open();
    detail->open();
    // Master record number, then the medicines of that category. The record numbers happen to
    // equal the category ids.
    const std::vector<std::pair<int, std::vector<int>>> expected = {{1, {10, 11}}, {2, {20}}, {3, {30, 31}}};
    for (const auto& [recNo, ids] : expected) {
        SCOPED_TRACE(recNo);
        master->setRecNo(recNo);
        EXPECT_EQ(lekIds(), ids);
        // The detail starts on the first row of its new range, and its record numbers and count
        // refer to that range, not to the file.
        EXPECT_EQ(detail->recNo(), 1);
        EXPECT_EQ(detail->recordCount(), int(ids.size()));
    }
    master->prior();
    EXPECT_EQ(lekIds(), (std::vector<int>{20}));
}

// A closed master means no restriction, unlike an open master without rows, which shows nothing.
// The detail switches between the two states as the master opens and closes, without being
// reopened itself.
TEST_F(TableMasterDetail, AllRowsShowWhileTheMasterIsClosed)
{
    detail->open();
    EXPECT_EQ(lekIds(), (std::vector<int>{30, 31, 20, 10, 11}));
    master->open();
    EXPECT_EQ(lekIds(), (std::vector<int>{10, 11}));
    master->last();
    master->close();
    EXPECT_EQ(lekIds(), (std::vector<int>{30, 31, 20, 10, 11}));
    master->open();
    // The master was left on its last row but reopens on its first, so the detail shows category 1
    // and not category 3.
    EXPECT_EQ(lekIds(), (std::vector<int>{10, 11}));
}

TEST_F(TableMasterDetail, NoRowsShowWhileTheMasterIsOpenButEmpty)
{
    createCategories({});
    // Not even a medicine without a category matches an empty master. (A server refuses a
    // null in a required field whoever writes it: there the medicine names a category.)
    const QVariant category = alias.isFolder() ? QVariant() : QVariant(1);
    openStore(QStringLiteral("lek_list.DB"), TableStore::LockMode::Shared)
        ->insertRows({{40, category, QStringLiteral("Без категории"), 1.0}});
    master->open();
    detail->open();
    EXPECT_EQ(detail->recordCount(), 0);
    EXPECT_TRUE(detail->eof());
    // Medicines 10 and 11 do have category 1 in the file, but key searches stay within the empty
    // range.
    EXPECT_FALSE(detail->findKey({1}));
}

TEST_F(TableMasterDetail, TheMastersRefreshReReadsTheDetail)
{
    master->open();
    detail->open();
    // Moves off the first row, so that record 1 after the refresh shows the cursor was reset.
    detail->next();
    // Written through a separate store, so neither open table takes part in the change; the
    // master's refresh has to bring it in.
    openStore(QStringLiteral("lek_list.DB"), TableStore::LockMode::Shared)
        ->insertRows({{12, 1, QStringLiteral("Новый витамин"), 2.0}});
    master->refresh();
    EXPECT_EQ(lekIds(), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(detail->recNo(), 1);
}

TEST_F(TableMasterDetail, ChangingTheLinkOnAnOpenTableAppliesAtOnce)
{
    master->open();
    master->setRecNo(3);
    detail->open();
    // Clearing the fields ends the link and shows the whole file; setting them again narrows it to
    // category 3, where the master still stands.
    detail->setMasterFields(QString());
    EXPECT_EQ(lekIds(), (std::vector<int>{30, 31, 20, 10, 11}));
    detail->setMasterFields(QStringLiteral("Id_kategor"));
    EXPECT_EQ(lekIds(), (std::vector<int>{30, 31}));
    detail->setMasterSource(nullptr);
    EXPECT_EQ(detail->recordCount(), 5);
}

// A new link is checked before it replaces the old one. "kat" has one field and cannot carry two,
// which the detail reports; an unknown field is reported in the name of the master, where it was
// looked up. After either error the fields and rows are as before.
TEST_F(TableMasterDetail, ALinkTheIndexCannotCarryIsRefusedAndTheOldOneStays)
{
    master->open();
    detail->open();
    EXPECT_EQ(errorOf([&] { detail->setMasterFields(QStringLiteral("Id_kategor;Kategor")); }),
              QStringLiteral("tabLekar: The active index does not cover the master fields 'Id_kategor;Kategor'"));
    EXPECT_EQ(detail->masterFields(), QStringLiteral("Id_kategor"));
    EXPECT_EQ(lekIds(), (std::vector<int>{10, 11}));
    EXPECT_EQ(errorOf([&] { detail->setMasterFields(QStringLiteral("Nothing")); }),
              QStringLiteral("tabKategor: Field 'Nothing' not found"));
    EXPECT_EQ(lekIds(), (std::vector<int>{10, 11}));
}

// A table without a link does not follow the table its data source names: whatever that
// table does, its rows are not re-read, its cursor stays and its pending edit stays pending.
TEST_F(TableMasterDetail, ATableWithoutALinkIgnoresItsMaster)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> unlink;
    };
    const Case cases[] = {
        {"no master fields", [](Table& t) { t.setMasterFields(QString()); }},
        {"blank master fields", [](Table& t) { t.setMasterFields(QStringLiteral(" ")); }},
        {"no master source", [](Table& t) { t.setMasterSource(nullptr); }},
    };
    const std::vector<std::pair<const char*, std::function<void(Table&)>>> masterActions = {
        {"move", [](Table& m) { m.next(); }},
        {"record number", [](Table& m) { m.setRecNo(3); }},
        {"edit and post", [](Table& m) {
             m.edit();
             m.fieldByName(QStringLiteral("Kategor")).setAsString(QStringLiteral("Другое"));
             m.post();
         }},
        {"insert and cancel", [](Table& m) {
             m.insert();
             m.cancel();
         }},
        {"refresh", [](Table& m) { m.refresh(); }},
        {"insert, post and delete", [](Table& m) {
             // Deletes the row it has just added, so the later actions and rounds find the same
             // three categories.
             m.insertRecord({9, QStringLiteral("Временная")});
             m.deleteRecord();
         }},
        {"close and open", [](Table& m) {
             m.close();
             m.open();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the link while both tables are closed, because the round before removed one
        // half of it.
        detail->setMasterSource(&sourceOf(*master));
        detail->setMasterFields(QStringLiteral("Id_kategor"));
        master->open();
        detail->open();
        c.unlink(*detail);
        // Five rows confirm that the link is gone; otherwise the checks below would be testing a
        // linked detail.
        ASSERT_EQ(detail->recordCount(), 5);
        // Record 4 under "kat" is medicine 10, the row checked after the post.
        detail->setRecNo(4);
        detail->edit();
        detail->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("В правке"));
        int reReads = 0;
        const auto counter = QObject::connect(detail, &Table::dataChanged, [&] { ++reReads; });
        for (const auto& [what, action] : masterActions) {
            SCOPED_TRACE(what);
            action(*master);
            EXPECT_EQ(reReads, 0);
            EXPECT_EQ(detail->state(), DataSetState::Edit);
            EXPECT_EQ(detail->recNo(), 4);
        }
        // The lambda holds a reference to this round's counter, which ends with the loop body, so
        // it must be disconnected before then.
        QObject::disconnect(counter);
        detail->post();
        EXPECT_EQ(currentInt(*detail, "Lek_id"), 10);
        EXPECT_EQ(detail->fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("В правке"));
        detail->close();
        master->close();
    }
}

// The link matches the leading fields of whatever index is active: with the primary key the
// category's id is compared with Lek_id.
TEST_F(TableMasterDetail, SwitchingTheDetailsIndexReAppliesTheLink)
{
    // Id 2 is chosen to equal a category id while the medicine itself belongs to category 3, so
    // the two indexes give different rows for the same master row.
    openStore(QStringLiteral("lek_list.DB"), TableStore::LockMode::Shared)
        ->insertRows({{2, 3, QStringLiteral("Лек два"), 1.0}});
    master->open();
    master->setRecNo(2);
    detail->open();
    EXPECT_EQ(lekIds(), (std::vector<int>{20}));
    detail->setIndexName(QString());
    EXPECT_EQ(lekIds(), (std::vector<int>{2}));
    master->next();
    // The master is now on category 3 and no medicine has Lek_id 3.
    EXPECT_EQ(detail->recordCount(), 0);
    detail->setIndexName(QStringLiteral("kat"));
    // Equal keys come in storage order, so the medicine added last is listed last.
    EXPECT_EQ(lekIds(), (std::vector<int>{30, 31, 2}));
}

// The link re-applied to the new index decides where the cursor goes: to its row while the
// row still shows, else to the first row.
TEST_F(TableMasterDetail, ASwitchKeepsTheDetailsRowWhileTheLinkStillShowsIt)
{
    {
        // The block ends the exclusive hold on the file before the detail opens it.
        auto file = openStore(QStringLiteral("lek_list.DB"), TableStore::LockMode::Exclusive);
        file->addIndex({QStringLiteral("katName"), QStringLiteral("Id_kategor;Nazvan1"), {}});
        file->insertRows({{12, 1, QStringLiteral("Бета-каротин"), 3.0}});
    }
    master->open();
    detail->open();
    ASSERT_EQ(lekIds(), (std::vector<int>{10, 11, 12}));
    detail->setRecNo(2);
    detail->setIndexName(QStringLiteral("katName"));
    EXPECT_EQ(lekIds(), (std::vector<int>{10, 12, 11}));  // Аскорбинка, Бета-каротин, Ревит
    EXPECT_EQ(currentInt(*detail, "Lek_id"), 11);
    // Medicine 11 moves from place 2 to place 3, because the new index sorts by name within the
    // category.
    EXPECT_EQ(detail->recNo(), 3);

    detail->setIndexName(QString());  // the category's id 1 against Lek_id: none
    EXPECT_EQ(detail->recordCount(), 0);
    EXPECT_TRUE(detail->eof());
    detail->setIndexName(QStringLiteral("kat"));
    // The range was empty before this switch, so there was no row to keep. The cursor goes to the
    // start, and unlike a cursor that follows its row, it reports bof.
    EXPECT_EQ(detail->recNo(), 1);
    EXPECT_TRUE(detail->bof());
    EXPECT_EQ(lekIds(), (std::vector<int>{10, 11, 12}));
}

TEST_F(TableMasterDetail, ANewDetailRowTakesTheMastersKeyWithoutCountingAsAChange)
{
    master->open();
    master->setRecNo(2);
    detail->open();
    detail->insert();
    EXPECT_EQ(currentInt(*detail, "Id_kategor"), 2);
    // The preset category does not make the row modified. If it did, leaving the untouched row
    // would try to save it.
    EXPECT_FALSE(detail->isModified());
    detail->first();  // a blank new row is abandoned
    EXPECT_EQ(detail->recordCount(), 1);

    detail->insert();
    detail->fieldByName(QStringLiteral("Lek_id")).setAsInteger(21);
    detail->fieldByName(QStringLiteral("Cena")).setAsFloat(2);
    detail->post();
    EXPECT_EQ(lekIds(), (std::vector<int>{20, 21}));
    // Id_kategor is not assigned in this test, so the stored 2 is the value taken from the master.
    EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB")).back()[1].toInt(), 2);
}

TEST_F(TableMasterDetail, TheMastersMovesEndTheDetailsPendingEdit)
{
    master->open();
    detail->open();
    detail->edit();
    detail->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Витамин C"));
    master->next();
    EXPECT_EQ(detail->state(), DataSetState::Browse);
    // Position 1 in storage is medicine 10, the detail's row before the master moved.
    EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB"))[1][2].toString(), QStringLiteral("Витамин C"));

    // A detail that refuses to save stops the master's move.
    detail->edit();
    detail->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Нет"));
    // The exception passes through the master's move to the caller. The detail is asked to save
    // before the master leaves its row, so the master stays on record 2 and the edit stays open.
    detail->beforePost = [](Table&) { throw Abort(); };
    EXPECT_THROW(master->next(), Abort);
    EXPECT_EQ(master->recNo(), 2);
    EXPECT_EQ(detail->state(), DataSetState::Edit);
}

// Searches are confined to the rows on show: category 3 and medicine 30 are in the file but not
// found. Record numbers count within the range, so medicine 11 is 2.
TEST_F(TableMasterDetail, FindKeyAndLocateSeeOnlyTheRange)
{
    master->open();
    detail->open();
    EXPECT_TRUE(detail->findKey({1}));
    EXPECT_FALSE(detail->findKey({3}));
    EXPECT_FALSE(detail->locate(QStringLiteral("Lek_id"), 30));
    EXPECT_TRUE(detail->locate(QStringLiteral("Lek_id"), 11));
    EXPECT_EQ(detail->recNo(), 2);
}

TEST_F(TableMasterDetail, ADetailFollowsAMasterThatIsItselfADetail)
{
    // Stock for medicines 10, 11 and 30 is 5, 7 and 76. The figures differ, so each one identifies
    // the medicine being followed.
    createFile(QStringLiteral("sklad.db"),
               {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true}, {QStringLiteral("Ostatok"), FieldType::Int32, 0, false}},
               {{QStringLiteral("byLek"), QStringLiteral("Lek_id"), {}}}, {{10, 5}, {11, 7}, {30, 76}});
    Table& stock = table(QStringLiteral("tabSklad"), QStringLiteral("sklad.db"));
    stock.setIndexFieldNames(QStringLiteral("Lek_id"));
    stock.setMasterSource(&sourceOf(*detail));
    stock.setMasterFields(QStringLiteral("Lek_id"));
    master->open();
    detail->open();
    stock.open();
    EXPECT_EQ(column(stock, 1), std::vector<int>{5});
    detail->next();
    EXPECT_EQ(column(stock, 1), std::vector<int>{7});
    // One move passes down two links: the master goes to category 3, the detail to its first
    // medicine there, 30, and the stock to 76.
    master->last();
    EXPECT_EQ(column(stock, 1), std::vector<int>{76});
    master->prior();  // medicine 20 has no stock
    EXPECT_EQ(stock.recordCount(), 0);
}

// The table or the data source a link names may be destroyed while the detail is open:
// the detail then has no link (all rows) and stays usable.
TEST_F(TableMasterDetail, ADetailOutlivesItsMasterTableAndItsDataSource)
{
    struct Case {
        const char* what;
        bool destroySource;  // else the master table goes
    };
    for (const Case c : {Case{"master table", false}, Case{"data source", true}}) {
        SCOPED_TRACE(c.what);
        // Uses a master and data source owned by the test, because the fixture's own could not be
        // destroyed here.
        auto ownMaster = std::make_unique<Table>(session);
        ownMaster->setDatabaseName(QStringLiteral("rariz5"));
        ownMaster->setTableName(QStringLiteral("kategorii.db"));
        auto source = std::make_unique<DataSource>();
        source->setDataSet(ownMaster.get());
        Table& linked = medicines();
        linked.setIndexName(QStringLiteral("kat"));
        linked.setMasterSource(source.get());
        linked.setMasterFields(QStringLiteral("Id_kategor"));
        ownMaster->open();
        linked.open();
        ASSERT_EQ(column(linked, 0), (std::vector<int>{10, 11}));

        if (c.destroySource) {
            source.reset();
            EXPECT_EQ(linked.masterSource(), nullptr);
        } else {
            ownMaster.reset();
            // The data source survives its table and simply names none; the detail still refers to
            // the source but has nothing to follow.
            EXPECT_EQ(source->dataSet(), nullptr);
        }
        // The rows come back at once, without reopening the detail.
        EXPECT_EQ(column(linked, 0), (std::vector<int>{30, 31, 20, 10, 11}));
        linked.close();
        linked.open();
        // Last under "kat" is medicine 11. Reopening, editing and posting show that the detail
        // works without its former master.
        linked.last();
        linked.edit();
        linked.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Ревит форте"));
        linked.post();
        EXPECT_EQ(linked.recordCount(), 5);
        linked.close();
    }
}

}  // namespace
