/*
 * Presses the editor's two bookmark buttons and follows the row, the bookmark and the picture that
 * goes with it. The position is kept in the global KategorBookmark, which outlives the window,
 * while the picture belongs to the window and is hidden when that closes. The two can therefore
 * disagree, and the tests cover both ways: a picture without a bookmark, and a bookmark without
 * its picture.
 */
#include "EditorFixture.h"

#include "data/Unit2.h"
#include "editor/Unit7.h"

#include <QLabel>
#include <QPushButton>

namespace {

int currentCategoryId()
{
    return DataModule2->tabKategor.fieldByName("Id_kategor").asInteger();
}

bool pictureShown()
{
    // isHidden() tells the picture's own state. isVisible() would be false for any child of a
    // closed window and could not show that closing hides the picture.
    return !Form7->Image1->isHidden();
}

}  // namespace

// The bookmark is a variable of the whole run; each test starts without one.
class EditorBookmarkTest : public EditorFixture {
protected:
    void SetUp() override
    {
        KategorBookmark = engine::Bookmark{};
        EditorFixture::SetUp();
    }
};

TEST_F(EditorBookmarkTest, OneBookmarkAtATimeAndGoingBackReleasesIt)
{
    openEditor([&] {
        engine::Table& categories = DataModule2->tabKategor;
        categories.setRecNo(6);
        Form7->btnGoBook->click();  // none set: nothing moves
        EXPECT_EQ(categories.recNo(), 6);
        EXPECT_FALSE(pictureShown());

        categories.setRecNo(3);
        // Kept as an id, so that going back is checked by the category reached and not by its row
        // number.
        const int bookmarkedId = currentCategoryId();
        Form7->btnBookStart->click();
        EXPECT_TRUE(pictureShown());
        categories.setRecNo(5);
        // Row 3 is marked already, so this press at row 5 is ignored, and going back from row 7
        // leads to 3.
        Form7->btnBookStart->click();  // keeps the first position
        categories.setRecNo(7);
        Form7->btnGoBook->click();
        EXPECT_EQ(currentCategoryId(), bookmarkedId);
        EXPECT_FALSE(pictureShown());
        EXPECT_TRUE(KategorBookmark.isEmpty());

        categories.setRecNo(6);
        Form7->btnGoBook->click();  // released: nothing moves
        EXPECT_EQ(categories.recNo(), 6);
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(EditorBookmarkTest, WithTheCategoriesClosedThePictureShowsAndGoingBackDoesNothing)
{
    openEditor([&] {
        DataModule2->tabKategor.close();
        // There is no row to mark, so the bookmark stays empty though the picture appears. Going
        // back then has nothing to release and leaves the picture shown.
        Form7->btnBookStart->click();
        EXPECT_TRUE(KategorBookmark.isEmpty());
        EXPECT_TRUE(pictureShown());
        Form7->btnGoBook->click();
        EXPECT_TRUE(pictureShown());  // stays until the window closes
    });
    EXPECT_FALSE(pictureShown());
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(EditorBookmarkTest, ABookmarkOutlivesTheWindowWithoutItsPicture)
{
    int bookmarkedId = 0;
    openEditor([&] {
        DataModule2->tabKategor.setRecNo(4);
        bookmarkedId = currentCategoryId();
        Form7->btnBookStart->click();
    });
    EXPECT_FALSE(pictureShown());
    pickAlias(0);
    openEditor([&] {
        EXPECT_FALSE(pictureShown());
        engine::Table& categories = DataModule2->tabKategor;
        categories.setRecNo(8);
        Form7->btnBookStart->click();  // the earlier one is still valid and stays
        EXPECT_FALSE(pictureShown());
        // Goes from row 8 back to the category marked at row 4 in the earlier window, and only
        // then is the bookmark released.
        Form7->btnGoBook->click();
        EXPECT_EQ(currentCategoryId(), bookmarkedId);
        EXPECT_TRUE(KategorBookmark.isEmpty());
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}
