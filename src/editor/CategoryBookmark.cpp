#include "editor/Unit7.h"

#include "data/Unit2.h"
#include "editor/BookmarkPicture.h"

#include <QLabel>

// One bookmark in the categories table at a time; Image1 shows that one was set.

engine::Bookmark KategorBookmark;

void TForm7::btnBookStartClick()
{
    engine::Table& categories = DataModule2->tabKategor;
    if (categories.bookmarkValid(KategorBookmark))
        return;
    // Empty while the categories are closed or empty; the picture shows all the same.
    KategorBookmark = categories.getBookmark();
    // Drawn when first shown: painting it starts the raster engine's threads, which the
    // start-up need not wait for.
    if (Image1->pixmap().isNull())
        Image1->setPixmap(bookmarkPicture());
    Image1->show();
}

void TForm7::btnGoBookClick()
{
    engine::Table& categories = DataModule2->tabKategor;
    if (!categories.bookmarkValid(KategorBookmark))
        return;
    categories.gotoBookmark(KategorBookmark);
    categories.freeBookmark(KategorBookmark);
    KategorBookmark = engine::Bookmark{};
    Image1->hide();
}
