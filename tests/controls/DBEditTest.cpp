/*
 * Tests the data-bound edit box in both directions: moves, edits and closing of the table change
 * what the box shows, and keystrokes begin an edit and write the field. The boxes are bound
 * through the fixture's one data source, so several boxes show the same row at once. Input that
 * the field or a table handler refuses must leave the field as it was and the box showing it
 * again.
 */
#include "TableFixture.h"

#include "controls/DBEdit.h"
#include "controls/DBText.h"
#include "engine/dataset/EngineError.h"

#include <QTest>

using controls::DBEdit;
using engine::DataSetState;

class DBEditTest : public TableFixture {
protected:
    // The read-only flag also decides the format of a number: 12.5 shows as "12,50 р." in a
    // read-only box and as the plain "12,5" in one that can be edited.
    void bind(DBEdit& box, const char* field, bool readOnly)
    {
        box.setDataSource(&source);
        box.setDataField(field);
        box.setReadOnly(readOnly);
    }
};

TEST_F(DBEditTest, BoundBoxesShowTheCurrentRowAndFollowTheTable)
{
    DBEdit name, shownPrice, editedPrice;
    bind(name, "Name", false);
    bind(shownPrice, "Price", true);
    bind(editedPrice, "Price", false);
    controls::DBText label;
    label.setDataSource(&source);
    label.setDataField("Price");

    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList texts;  // name, shown price, edited price, label
    };
    // The steps share one table and build on each other, so their order matters: the cancel undoes
    // the 7.25 written just before it, and opening again returns to the first row.
    const Step steps[] = {
        {"opened", [] {}, {"Альфа", "12,50 р.", "12,5", "12,50 р."}},
        {"next row, null price", [&] { table->next(); }, {"Бета", "", "", ""}},
        {"last row", [&] { table->last(); }, {"Дельта", "0,00 р.", "0", "0,00 р."}},
        {"field written", [&] { table->edit(); table->fieldByName("Price").setValue(7.25); },
         {"Дельта", "7,25 р.", "7,25", "7,25 р."}},
        {"edit abandoned", [&] { table->cancel(); }, {"Дельта", "0,00 р.", "0", "0,00 р."}},
        {"new row", [&] { table->insert(); }, {"", "", "", ""}},
        {"closed", [&] { table->close(); }, {"", "", "", ""}},
        {"opened again", [&] { table->open(); }, {"Альфа", "12,50 р.", "12,5", "12,50 р."}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ((QStringList{name.text(), shownPrice.text(), editedPrice.text(), label.text()}), s.texts);
    }
    // The box takes its limit from the size of the bound field.
    EXPECT_EQ(name.maxLength(), 10);

    name.setDataField("Id");
    EXPECT_EQ(name.text(), "1");
}

TEST_F(DBEditTest, TypingBeginsAnEditAndWritesTheField)
{
    DBEdit name;
    bind(name, "Name", false);
    table->next();
    name.end(false);  // the user puts the caret after the text
    typeText(&name, "ЯЯ");
    EXPECT_EQ(table->state(), DataSetState::Edit);
    // The typed text is in the field before post() is called; the box does not wait for the save
    // or for losing the focus.
    EXPECT_EQ(currentName(), "БетаЯЯ");
    EXPECT_EQ(name.text(), "БетаЯЯ");
    table->post();
    EXPECT_EQ(names()[1], "БетаЯЯ");

    // Emptying the box clears the field.
    name.selectAll();
    QTest::keyClick(&name, Qt::Key_Backspace);
    EXPECT_TRUE(table->fieldByName("Name").isNull());

    // On an empty table typing begins a new row.
    recreate({});
    typeText(&name, "Новый");
    EXPECT_EQ(table->state(), DataSetState::Insert);
    EXPECT_EQ(currentName(), "Новый");
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBEditTest, RefusedTextIsReportedAndTheBoxShowsTheFieldAgain)
{
    DBEdit id;
    bind(id, "Id", false);
    id.end(false);
    QTest::keyClicks(&id, "0000");  // 10000 still fits the 16-bit field
    EXPECT_EQ(table->fieldByName("Id").asInteger(), 10000);
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();

    // Each key is written at once, so the first four zeros are accepted one by one. This one makes
    // 100000, above the 32767 that a signed 16-bit field can hold, and only this last key is taken
    // back.
    QTest::keyClicks(&id, "0");
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_TRUE(dialogs.messages()[0].contains("100000")) << dialogs.describe().toStdString();
    EXPECT_EQ(id.text(), "10000");
    EXPECT_EQ(table->fieldByName("Id").asInteger(), 10000);

    // Cancelling drops the accepted keys too, so the box goes from 10000 back to the stored 1.
    table->cancel();
    EXPECT_EQ(id.text(), "1");

    // A BeforeEdit handler that refuses silently: no message, the box shows the field.
    dialogs.clear();
    // The throw comes before the edit starts, so the table stays in Browse and the typed 5 has
    // nowhere to go.
    table->beforeEdit = [](engine::Table&) { throw engine::Abort(); };
    QTest::keyClicks(&id, "5");
    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(id.text(), "1");
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBEditTest, ReadOnlyOrUnboundBoxesTakeNoInput)
{
    // Three separate reasons to refuse input: a read-only box, a box whose table is closed and a
    // box bound to a field name the table does not have.
    DBEdit readOnly, closed, unknownField;
    bind(readOnly, "Name", true);
    bind(closed, "Name", false);
    bind(unknownField, "Nope", false);
    table->close();
    QTest::keyClicks(&closed, "x");
    EXPECT_EQ(closed.text(), "");
    // The box bound before the close shows the row again without being bound anew.
    table->open();
    EXPECT_EQ(closed.text(), "Альфа");

    QTest::keyClicks(&readOnly, "x");
    QTest::keyClicks(&unknownField, "x");
    EXPECT_EQ(readOnly.text(), "Альфа");
    EXPECT_EQ(unknownField.text(), "");
    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(names()[0], "Альфа");
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}
