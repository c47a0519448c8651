/*
 * Checks how a table component creates, finds, deletes and recreates its table file, and how rows
 * are appended from one table to another. SetUp creates the categories file but only describes the
 * second table, copy, so tests that need its file call createTable() first. The tests act through
 * the component's own calls and then compare the result with the stored rows or with what another
 * component reads. Both components report to one events list, which shows the order of opens and
 * closes across the two. Creating and deleting need a closed table, so the tests close it before
 * those calls.
 */
#include "EngineFixture.h"

using namespace enginetest;

namespace {

// The category copy table: unsigned ids, a primary key and an ascending case-insensitive
// index on the name.
class TableCreateAndCopy : public EngineFixture {
protected:
    void SetUp() override
    {
        createCategories();
        source = &categories();
        copy = &table(QStringLiteral("tabKategor2"), QStringLiteral("Kategor2.db"));
        // The values are name, type, size and required. UInt16 holds 0 to 65535, so a negative id
        // coming from a table with signed ids is refused.
        copy->setFieldDefs({{QStringLiteral("Id_kategor"), FieldType::UInt16, 0, true},
                            {QStringLiteral("Kategor"), FieldType::Text, 30, false}});
        // The primary key is given no name here; the second index has one because a test selects
        // it through setIndexName().
        copy->setIndexDefs({{QString(), QStringLiteral("Id_kategor"), IndexOption::Primary},
                            {QStringLiteral("I_kategor"), QStringLiteral("Kategor"), IndexOption::CaseInsensitive}});
        recordEvents(*source);
        recordEvents(*copy);
    }

    Table* source = nullptr;
    Table* copy = nullptr;
};

// Takes one table file through its whole life: absent, created, open, closed, deleted. Each stage
// relies on the one before it.
TEST_F(TableCreateAndCopy, ExistsCreateAndDeleteWorkOnTheTableFile)
{
    EXPECT_FALSE(copy->exists());
    copy->createTable();
    EXPECT_TRUE(copy->exists());
    if (alias.isFolder()) {
        EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("Kategor2.db"))));
    }

    copy->open();
    // The definitions are compared again once the table is open, so the type and the required flag
    // must have survived creation.
    EXPECT_EQ(copy->fieldDefs()[0].type, FieldType::UInt16);
    EXPECT_TRUE(copy->fieldDefs()[0].required);
    copy->updateIndexDefs();
    EXPECT_EQ(copy->indexDefs().size(), 2);
    EXPECT_EQ(copy->indexDefs()[1].options, IndexOptions(IndexOption::CaseInsensitive));
    EXPECT_TRUE(copy->exists());
    // Both calls must be refused while the table is open, with the component's name in front of
    // the message. Wrapping them in std::function gives the two lambdas one common type, which the
    // initializer list needs.
    for (const auto& operation : {std::function<void()>([&] { copy->createTable(); }),
                                  std::function<void()>([&] { copy->deleteTable(); })}) {
        EXPECT_EQ(errorOf(operation), QStringLiteral("tabKategor2: Cannot perform this operation on an open dataset"));
    }
    copy->close();

    copy->deleteTable();
    EXPECT_FALSE(copy->exists());
    if (alias.isFolder()) {
        // The wildcard also covers companion files with the same stem, so nothing belonging to the
        // table may be left in the folder.
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("Kategor2*")}, QDir::Files).isEmpty());
    }
    // Deleting a table that no longer exists is an error, not a silent success.
    EXPECT_THROW(copy->deleteTable(), EngineError);
}

// A table deleted and created anew with another layout, through the same session, is read
// with its new layout by every component that opens it afterwards: nothing prepared for the
// old table is used on the new one, also when only a field's size or type changed.
TEST_F(TableCreateAndCopy, ATableCreatedAnewIsReadWithItsNewLayout)
{
    struct Case {
        const char* what;
        QList<FieldDef> fields;
        QVariantList row;
    };
    // Longer than the 30 characters that the text field of copy allows, so it can only be stored
    // and read back whole where the new size of 60 is in effect.
    const QString longName = QStringLiteral("Средства для лечения заболеваний суставов");  // 41 characters
    // The cases build on each other: the table made by one case is the old table of the next. The
    // key 70000 does not fit Int16, whose highest value is 32767, so a reader still using the
    // earlier key type could not return it.
    const Case cases[] = {
        {"a longer text field",
         {{QStringLiteral("Id_kategor"), FieldType::Int16, 0, true}, {QStringLiteral("Kategor"), FieldType::Text, 60, false}},
         {4, longName}},
        {"a wider key",
         {{QStringLiteral("Id_kategor"), FieldType::Int32, 0, true}, {QStringLiteral("Kategor"), FieldType::Text, 60, false}},
         {70000, longName}},
        {"a field more",
         {{QStringLiteral("Id_kategor"), FieldType::Int32, 0, true},
          {QStringLiteral("Kategor"), FieldType::Text, 60, false},
          {QStringLiteral("Kod"), FieldType::Int16, 0, false}},
         {70001, longName, 7}},
    };
    // A second component on the same file. It takes no part in the deletion or creation and has to
    // notice the new layout when it opens.
    Table& other = categories();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both components have read the old table, as a window and a copy would.
        for (Table* reader : {source, &other}) {
            reader->open();
            // The key searched for is the one of the current row, so the search must succeed
            // whatever the case before has stored. Its purpose is to have a search run against the
            // old layout.
            ASSERT_TRUE(reader->locate(QStringLiteral("Id_kategor"), reader->fieldByName(QStringLiteral("Id_kategor")).asInteger()));
            reader->fieldByName(QStringLiteral("Kategor")).asString();
            reader->close();
        }
        // Both readers are closed by now, and deleteTable() refuses an open table. The new
        // definitions are set before createTable(), which builds the file from them.
        source->deleteTable();
        source->setFieldDefs(c.fields);
        source->setIndexDefs({{QString(), QStringLiteral("Id_kategor"), IndexOption::Primary}});
        source->createTable();
        source->open();
        source->insertRecord(c.row);
        source->close();
        other.open();
        // The field and row counts are asserted, not just expected, because the reads below mean
        // nothing if the layout or the row is wrong.
        ASSERT_EQ(other.fieldCount(), c.fields.size());
        ASSERT_EQ(other.recordCount(), 1);
        EXPECT_EQ(other.fieldByName(QStringLiteral("Id_kategor")).asInteger(), c.row[0].toInt());
        EXPECT_EQ(other.fieldByName(QStringLiteral("Kategor")).asString(), longName);
        other.close();
    }
}

// An active table answers exists() without looking for its file. The file is removed by its path,
// which is why the alias has to be a folder.
TEST_F(TableCreateAndCopy, ExistsIsTrueForAnOpenTableWhoseFileIsGone)
{
    REQUIRE_FOLDER_ALIAS();
    copy->createTable();
    copy->open();
    QFile::remove(pathOf(QStringLiteral("Kategor2.db")));
    EXPECT_TRUE(copy->exists());
}

TEST_F(TableCreateAndCopy, BatchMoveAppendsEveryVisibleRowAndClosesWhatItOpened)
{
    copy->createTable();
    events.clear();
    copy->batchMove(*source, Table::BatchMode::Append);
    // batchMove() opens the source first and closes it last, so the events are nested around the
    // copying.
    EXPECT_EQ(events, (std::vector<std::string>{"tabKategor.AfterOpen", "tabKategor2.AfterOpen",
                                                "tabKategor2.AfterClose", "tabKategor.AfterClose"}));
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(storedRows(QStringLiteral("Kategor2.db")), categoryRows());

    // Open tables stay open; only the visible rows of the source go, fields by position.
    source->setFilter(QStringLiteral("Id_kategor > 1"));
    source->setFiltered(true);
    source->open();
    copy->setIndexName(QStringLiteral("I_kategor"));
    copy->open();
    // The first move left the keys 1, 2 and 3 in the copy. Rows 2 and 3 have to go, or appending
    // them again would violate the primary key. They are deleted through a separate store, so copy
    // has to be refreshed to see it.
    openStore(QStringLiteral("Kategor2.db"), TableStore::LockMode::Shared)->deleteRow(2);
    openStore(QStringLiteral("Kategor2.db"), TableStore::LockMode::Shared)->deleteRow(3);
    copy->refresh();
    events.clear();
    copy->batchMove(*source, Table::BatchMode::Append);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(copy->isActive());
    // The order follows I_kategor, by name and not by id. Row 1 stayed from the first move; 2 and
    // 3 passed the source's filter and were appended.
    EXPECT_EQ(column(*copy, 0), (std::vector<int>{2, 1, 3}));  // Антибиотики, Витамины, Обезболивающие
}

// Rows are appended one after another with no rollback: those before the bad row stay, those after
// it are never tried.
TEST_F(TableCreateAndCopy, BatchMoveStopsAtTheFirstRowThatCannotBeStored)
{
    struct Case {
        const char* what;
        std::vector<QVariantList> sourceRows;
        QString error;
        std::vector<int> copied;
    };
    // In the key violation case the copy already holds 5. Rows 1 and 2 go in, the source's 5 fails
    // and 9 is not reached, which leaves 5, 1, 2 in the order they were written.
    const std::vector<Case> cases = {
        {"a key violation",
         {{1, QStringLiteral("А")}, {2, QStringLiteral("Б")}, {5, QStringLiteral("В")}, {9, QStringLiteral("Г")}},
         QStringLiteral("Key violation"),
         {5, 1, 2}},
        {"a value out of the field's range",
         {{1, QStringLiteral("А")}, {-3, QStringLiteral("Б")}, {7, QStringLiteral("В")}},
         QStringLiteral("-3 is not a valid value for field 'Id_kategor'. The allowed range is 0 to 65535"),
         {5, 1}},
        {"a required value missing",
         {{1, QStringLiteral("А")}, {QVariant(), QStringLiteral("Б")}},
         QStringLiteral("Field 'Id_kategor' must have a value"),
         {5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source allows what the copy refuses: signed ids, no key, nothing required.
        createFile(QStringLiteral("loose.db"),
                   {{QStringLiteral("Id"), FieldType::Int32, 0, false}, {QStringLiteral("Name"), FieldType::Text, 30, false}},
                   {}, c.sourceRows);
        Table& loose = table(QStringLiteral("tabLoose"), QStringLiteral("loose.db"));
        // From the second case on the file already exists. Creating it again must empty it, or the
        // rows of the case before would show up in the stored ids.
        copy->createTable();
        openStore(QStringLiteral("Kategor2.db"), TableStore::LockMode::Shared)
            ->insertRows({{5, QStringLiteral("Уже есть")}});
        EXPECT_TRUE(errorOf([&] { copy->batchMove(loose, Table::BatchMode::Append); }).startsWith(c.error));
        std::vector<int> stored;
        for (const QVariantList& row : storedRows(QStringLiteral("Kategor2.db")))
            stored.push_back(row[0].toInt());
        EXPECT_EQ(stored, c.copied);
        // The error must not leave open what batchMove() itself has opened, on either side.
        EXPECT_FALSE(copy->isActive());
        EXPECT_FALSE(loose.isActive());
    }
}

}  // namespace
