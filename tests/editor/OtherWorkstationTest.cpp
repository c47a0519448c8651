#include "MedicineFixture.h"

#include "controls/DBGrid.h"
#include "engine/dataset/TableStore.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

// Medicines and categories another workstation adds or removes, as the editor shows them at
// the user's next click: another connection to the same alias, past this program.

namespace {

using engine::TableStore;

std::unique_ptr<TableStore> openElsewhere(const engine::StoreLocation& alias, const char* table)
{
    return alias.open(QLatin1String(table), TableStore::LockMode::Shared);
}

// Removes the row whose first field holds `id`.
void deleteElsewhere(TableStore& table, int id)
{
    const std::optional<qint64> rowId = table.selectFirst({}, {{0, id, false}});
    ASSERT_TRUE(rowId.has_value()) << id;
    table.deleteRow(*rowId);
}

void clickCell(controls::DBGrid& grid, int row, int column)
{
    const QRect rect = grid.visualRect(grid.model()->index(row, column));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
}

QStringList gridTexts(const controls::DBGrid& grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        texts << grid.model()->index(row, column).data().toString();
    return texts;
}

}  // namespace

using OtherWorkstationTest = MedicineFixture;

// A medicine added elsewhere is found by «Перейти к Lek_Id=» and refused as taken by the
// insert; one removed elsewhere is no longer found.
TEST_F(OtherWorkstationTest, AMedicineAddedElsewhereIsFoundAndTakenOneRemovedIsGone)
{
    openUnlinkedEditor([&] {
        DataModule2->tabLekar.recordCount();  // the rows read, as a window showing them reads them
        const auto store = aliasStore();
        const auto medicines = openElsewhere(*store, "lek_list.DB");
        medicines->insertRow({500, 3, QStringLiteral("Чужое"), QVariant(), QVariant(), 10.0});
        deleteElsewhere(*medicines, 76);
        QCoreApplication::processEvents();  // the user's next click

        Form7->edGORec->setText(QStringLiteral("500"));
        Form7->btnGoRecNo->click();
        EXPECT_EQ(Form7->stBar->currentMessage(), QStringLiteral("  Нашел ! Ура !"));
        Form7->edGORec->setText(QStringLiteral("76"));
        Form7->btnGoRecNo->click();
        EXPECT_EQ(Form7->stBar->currentMessage(), QStringLiteral("  Нет такого лекарства"));

        seen.clear();
        setBoxes({"500", "Новое", "", "", "3", "1"});
        Form7->btnInsert->click();
        EXPECT_EQ(seen.messages(), QStringList{"Лекарство с таким индексом: 500 уже есть в списке. Измените индекс"});
    });
}

// The categories' grid shows a category added elsewhere and drops one removed elsewhere at the
// user's next click into it.
TEST_F(OtherWorkstationTest, TheCategoryGridShowsCategoriesAddedAndRemovedElsewhere)
{
    openEditor([&] {
        controls::DBGrid& grid = *Form7->DBGrid2;
        const QStringList before = gridTexts(grid, 1);
        ASSERT_GE(before.size(), 3);
        const auto store = aliasStore();
        const auto categories = openElsewhere(*store, "kategorii.db");
        categories->insertRow({98, QStringLiteral("Чужая категория")});
        categories->insertRow({99, QStringLiteral("Ещё одна чужая")});
        const int removedId = grid.model()->index(1, 0).data().toInt();
        deleteElsewhere(*categories, removedId);
        QCoreApplication::processEvents();

        clickCell(grid, 2, 1);
        QCoreApplication::processEvents();
        const QStringList after = gridTexts(grid, 1);
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(after.contains(QStringLiteral("Чужая категория")));
        EXPECT_TRUE(after.contains(QStringLiteral("Ещё одна чужая")));
        EXPECT_FALSE(after.contains(before[1]));
    });
}
