/*
 * Checks what the data module does when a category is deleted, edited or posted. A deletion first
 * searches the medicines for the category, opening their table if needed, and is refused with a
 * message and engine::Abort when one is found. Beginning to edit an existing row stores its id in
 * the global SavedKategorId, and posting that row with another id is refused in the same way. The
 * tests read the outcome from the tables' state, that global and the recorded dialogs.
 */
#include "DataModuleFixture.h"

#include "engine/dataset/EngineError.h"

namespace {

const QString kCannotDelete =
    QStringLiteral("Не могу удалить категорию, т к в табл Лекарств есть лекарства этой категории");
const QString kCreateKat = QStringLiteral("Создайте в табл tabLekar индекс kat");
const QString kIdChanged = QStringLiteral(
    "Не разрешено редактировать это поле.\nВзамен - можно удалить категорию (если пустая)\nи создать новую");

// The tables are reached through the module at every call, because some tests rebuild the module
// half way with TearDown() and SetUp(); a reference kept across that would dangle.
class CategoryRulesTest : public DataModuleTest {
protected:
    engine::Table& categories() { return module->tabKategor; }
    engine::Table& medicines() { return module->tabLekar; }

    // Makes the category the current row, the one a deletion or edit then works on. False means
    // there is no such category, which the tests also use as proof that a row is gone.
    bool goToCategory(int id) { return categories().locate(QStringLiteral("Id_kategor"), id); }
};

// Whatever hides a category's medicines from the medicines table's own search (its filter,
// its link, a missing "kat"), a category with medicines stays.
TEST_F(CategoryRulesTest, ACategoryWithMedicinesIsNeverDeleted)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QStringList messages;
    };
    const Case cases[] = {
        {"medicines table closed", [] {}, {kCannotDelete}},
        {"linked, a filter hiding the category's medicines",
         [this] {
             // No medicine of category 2 passes this filter, so a search limited to the visible
             // rows would find nothing although the medicines exist.
             medicines().setFilter(QStringLiteral("Cena < 1"));
             medicines().setFiltered(true);
             medicines().open();
         },
         {kCannotDelete}},
        {"unlinked with the primary key active",
         [this] {
             // The medicines open in the order of their own key here, so the rule has to select an
             // order by category itself before it can search.
             medicines().setMasterFields(QString());
             medicines().setIndexName(QString());
             medicines().open();
         },
         {kCannotDelete}},
        {"kat missing, linked on the primary key",
         [this] {
             // DropIndex clears the link together with "kat", so the link is set again by hand
             // afterwards. It then compares the category's id with the medicines' primary key, and
             // the visible rows say nothing about the category.
             medicines().setIndexName(QString());
             medicines().open();
             module->DropIndex(medicines(), QStringLiteral("Id_kategor"));
             medicines().close();
             medicines().setMasterSource(&module->dsKategor);
             medicines().setMasterFields(QStringLiteral("Id_kategor"));
             medicines().open();
         },
         {kCreateKat, kCannotDelete}},
    };
    const int antibiotics = 2;  // every medicine of it costs more than 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest calls SetUp() once per test, so each case rebuilds the sample data and the
        // module by hand. The recorder outlives both and has to be cleared separately.
        TearDown();
        SetUp();
        dialogs.clear();
        categories().open();
        c.prepare();
        ASSERT_TRUE(goToCategory(antibiotics));
        const int count = categories().recordCount();

        // The refusal must leave everything in place: the same number of rows, the same current
        // category, and the medicines open even where the rule had to open them itself.
        EXPECT_THROW(categories().deleteRecord(), engine::Abort);

        EXPECT_EQ(dialogs.messages(), c.messages) << dialogs.describe().toStdString();
        EXPECT_EQ(categories().recordCount(), count);
        EXPECT_EQ(currentInt(categories(), "Id_kategor"), antibiotics);
        EXPECT_TRUE(medicines().isActive());
    }
}

TEST_F(CategoryRulesTest, TheSearchOnKatShowsTheMedicineFound)
{
    categories().open();
    ASSERT_TRUE(goToCategory(3));
    // The medicines start closed. The refused deletion leaves them open on "kat" with a medicine
    // of category 3 current, so the search has a lasting effect on the position.
    EXPECT_THROW(categories().deleteRecord(), engine::Abort);
    EXPECT_EQ(medicines().indexName(), "kat");
    EXPECT_EQ(currentInt(medicines(), "Id_kategor"), 3);
}

// The rule's selection of "kat" and its failed search leave unlinked medicines on their
// row, whichever index they had.
TEST_F(CategoryRulesTest, ACategoryWithoutMedicinesIsDeletedSilently)
{
    struct Case {
        const char* what;
        QString indexName;
        int lekId;  // 0: the medicines table starts closed
    };
    const Case cases[] = {
        {"medicines closed", QStringLiteral("kat"), 0},
        {"unlinked, on kat", QStringLiteral("kat"), 53},
        {"unlinked, on the primary key", QString(), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        categories().open();
        if (c.lekId) {
            medicines().setMasterFields(QString());
            medicines().setIndexName(c.indexName);
            medicines().open();
            // The search for category 99 will fail. For the last case the rule also switches from
            // the primary key to "kat", and the medicine with Lek_id 10 must still be the current
            // one after both steps.
            ASSERT_TRUE(medicines().locate(QStringLiteral("Lek_id"), c.lekId));
        }
        // No medicine refers to category 99. It is inserted before the count is taken, so the
        // deletion must give exactly count - 1.
        categories().insertRecord({99, QStringLiteral("Пустая")});
        const int count = categories().recordCount();

        categories().deleteRecord();

        EXPECT_EQ(categories().recordCount(), count - 1);
        EXPECT_FALSE(goToCategory(99));
        EXPECT_TRUE(medicines().isActive());
        EXPECT_EQ(medicines().indexName(), "kat");
        if (c.lekId) {
            EXPECT_EQ(currentInt(medicines(), "Lek_id"), c.lekId);
        }
        EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
    }
}

TEST_F(CategoryRulesTest, DeletingDuringAnInsertionAbandonsTheNewRowWithoutTheRule)
{
    categories().open();
    const int count = categories().recordCount();
    categories().insert();
    // Category 2 has medicines, so the rule would have refused with a message had it run for this
    // unposted row. Instead the insertion is dropped and the count stays as it was.
    categories().fieldByName("Id_kategor").setAsInteger(2);
    categories().deleteRecord();
    EXPECT_EQ(categories().state(), engine::DataSetState::Browse);
    EXPECT_EQ(categories().recordCount(), count);
    EXPECT_FALSE(medicines().isActive());  // the rule would have opened it
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(CategoryRulesTest, OnAnEmptyTableDeleteFailsBeforeTheRuleAndEditBeginsAnInsertion)
{
    categories().open();
    medicines().setMasterFields(QString());
    medicines().open();
    // The medicines go first, since a category that has some cannot be deleted, and they are
    // unlinked so that all of them are visible. Each deletion leaves another row current, so the
    // loop needs no next().
    for (medicines().first(); !medicines().isEmpty();)
        medicines().deleteRecord();
    while (!categories().isEmpty())
        categories().deleteRecord();
    // Closed again so that isActive() can tell below whether the rule ran: running, it would open
    // the table.
    medicines().close();
    // A marker value. edit() on an empty table turns into an insertion, and an insertion must not
    // overwrite the 7.
    SavedKategorId = 7;

    EXPECT_THROW(categories().deleteRecord(), engine::EngineError);
    EXPECT_FALSE(medicines().isActive());
    categories().edit();
    EXPECT_EQ(categories().state(), engine::DataSetState::Insert);
    EXPECT_EQ(SavedKategorId, 7);
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(CategoryRulesTest, AnEditRemembersTheIdAndAnInsertionDoesNot)
{
    categories().open();
    ASSERT_TRUE(goToCategory(4));
    categories().edit();
    EXPECT_EQ(SavedKategorId, 4);
    categories().cancel();
    // The insertion leaves the 4 of the cancelled edit in place, so SavedKategorId tells of the
    // last edited row and not of the current one.
    categories().insert();
    EXPECT_EQ(SavedKategorId, 4);
}

TEST_F(CategoryRulesTest, AnExistingCategoryKeepsItsIdButItsNameMayChange)
{
    categories().open();
    ASSERT_TRUE(goToCategory(4));
    categories().edit();
    categories().fieldByName("Id_kategor").setAsInteger(40);
    EXPECT_THROW(categories().post(), engine::Abort);
    EXPECT_EQ(dialogs.messages(), QStringList{kIdChanged});
    EXPECT_EQ(categories().state(), engine::DataSetState::Edit);  // still being edited

    // The refused post left the row in Edit with 40 in it. Putting back the remembered 4 is enough
    // for the same edit, now with a new name, to pass.
    categories().fieldByName("Id_kategor").setAsInteger(4);
    categories().fieldByName("Kategor").setAsString(QStringLiteral("Противовирусные средства"));
    categories().post();
    // Closing and opening again makes the checks below read the stored rows and not the edit just
    // made.
    categories().close();
    categories().open();
    EXPECT_FALSE(goToCategory(40));
    ASSERT_TRUE(goToCategory(4));
    EXPECT_EQ(categories().fieldByName("Kategor").asString(), "Противовирусные средства");
    EXPECT_EQ(dialogs.messages().size(), 1);
}

TEST_F(CategoryRulesTest, ANewCategoryIsSavedWhateverIdWasEditedLast)
{
    categories().open();
    ASSERT_TRUE(goToCategory(4));
    categories().edit();
    // The cancelled edit leaves 4 in SavedKategorId. The new id 11 differs from it, so a check
    // that compared ids without regard to the row being new would refuse this post.
    categories().cancel();
    categories().insert();
    categories().fieldByName("Id_kategor").setAsInteger(11);
    categories().fieldByName("Kategor").setAsString(QStringLiteral("Новая"));
    categories().post();
    EXPECT_TRUE(goToCategory(11));
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

}  // namespace
