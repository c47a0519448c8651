/*
 * Checks editing, inserting, deleting and saving of rows, together with the events raised on the
 * way and the errors that stop them. SetUp leaves the table open on its first row, key 10, with an
 * empty events list. A test then brings the table into Edit or Insert mode, writes fields and ends
 * the change with post(), cancel() or deleteRecord(). After a refused post the table stays in its
 * mode with the draft intact, so the values can be corrected and posted again. Only
 * insertRecord(), which does all of it in one call, drops the row on failure.
 */
#include "EngineFixture.h"

#include <functional>

using namespace enginetest;

namespace {

// The members are public because the Abort test has lambdas that reach them through a TableEditing
// reference. Protected members could not be used that way from the class that TEST_F derives.
class TableEditing : public EngineFixture {
public:
    void SetUp() override
    {
        createMedicines();
        tab = &medicines();
        recordEvents(*tab);
        tab->open();
        // Drops the AfterOpen event, so the tests compare only the events of their own operations.
        events.clear();
    }

    Field field(const char* name) { return tab->fieldByName(QString::fromLatin1(name)); }
    // Sets what a new medicine needs to be saved and leaves Nazvan1 null. The caller chooses the
    // id and thereby whether the key is free.
    void fillNewMedicine(int id)
    {
        field("Lek_id").setAsInteger(id);
        field("Id_kategor").setAsInteger(2);
        field("Cena").setAsFloat(7.25);
    }

    Table* tab = nullptr;
};

// Two components edit the same row at the same time. The first began while the old price was
// stored, so writing its whole row back would undo the price of 9.0 posted in between.
TEST_F(TableEditing, PostWritesOnlyTheFieldsThatWereChanged)
{
    Table& other = table(QStringLiteral("tabOther"), QStringLiteral("lek_list.DB"));
    other.open();
    tab->edit();
    field("Nazvan1").setAsString(QStringLiteral("Аскорбиновая кислота"));
    // Meanwhile another component changes the price of the same row.
    other.edit();
    other.fieldByName(QStringLiteral("Cena")).setAsFloat(9.0);
    other.post();
    tab->post();

    // The refresh makes the table read what the file holds now, including the price written by the
    // other component.
    tab->refresh();
    EXPECT_EQ(field("Nazvan1").asString(), QStringLiteral("Аскорбиновая кислота"));
    EXPECT_EQ(field("Cena").asFloat(), 9.0);
    EXPECT_EQ(events, (std::vector<std::string>{"tabLekar.BeforeEdit", "tabLekar.BeforePost"}));
}

TEST_F(TableEditing, InsertBeginsANewRowBeforeTheCurrentOneAndPostShowsItInKeyOrder)
{
    tab->setRecNo(3);  // Lek_id 20
    tab->insert();
    EXPECT_EQ(tab->state(), DataSetState::Insert);
    // The position counts from 0: record number 3 is position 2, and the new row is to appear in
    // front of it. Outside an insertion the value is -1.
    EXPECT_EQ(tab->insertPosition(), 2);
    EXPECT_TRUE(field("Lek_id").isNull());
    fillNewMedicine(15);
    tab->post();

    EXPECT_EQ(events, std::vector<std::string>{"tabLekar.BeforePost"});  // no BeforeEdit for a new row
    EXPECT_EQ(tab->state(), DataSetState::Browse);
    // The place where the insertion began does not matter after the post: key 15 sorts between 11
    // and 20, and the new row becomes the current one.
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 11, 15, 20, 30, 31}));
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 15);
    EXPECT_EQ(tab->insertPosition(), -1);

    // A cancelled insertion returns to the row that was current before it.
    tab->insert();
    tab->cancel();
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 15);
    EXPECT_EQ(tab->recordCount(), 6);
}

TEST_F(TableEditing, PostFollowsARowWhoseKeyChanged)
{
    tab->edit();  // Lek_id 10
    field("Lek_id").setAsInteger(25);
    tab->post();
    // Changing key 10 to 25 moves the row behind 20. The cursor goes with it, from record 1 to
    // record 3.
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{11, 20, 25, 30, 31}));
    EXPECT_EQ(tab->recNo(), 3);
}

TEST_F(TableEditing, EditWhileEditingDoesNothingAndEditOnAnEmptyTableBeginsARow)
{
    tab->edit();
    field("Nazvan1").setAsString(QStringLiteral("Ещё"));
    // The second edit() must neither raise BeforeEdit again nor discard what has been written so
    // far.
    tab->edit();
    EXPECT_EQ(events, std::vector<std::string>{"tabLekar.BeforeEdit"});
    EXPECT_TRUE(tab->isModified());

    createFile(QStringLiteral("empty.db"), medicineFields(), {primaryKey(QStringLiteral("Lek_id"))});
    Table& empty = table(QStringLiteral("tabEmpty"), QStringLiteral("empty.db"));
    recordEvents(empty);
    empty.open();
    // Clears the events of the first half and the AfterOpen of the empty table, so the final check
    // sees only what edit() raised. With no row to edit it starts an insertion, which has no
    // BeforeEdit.
    events.clear();
    empty.edit();
    EXPECT_EQ(empty.state(), DataSetState::Insert);
    EXPECT_TRUE(events.empty());
}

TEST_F(TableEditing, DeleteRemovesTheRowAndMovesToTheFollowingOrPreviousOne)
{
    tab->setRecNo(2);  // Lek_id 11
    tab->deleteRecord();
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 20, 30, 31}));
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 20);

    // Key 31 is the last row, so no row follows it and the cursor falls back to 30. In the first
    // half key 20 followed the deleted 11.
    tab->last();
    tab->edit();  // in Edit mode Delete deletes the row
    field("Nazvan1").setAsString(QStringLiteral("Неважно"));
    tab->deleteRecord();
    EXPECT_EQ(tab->state(), DataSetState::Browse);
    EXPECT_EQ(column(*tab, 0), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 30);
    // There is no BeforePost in the list: the pending edit is thrown away with its row and not
    // saved first.
    EXPECT_EQ(events, (std::vector<std::string>{"tabLekar.BeforeDelete", "tabLekar.BeforeEdit",
                                                "tabLekar.BeforeDelete"}));
    EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB")).size(), 3u);
}

// The new row was never stored, so there is nothing to delete. All five stored rows stay.
TEST_F(TableEditing, DeleteDuringAnInsertionAbandonsItWithoutBeforeDelete)
{
    tab->insert();
    fillNewMedicine(40);
    tab->deleteRecord();
    EXPECT_EQ(tab->state(), DataSetState::Browse);
    EXPECT_EQ(tab->recordCount(), 5);
    EXPECT_TRUE(events.empty());
}

TEST_F(TableEditing, DeleteOnAnEmptyTableRaises)
{
    createFile(QStringLiteral("empty.db"), medicineFields(), {primaryKey(QStringLiteral("Lek_id"))});
    Table& empty = table(QStringLiteral("tabEmpty"), QStringLiteral("empty.db"));
    recordEvents(empty);
    empty.open();
    EXPECT_EQ(errorOf([&] { empty.deleteRecord(); }),
              QStringLiteral("tabEmpty: Cannot perform this operation on an empty dataset"));
    // The error comes before BeforeDelete is raised, so a handler is not asked about a row that
    // does not exist.
    EXPECT_EQ(events, std::vector<std::string>{"tabEmpty.AfterOpen"});
}

// A handler that throws Abort cancels its operation: state and data stay, Abort goes on.
TEST_F(TableEditing, AbortFromAHandlerCancelsTheOperation)
{
    // The handler is a pointer to a data member of Table, which lets one loop install the same
    // throwing handler as beforeEdit, beforePost or beforeDelete.
    struct Case {
        const char* what;
        Table::Handler Table::*handler;
        std::function<void(TableEditing&)> prepare;
        std::function<void(Table&)> operation;
        DataSetState stateAfter;
    };
    // The state expected afterwards is the one in which the operation began. A move over a written
    // edit posts first, so an Abort there also keeps the table on its row in Edit mode.
    const std::vector<Case> cases = {
        {"BeforeEdit", &Table::beforeEdit, [](TableEditing&) {}, [](Table& t) { t.edit(); }, DataSetState::Browse},
        {"BeforePost of an edit", &Table::beforePost,
         [](TableEditing& f) {
             f.tab->edit();
             f.field("Nazvan1").setAsString(QStringLiteral("Не сохранится"));
         },
         [](Table& t) { t.post(); }, DataSetState::Edit},
        {"BeforePost of a move", &Table::beforePost,
         [](TableEditing& f) {
             f.tab->edit();
             f.field("Nazvan1").setAsString(QStringLiteral("Не сохранится"));
         },
         [](Table& t) { t.next(); }, DataSetState::Edit},
        {"BeforePost of an insertion", &Table::beforePost,
         [](TableEditing& f) {
             f.tab->insert();
             f.fillNewMedicine(50);
         },
         [](Table& t) { t.post(); }, DataSetState::Insert},
        {"BeforeDelete", &Table::beforeDelete, [](TableEditing&) {}, [](Table& t) { t.deleteRecord(); },
         DataSetState::Browse},
    };
    const auto before = storedRows(QStringLiteral("lek_list.DB"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a written draft. It has to be cancelled before first(),
        // because a move would save it and change the file.
        tab->cancel();
        tab->first();
        c.prepare(*this);
        (tab->*c.handler) = [](Table&) { throw Abort(); };
        EXPECT_THROW(c.operation(*tab), Abort);
        EXPECT_EQ(tab->state(), c.stateAfter);
        // During an insertion the record number is 0. Otherwise the table must still be on the
        // first row, even after the aborted next().
        EXPECT_EQ(tab->recNo(), c.stateAfter == DataSetState::Insert ? 0 : 1);
        EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB")), before);
        (tab->*c.handler) = nullptr;
    }
}

TEST_F(TableEditing, ARequiredFieldWithoutValueStopsThePost)
{
    tab->insert();
    field("Lek_id").setAsInteger(60);
    field("Id_kategor").setAsInteger(1);
    // Required fields are checked when posting, not when the insertion begins, and the message
    // names the field without a value.
    EXPECT_EQ(errorOf([&] { tab->post(); }), QStringLiteral("Field 'Cena' must have a value"));
    EXPECT_EQ(tab->state(), DataSetState::Insert);
    // The insertion is still pending, so setting the one missing field is enough. The text is
    // converted to the number 3.
    field("Cena").setAsString(QStringLiteral("3"));
    tab->post();
    EXPECT_EQ(tab->recordCount(), 6);
}

TEST_F(TableEditing, AKeyViolationKeepsTheRowBeingInserted)
{
    tab->insert();
    // Key 20 is taken, and this shows only at the post. The draft survives, so changing the key
    // alone to 21 lets the same row be saved.
    fillNewMedicine(20);
    EXPECT_TRUE(errorOf([&] { tab->post(); }).startsWith(QStringLiteral("Key violation")));
    EXPECT_EQ(tab->state(), DataSetState::Insert);
    EXPECT_EQ(tab->recordCount(), 5);
    field("Lek_id").setAsInteger(21);
    tab->post();
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 21);
}

// In Browse mode both setting a field and posting are refused with the same message, and the
// stored name remains readable.
TEST_F(TableEditing, WritingAFieldNeedsEditOrInsertMode)
{
    EXPECT_EQ(errorOf([&] { field("Nazvan1").setAsString(QStringLiteral("x")); }),
              QStringLiteral("tabLekar: Dataset not in edit or insert mode"));
    EXPECT_EQ(errorOf([&] { tab->post(); }), QStringLiteral("tabLekar: Dataset not in edit or insert mode"));
    EXPECT_EQ(field("Nazvan1").asString(), QStringLiteral("Аскорбинка"));
}

TEST_F(TableEditing, AValueThatDoesNotFitIsRefusedAndNothingChanges)
{
    tab->edit();
    // Unlike a missing value, a value that does not fit is refused at once by the setter, so the
    // draft never holds it and isModified() stays false.
    EXPECT_EQ(errorOf([&] { field("Lek_id").setAsInteger(40000); }),
              QStringLiteral("40000 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767"));
    EXPECT_EQ(errorOf([&] { field("Nazvan1").setAsString(QString(31, QChar(u'Ж'))); }),
              QStringLiteral("Value too long for field 'Nazvan1': 31 characters, at most 30"));
    EXPECT_FALSE(tab->isModified());
    EXPECT_EQ(field("Lek_id").asInteger(), 10);
    // The limit counts characters, not UTF-8 bytes: thirty of these letters fit, although they
    // would take 60 bytes in UTF-8.
    field("Nazvan1").setAsString(QString(30, QChar(u'Ж')));
    tab->post();
    EXPECT_EQ(field("Nazvan1").asString(), QString(30, QChar(u'Ж')));
}

TEST_F(TableEditing, InsertRecordAssignsValuesInFieldOrderAndSaves)
{
    // The values go to Lek_id, Id_kategor, Nazvan1 and Cena. The price is given as text with the
    // decimal separator of the current locale, such as 4.5 or 4,5, because text is converted by
    // that locale.
    tab->insertRecord({12, 1, QVariant(), QStringLiteral("4,5").replace(u',', QLocale().decimalPoint())});
    EXPECT_EQ(tab->state(), DataSetState::Browse);
    EXPECT_EQ(currentInt(*tab, "Lek_id"), 12);
    EXPECT_TRUE(field("Nazvan1").isNull());
    EXPECT_DOUBLE_EQ(field("Cena").asFloat(), 4.5);
    EXPECT_EQ(events, std::vector<std::string>{"tabLekar.BeforePost"});
}

TEST_F(TableEditing, InsertRecordWithABadValueStoresNothing)
{
    // The first two rows fail while a value is assigned, the last two when the row is saved. A
    // list shorter than the fields is accepted as such, but leaves Cena without its required
    // value.
    const std::vector<std::pair<QVariantList, QString>> cases = {
        {{40000, 1, QStringLiteral("x"), 1.0},
         QStringLiteral("40000 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767")},
        {{13, 1, QString(31, QChar(u'ф')), 1.0}, QStringLiteral("Value too long for field 'Nazvan1': 31 characters, at most 30")},
        {{13, 1, QStringLiteral("x")}, QStringLiteral("Field 'Cena' must have a value")},
        {{10, 1, QStringLiteral("x"), 1.0}, QStringLiteral("Key violation")},
    };
    for (const auto& [values, error] : cases) {
        SCOPED_TRACE(error.toStdString());
        EXPECT_TRUE(errorOf([&] { tab->insertRecord(values); }).startsWith(error));
        // No insertion may be left pending, so the next case starts from Browse mode again.
        EXPECT_EQ(tab->state(), DataSetState::Browse);
        EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB")).size(), 5u);
    }
}

}  // namespace
