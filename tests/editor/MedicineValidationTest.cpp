/*
 * Checks how the editor judges the six medicine boxes and looks up a category, comparing the
 * result with the exact list of messages. The boxes are filled directly, then the check is called
 * itself or through a button, and `seen` gives the messages in the order they appeared. A click on
 * insert passes through the field checks first and the lookup of the category after them, so a
 * test of the lookup needs boxes that are valid. Refused clicks must leave the medicines table as
 * it was.
 */
#include "MedicineFixture.h"

#include <QPushButton>

using Event = controls::RecordingDialogs::Event;

namespace {

// Names exactly at their limits; one more letter makes 31 or 41. Each of these letters takes two
// bytes in UTF-8, so a limit counted in bytes would wrongly refuse them.
const QString kCyr30 = QString(30, QChar(u'Ж'));
const QString kCyr40 = QString(40, QChar(u'Ж'));

}  // namespace

using MedicineValidationTest = MedicineFixture;

// A failed check does not stop the ones after it, so six bad boxes give six messages in the order
// of the boxes. Only form and range are judged here; whether the category exists is left to
// KategorExists.
TEST_F(MedicineValidationTest, EveryCheckRunsAndReportsInOrder)
{
    struct Case {
        const char* name;
        QStringList boxes;  // Lek_id, Nazvan1, Nazvan2, Nazvan3, Id_kategor, price
        QStringList messages;
    };
    const QString lekRange = "Lek_id должно быть в диапазоне 1..32000";
    const QString katRange = "IdKategor должно быть в диапазоне 1..32000";
    const QString priceRange = "Цена должна быть в диапазоне 0..10000";
    // The position in a message counts from 1 and names the character that stopped the reading: 2
    // for the space in "7 ", 3 for the letter in "12a", 1 for an empty box. Leading spaces are
    // skipped. $1F is 31 and 0X10 is 16, both in range, while $FFFFFFFF wraps to -1 and so gets
    // the range message, not the one for a malformed number.
    const Case cases[] = {
        {"lowest ids, zero price", {"1", "", "", "", "1", "0"}, {}},
        {"highest ids, highest price, names at their limits", {"32000", kCyr30, kCyr30, kCyr40, "32000", "10000"}, {}},
        {"ids of zero", {"0", "", "", "", "0", "1"}, {lekRange, katRange}},
        {"ids one too large", {"32001", "", "", "", "32001", "1"}, {lekRange, katRange}},
        {"a cent outside the prices", {"1", "", "", "", "1", "-0,01"}, {priceRange}},
        {"a cent above the prices", {"1", "", "", "", "1", "10000,01"}, {priceRange}},
        {"names one character too long",
         {"1", kCyr30 + "Ж", kCyr30 + "Ж", kCyr40 + "Ж", "1", "1"},
         {"Длина Названия1 превышает 30", "Длина Названия2 превышает 30", "Длина Названия3 превышает 40"}},
        {"hexadecimal and leading spaces", {"$1F", "", "", "", "  x3", "  12,5  "}, {}},
        {"$FFFFFFFF reads as -1", {"$FFFFFFFF", "", "", "", "0X10", "1"}, {lekRange}},
        {"a trailing space, a letter", {"7 ", "", "", "", "12a", "1"},
         {"Ошибка в 2 -й позиции числа Lek_id", "Ошибка в 3 -й позиции числа Категория(Id)"}},
        {"a point where the locale has a comma", {"1", "", "", "", "1", "12.5"}, {"Ошибка в цене"}},
        {"all six at once",
         {"", kCyr30 + "Ж", kCyr30 + "Ж", kCyr40 + "Ж", "$", "много-много"},
         {"Ошибка в 1 -й позиции числа Lek_id", "Длина Названия1 превышает 30", "Длина Названия2 превышает 30",
          "Длина Названия3 превышает 40", "Ошибка в 3 -й позиции числа Категория(Id)", "Ошибка в цене"}},
    };
    openEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            seen.clear();
            setBoxes(c.boxes);
            // The result must be true exactly when no message was shown.
            EXPECT_EQ(Form7->ValidFields(), c.messages.isEmpty());
            EXPECT_EQ(seen.messages(), c.messages) << seen.describe().toStdString();
        }
    });
}

// What the window itself puts into the boxes is no valid medicine.
TEST_F(MedicineValidationTest, TheWindowsOwnTextsFailValidation)
{
    openEditor([&] {
        // Compared at the end, after both the insert and the replace have been refused.
        const int count = DataModule2->tabLekar.recordCount();
        seen.clear();
        Form7->btnInsert->click();  // the boxes as first shown
        EXPECT_EQ(seen.messages(), (QStringList{"Ошибка в 4 -й позиции числа Lek_id",
                                                "Ошибка в 4 -й позиции числа Категория(Id)", "Ошибка в цене"}))
            << seen.describe().toStdString();

        // Cleared boxes give the same messages as empty texts: position 1 for both ids, and an
        // error in the price. Empty names are allowed, so they are not mentioned.
        Form7->btnClear->click();
        seen.clear();
        Form7->btnPost->click();
        EXPECT_EQ(seen.messages(), (QStringList{"Ошибка в 1 -й позиции числа Lek_id",
                                                "Ошибка в 1 -й позиции числа Категория(Id)", "Ошибка в цене"}))
            << seen.describe().toStdString();
        EXPECT_EQ(DataModule2->tabLekar.recordCount(), count);
        EXPECT_EQ(DataModule2->tabLekar.state(), engine::DataSetState::Browse);
    });
}

// The categories may be shown in any order and at any row: the lookup is by id and moves nothing.
TEST_F(MedicineValidationTest, KategorExistsFindsTheIdWhateverTheCategoriesShow)
{
    openEditor([&] {
        engine::Table& categories = DataModule2->tabKategor;
        categories.setIndexName("I_kategor");  // by name, as the linking window orders them
        // A row other than the first, so that a lookup which resets the cursor is noticed.
        categories.setRecNo(4);
        // The row number alone would not do: in another order, row 4 could be a different
        // category.
        const int categoryBefore = categories.fieldByName("Id_kategor").asInteger();
        struct Case {
            QString box;
            bool found;
        };
        // $A is 10 in hexadecimal and must find the same category as the decimal form.
        for (const Case& c : {Case{"3", true}, Case{"10", true}, Case{"$A", true}, Case{"11", false}}) {
            SCOPED_TRACE(c.box.toStdString());
            seen.clear();
            Form7->edIdKategor->setText(c.box);
            EXPECT_EQ(Form7->KategorExists(), c.found);
            // The message quotes the box as it was typed.
            const QStringList expected =
                c.found ? QStringList{} : QStringList{"Прежде добавьте в список\nкатегорий эту категорию: " + c.box};
            EXPECT_EQ(seen.messages(), expected) << seen.describe().toStdString();
            EXPECT_EQ(categories.indexName(), "I_kategor");
            EXPECT_EQ(categories.recNo(), 4);
            EXPECT_EQ(categories.fieldByName("Id_kategor").asInteger(), categoryBefore);
        }
    });
}

TEST_F(MedicineValidationTest, LookupsOnClosedTablesAreTheClosedTableErrorAndOpenNothing)
{
    openEditor([&] {
        DataModule2->tabKategor.close();
        // The boxes are valid, so the click gets past the field checks and fails only at the
        // closed categories.
        setBoxes({"500", "Новое", "", "", "3", "1"});
        seen.clear();
        Form7->btnInsert->click();
        ASSERT_EQ(seen.messages().size(), 1) << seen.describe().toStdString();
        EXPECT_TRUE(seen.messages()[0].contains("closed dataset")) << seen.describe().toStdString();
        // The lookup must report the closed table and not quietly open it.
        EXPECT_FALSE(DataModule2->tabKategor.isActive());
        // The medicines are still open, so this search shows that the insert stopped before
        // writing.
        EXPECT_FALSE(DataModule2->tabLekar.findKey({500}));
    });
}
