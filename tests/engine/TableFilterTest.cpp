#include "EngineFixture.h"

#include <functional>

using namespace enginetest;

namespace {

class TableFilter : public EngineFixture {
protected:
    void SetUp() override
    {
        createMedicines();
        tab = &medicines();
    }
    Table* tab = nullptr;
};

TEST_F(TableFilter, OnlyRowsPassingTheFilterShowWhileFiltered)
{
    tab->open();
    tab->setFilter(QStringLiteral("Cena < 13"));
    EXPECT_EQ(tab->recordCount(), 5);  // not filtered yet
    tab->setFiltered(true);
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 11, 30}));
    tab->setFilter(QStringLiteral("Cena < 1"));
    EXPECT_EQ(column(*tab, 0), std::vector<int>{11});
    tab->setFiltered(false);
    EXPECT_EQ(tab->recordCount(), 5);
    EXPECT_EQ(tab->filter(), QStringLiteral("Cena < 1"));
}

TEST_F(TableFilter, BadFilterTextIsRefusedAndThePreviousFilterStays)
{
    tab->open();
    tab->setFilter(QStringLiteral("Cena < 13"));
    tab->setFiltered(true);
    tab->setRecNo(2);
    for (const char* text : {"Cena < ", "Cena < abc and", "Nothing < 3"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(tab->setFilter(QString::fromLatin1(text)), EngineError);
        EXPECT_EQ(tab->filter(), QStringLiteral("Cena < 13"));
        EXPECT_TRUE(tab->isFiltered());
        EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 11, 30}));
    }
}

// On an open table every set ends a pending edit and moves to the first visible row,
// whether or not the filter changed.
TEST_F(TableFilter, EverySetOnAnOpenTableEndsThePendingEditAndShowsTheFirstRow)
{
    const std::vector<std::pair<const char*, std::function<void(Table&)>>> sets = {
        {"the same text", [](Table& t) { t.setFilter(t.filter()); }},
        {"another text", [](Table& t) { t.setFilter(QStringLiteral("Cena < 300")); }},
        {"Filtered again", [](Table& t) { t.setFiltered(true); }},
        {"Filtered off", [](Table& t) { t.setFiltered(false); }},
    };
    tab->open();
    for (const auto& [what, set] : sets) {
        SCOPED_TRACE(what);
        tab->setFilter(QStringLiteral("Cena < 200"));
        tab->setFiltered(true);
        tab->last();
        tab->edit();
        tab->fieldByName(QStringLiteral("Nazvan1")).setAsString(QString::fromUtf8(what));
        set(*tab);
        EXPECT_EQ(tab->state(), DataSetState::Browse);
        EXPECT_EQ(tab->recNo(), 1);
        EXPECT_TRUE(tab->bof());
        tab->locate(QStringLiteral("Lek_id"), 30);
        EXPECT_EQ(tab->fieldByName(QStringLiteral("Nazvan1")).asString(), QString::fromUtf8(what));
    }
}

TEST_F(TableFilter, OnAClosedTableTheFilterIsOnlyStored)
{
    tab->setFilter(QStringLiteral("Cena >= 100"));
    tab->setFiltered(true);
    EXPECT_FALSE(tab->isActive());
    tab->open();
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{20, 31}));
}

TEST_F(TableFilter, FilterAndRangeTogether)
{
    createCategories();
    Table& master = categories();
    tab->setIndexName(QStringLiteral("kat"));
    tab->setMasterSource(&sourceOf(master));
    tab->setMasterFields(QStringLiteral("Id_kategor"));
    tab->setFilter(QStringLiteral("Cena > 100"));
    tab->setFiltered(true);
    master.open();
    tab->open();
    EXPECT_EQ(tab->recordCount(), 0);  // category 1 has nothing above 100
    master.last();
    EXPECT_EQ(column(*tab, 0), std::vector<int>{31});
}

}  // namespace
