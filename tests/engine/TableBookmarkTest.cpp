/*
 * Follows bookmarks through a table's life: when one can be taken, when it still leads to its row,
 * and what jumping to it does to a pending edit. A bookmark names a row rather than an open table,
 * so it outlasts closing, but it is valid only while the table is open and shows that row.
 */
#include "EngineFixture.h"

using namespace enginetest;

namespace {

class TableBookmarks : public EngineFixture {
protected:
    void SetUp() override
    {
        createMedicines();
        // Left closed, since some checks need a table that was never opened.
        tab = &medicines();
    }
    Table* tab = nullptr;
};

TEST_F(TableBookmarks, ABookmarkIsEmptyWithoutACurrentRow)
{
    EXPECT_TRUE(tab->getBookmark().isEmpty());  // closed
    tab->open();
    tab->insert();
    EXPECT_TRUE(tab->getBookmark().isEmpty());  // on a new row
    tab->cancel();
    // Cancel drops the new row and returns to a stored one, which can be marked again.
    EXPECT_FALSE(tab->getBookmark().isEmpty());

    createFile(QStringLiteral("empty.db"), medicineFields(), {primaryKey(QStringLiteral("Lek_id"))});
    Table& empty = table(QStringLiteral("tabEmpty"), QStringLiteral("empty.db"));
    empty.open();
    EXPECT_TRUE(empty.getBookmark().isEmpty());
    EXPECT_FALSE(empty.bookmarkValid(Bookmark{}));
}

TEST_F(TableBookmarks, ABookmarkSurvivesClosingAndIsValidOnlyWhileTheRowShows)
{
    tab->open();
    tab->setRecNo(4);  // Lek_id 30
    const Bookmark mark = tab->getBookmark();
    EXPECT_TRUE(tab->bookmarkValid(mark));
    EXPECT_FALSE(tab->bookmarkValid(Bookmark{}));

    tab->close();
    EXPECT_FALSE(tab->bookmarkValid(mark));
    tab->open();
    EXPECT_TRUE(tab->bookmarkValid(mark));
    tab->gotoBookmark(mark);
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 30);
    EXPECT_FALSE(tab->bof());

    tab->setFilter(QStringLiteral("Cena > 100"));
    tab->setFiltered(true);
    // The filter hides the marked row without deleting it, so the same bookmark works again once
    // the filter is off.
    EXPECT_FALSE(tab->bookmarkValid(mark));
    EXPECT_EQ(errorOf([&] { tab->gotoBookmark(mark); }), QStringLiteral("tabLekar: Record not found"));
    tab->setFiltered(false);
    tab->gotoBookmark(mark);
    tab->deleteRecord();
    EXPECT_FALSE(tab->bookmarkValid(mark));
}

TEST_F(TableBookmarks, GotoBookmarkEndsThePendingEditAndAnEmptyBookmarkDoesNothing)
{
    tab->gotoBookmark(Bookmark{});  // even on a closed table
    tab->open();
    Bookmark mark = tab->getBookmark();
    // Moves off the marked row, so the edit below is pending on a different row from the one the
    // bookmark leads to.
    tab->last();
    tab->edit();
    tab->gotoBookmark(Bookmark{});
    EXPECT_EQ(tab->state(), DataSetState::Edit);
    tab->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Нурофен форте"));
    // Leaving the row posts its edit first, which is why the new name is found on return to the
    // last row.
    tab->gotoBookmark(mark);
    EXPECT_EQ(tab->state(), DataSetState::Browse);
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 10);
    tab->last();
    EXPECT_EQ(tab->fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Нурофен форте"));
    // Empties the variable passed in, so mark cannot be const here.
    tab->freeBookmark(mark);
    EXPECT_TRUE(mark.isEmpty());
}

}  // namespace
