/*
 * Checks the data module as it is loaded: its links between tables, its stored index lists and its
 * failure without an alias. Categories lead medicines and medicines lead stock, so moving the
 * current row of one table changes which rows the next one shows.
 */
#include "DataModuleFixture.h"

#include "engine/dataset/EngineError.h"

namespace {

TEST_F(DataModuleTest, AsLoadedTheMedicinesFollowTheCurrentCategory)
{
    module->tabKategor.open();
    module->tabLekar.open();
    EXPECT_EQ(module->tabLekar.indexName(), "kat");
    // Record numbers start at 1, while valueAt() counts the visible rows from 0; its field 1 is
    // compared with the category id.
    for (int recNo = 1; recNo <= module->tabKategor.recordCount(); ++recNo) {
        module->tabKategor.setRecNo(recNo);
        const int category = currentInt(module->tabKategor, "Id_kategor");
        for (int i = 0; i < module->tabLekar.recordCount(); ++i)
            EXPECT_EQ(module->tabLekar.valueAt(i, 1).toInt(), category) << "category " << category;
    }
    module->tabKategor.close();  // a closed master shows every medicine
    EXPECT_GE(module->tabLekar.recordCount(), 60);
}

TEST_F(DataModuleTest, StockFollowsTheCurrentMedicine)
{
    // Without its own link the medicines table shows every medicine, so the loop visits them all.
    // Each next() moves the master of the stock table, whose count is therefore read anew.
    module->tabLekar.setMasterFields(QString());
    module->tabLekar.setIndexName(QString());
    module->tabLekar.open();
    module->tabSklad.open();
    int withStock = 0;
    for (module->tabLekar.first(); !module->tabLekar.eof(); module->tabLekar.next()) {
        const int count = module->tabSklad.recordCount();
        EXPECT_LE(count, 1);
        if (count == 1) {
            ++withStock;
            EXPECT_EQ(currentInt(module->tabSklad, "Lek_id"), currentInt(module->tabLekar, "Lek_id"));
        }
    }
    EXPECT_GT(withStock, 0);
}

TEST_F(DataModuleTest, StoredIndexListsAreThereBeforeAnyOpening)
{
    // The unnamed primary key takes entry 0, so the named index is entry 1.
    ASSERT_EQ(module->tabKategor.indexDefs().size(), 2);
    EXPECT_EQ(module->tabKategor.indexDefs()[1].name, "I_kategor");
    EXPECT_EQ(module->tabKategor.indexDefs()[1].fields, "Kategor");
    ASSERT_EQ(module->tabLekar.indexDefs().size(), 2);
    EXPECT_EQ(module->tabLekar.indexDefs()[1].name, "kat");
    EXPECT_TRUE(module->tabLekar.indexDefs()[1].options.testFlag(engine::IndexOption::Descending));
    EXPECT_TRUE(module->tabSklad.indexDefs().isEmpty());
}

TEST(DataModuleLoadTest, AMissingAliasFailsTheLoadWithTheEnginesError)
{
    // Needs no fixture, as that would supply the alias "rariz5".
    EXPECT_THROW(TDataModule2 module{engine::EngineConfig{}}, engine::EngineError);
}

}  // namespace
