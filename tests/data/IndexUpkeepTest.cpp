/*
 * Tests how the data module looks after the indexes of its table files: the check at a table's
 * first opening, the lookup by field list, and the creating and dropping of an index. Two views of
 * the indexes matter here: the list a table object holds, which can be stale, and the one read
 * straight from the file. Several tests make the two differ, act through the module, then look at
 * the file and at the table's state. The file is altered past the module only while the module's
 * tables are closed, since that takes an exclusive opening.
 */
#include "DataModuleFixture.h"

#include "engine/dataset/EngineError.h"

#include <QStringList>

namespace {

using engine::IndexDef;
using engine::IndexOption;

const QString kIdKategor = QStringLiteral("Id_kategor");

// Keeps the order of the list. The primary key's index has an empty name, so a file left with the
// primary key alone gives a list of one empty string, not an empty list.
QStringList names(const engine::IndexDefList& indexes)
{
    QStringList list;
    for (const IndexDef& index : indexes)
        list << index.name;
    return list;
}

// Returns a copy, so the result stays valid when the list passed in is a temporary, as with
// fileIndexes().
std::optional<IndexDef> byName(const engine::IndexDefList& indexes, const QString& name)
{
    for (const IndexDef& index : indexes) {
        if (index.name == name)
            return index;
    }
    return std::nullopt;
}

class IndexUpkeepTest : public DataModuleTest {
protected:
    // The medicines table file without "kat"; the module's list still names it.
    void removeKatFromFile()
    {
        changeFileIndexes("lek_list.DB", [](engine::TableStore& file) { file.deleteIndex(QStringLiteral("kat")); });
    }
    // Opens the medicines once with the primary key, so its first-open check has run.
    void openMedicinesOnce()
    {
        // "kat" is the active index as the module is loaded, and opening with it fails once it is
        // gone from the file. Clearing the name selects the primary key, so the opening succeeds.
        module->tabLekar.setIndexName(QString());
        module->tabLekar.open();
        module->tabLekar.close();
    }
};

TEST_F(IndexUpkeepTest, FieldListsMatchWholeAndWithCaseAndTheTableIsLeftAsFound)
{
    struct Case {
        const char* fields;
        bool exists;
    };
    // The list has to match as a whole: "Id" is only the beginning of a field name, and
    // "Id_kategor;Lek_id" is refused although each of its fields has an index of its own.
    const Case cases[] = {
        {"Id_kategor", true}, {"id_kategor", false}, {"Lek_id", true}, {"Id_kategor;Lek_id", false}, {"Id", false},
    };
    engine::Table& medicines = module->tabLekar;
    // The closed pass comes first; the second pass opens the table once and it stays open for all
    // cases. The lookup must leave either state as it was.
    for (const bool open : {false, true}) {
        if (open)
            medicines.open();
        for (const Case& c : cases) {
            EXPECT_EQ(module->IndexOnFieldsExists(medicines, QString::fromLatin1(c.fields)), c.exists) << c.fields;
            EXPECT_EQ(medicines.isActive(), open) << c.fields;
        }
    }
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(IndexUpkeepTest, TheCheckAnswersFromTheListAsLastReadNotFromTheFile)
{
    removeKatFromFile();
    openMedicinesOnce();
    ASSERT_TRUE(byName(module->tabLekar.indexDefs(), "kat"));  // an opening without an index re-reads nothing
    EXPECT_TRUE(module->IndexOnFieldsExists(module->tabLekar, kIdKategor));
    // Does nothing, because the stale list still shows an index on the field. That is why the file
    // is still without "kat" on the next line.
    module->EnsureIndex(module->tabLekar, "kat", kIdKategor);
    EXPECT_FALSE(byName(fileIndexes("lek_list.DB"), "kat"));
}

TEST_F(IndexUpkeepTest, FirstOpeningWithThePrimaryKeyAndAReReadListCreatesKat)
{
    removeKatFromFile();
    engine::Table& medicines = module->tabLekar;
    medicines.setIndexName(QString());
    // Without this re-read the list would still name "kat", and the check at opening would find
    // nothing to create.
    medicines.updateIndexDefs();
    medicines.open();

    EXPECT_TRUE(medicines.isActive());
    // Adding an index needs the file exclusively, so the table has to be back in shared mode once
    // the check is done.
    EXPECT_FALSE(medicines.isExclusive());
    const std::optional<IndexDef> kat = byName(fileIndexes("lek_list.DB"), "kat");
    ASSERT_TRUE(kat);
    EXPECT_EQ(kat->fields, kIdKategor);
    EXPECT_TRUE(kat->options.testFlag(IndexOption::Descending));
    EXPECT_TRUE(byName(medicines.indexDefs(), "kat"));  // re-read after the change
    EXPECT_FALSE(module->FirstOpenLekar);
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();

    // Later openings check nothing, even with the index gone again.
    medicines.close();
    removeKatFromFile();
    medicines.updateIndexDefs();
    medicines.open();
    EXPECT_FALSE(byName(fileIndexes("lek_list.DB"), "kat"));
}

TEST_F(IndexUpkeepTest, OpeningWithKatActiveButMissingFailsAndCreatesNothing)
{
    removeKatFromFile();
    EXPECT_THROW(module->tabLekar.open(), engine::EngineError);
    EXPECT_FALSE(module->tabLekar.isActive());
    // A failed opening does not use up the first-open check; it is still due at the next attempt.
    EXPECT_TRUE(module->FirstOpenLekar);
    EXPECT_EQ(names(fileIndexes("lek_list.DB")), QStringList{QString()});
}

TEST_F(IndexUpkeepTest, CategoriesFirstOpeningTrustsTheStoredListUntilItIsReRead)
{
    changeFileIndexes("kategorii.db", [](engine::TableStore& file) { file.deleteIndex(QStringLiteral("I_kategor")); });
    engine::Table& categories = module->tabKategor;
    categories.open();  // the stored list names "I_kategor": nothing is created
    EXPECT_FALSE(byName(fileIndexes("kategorii.db"), "I_kategor"));
    EXPECT_FALSE(categories.isExclusive());

    // With the list re-read first, the check creates it and the table stays exclusive.
    categories.close();
    // Set again so that the next opening counts as a first one and runs the check.
    module->FirstOpenKategor = true;
    categories.updateIndexDefs();
    categories.open();
    EXPECT_TRUE(categories.isActive());
    EXPECT_TRUE(categories.isExclusive());
    // Closed before the file is read: the table holds it exclusively, and fileIndexes opens it in
    // shared mode.
    categories.close();
    const std::optional<IndexDef> index = byName(fileIndexes("kategorii.db"), "I_kategor");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->fields, "Kategor");
    EXPECT_TRUE(index->options.testFlag(IndexOption::Descending));
}

TEST_F(IndexUpkeepTest, EnsureIndexCreatesOnlyWhenNoIndexHasTheExactFieldList)
{
    struct Case {
        const char* name;
        const char* fields;
        bool created;
    };
    // The cases build on one another in the same file. It starts with two indexes, the primary key
    // and "kat", and holds 2, 3 and 4 after the three cases.
    const Case cases[] = {
        {"kat2", "Id_kategor", false},  // "kat" has that field list already
        {"kat2", "id_kategor", true},   // another letter case is another list
        {"byName", "Nazvan1", true},
    };
    for (const Case& c : cases) {
        const qint64 rows = fileRowCount("lek_list.DB");
        const engine::IndexDefList before = fileIndexes("lek_list.DB");
        module->tabLekar.open();
        module->EnsureIndex(module->tabLekar, QString::fromLatin1(c.name), QString::fromLatin1(c.fields));
        EXPECT_TRUE(module->tabLekar.isActive()) << c.name;
        EXPECT_FALSE(module->tabLekar.isExclusive()) << c.name;
        module->tabLekar.close();
        const engine::IndexDefList after = fileIndexes("lek_list.DB");
        EXPECT_EQ(after.size(), before.size() + (c.created ? 1 : 0)) << c.fields;
        EXPECT_EQ(byName(after, QString::fromLatin1(c.name)).has_value(), c.created) << c.fields;
        EXPECT_EQ(fileRowCount("lek_list.DB"), rows);
    }
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(IndexUpkeepTest, DropIndexRemovesKatTheLinkAndKatAsActiveIndex)
{
    engine::Table& medicines = module->tabLekar;
    // The medicines follow the current category through their link, so the master is opened first.
    // Dropping "kat" has to undo that link too, as it relies on the index.
    module->tabKategor.open();
    medicines.open();
    module->DropIndex(medicines, kIdKategor);

    EXPECT_TRUE(medicines.isActive());
    EXPECT_FALSE(medicines.isExclusive());
    EXPECT_EQ(medicines.masterSource(), nullptr);
    EXPECT_EQ(medicines.masterFields(), "");
    EXPECT_EQ(medicines.indexName(), "");
    EXPECT_EQ(names(medicines.indexDefs()), QStringList{QString()});
    EXPECT_EQ(names(fileIndexes("lek_list.DB")), QStringList{QString()});
    // With the link gone the count covers the whole table instead of the medicines of one
    // category.
    EXPECT_GE(medicines.recordCount(), 60);  // no longer following the categories
    EXPECT_TRUE(module->tabKategor.isActive());
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(IndexUpkeepTest, DropIndexOnAClosedTableLeavesItClosed)
{
    module->DropIndex(module->tabLekar, kIdKategor);
    EXPECT_FALSE(module->tabLekar.isActive());
    EXPECT_EQ(names(fileIndexes("lek_list.DB")), QStringList{QString()});
}

TEST_F(IndexUpkeepTest, DropIndexWithoutAnIndexOnTheFieldsChangesNothing)
{
    engine::Table& medicines = module->tabLekar;
    medicines.open();
    const engine::IndexDefList before = fileIndexes("lek_list.DB");
    // No index has this field list, so the link and the active index must survive along with the
    // file's indexes.
    module->DropIndex(medicines, QStringLiteral("Nazvan1"));
    EXPECT_TRUE(medicines.isActive());
    EXPECT_EQ(medicines.masterSource(), &module->dsKategor);
    EXPECT_EQ(medicines.masterFields(), kIdKategor);
    EXPECT_EQ(medicines.indexName(), "kat");
    EXPECT_EQ(fileIndexes("lek_list.DB"), before);
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

// A failed change shows its message and puts the table back as it found it: shared, with
// its link, index and row, open again when it was open. The session keeps its password, so
// nothing asks for it, and the other tables stay open; the file keeps exactly its old indexes
// and rows. The most common failure: another program has the table open, so the exclusive
// opening is refused.
TEST_F(IndexUpkeepTest, AFailedChangeReportsAndPutsTheTableBackKeepingTheSession)
{
    // A second shared handle on the file plays the other program; while it is held, an exclusive
    // opening is refused. It is declared before the cases because their lambdas capture it by
    // reference.
    std::unique_ptr<engine::TableStore> otherProgram;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<bool(TDataModule2&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"a stale list hides the existing kat",
         [this] {
             module->tabLekar.setIndexName(QString());
             // The list now shows the primary key alone, so EnsureIndex goes on to create "kat"
             // and fails because the file already has it.
             module->tabLekar.setIndexDefs({{QString(), "Lek_id", IndexOption::Primary | IndexOption::Unique}});
         },
         [](TDataModule2& m) { return m.EnsureIndex(m.tabLekar, "kat", kIdKategor); },
         "Ошибка при создании индекса kat -> Id_kategor"},
        {"a field the table lacks", [] {},
         [](TDataModule2& m) { return m.EnsureIndex(m.tabLekar, "kat9", "Nope"); },
         "Ошибка при создании индекса kat9 -> Nope"},
        {"the index on the fields is not named kat",
         [this] {
             removeKatFromFile();
             // The lookup by fields finds this index under its other name, so DropIndex does not
             // stop early as it does when nothing matches; the removal then fails.
             changeFileIndexes("lek_list.DB", [](engine::TableStore& file) {
                 file.addIndex({"byCategory", "Id_kategor", IndexOption::Descending});
             });
             module->tabLekar.setIndexName(QString());
             module->tabLekar.setMasterFields(QString());
             module->tabLekar.updateIndexDefs();
         },
         [](TDataModule2& m) { return m.DropIndex(m.tabLekar, kIdKategor); }, "Ошибка при удалении индекса Kat"},
        {"another program has the table open: create",
         [&] {
             // Has to come before the other handle is taken, because removing the index opens the
             // file exclusively.
             removeKatFromFile();
             module->tabLekar.setIndexName(QString());
             module->tabLekar.updateIndexDefs();
             otherProgram = engine::tableAt(tablePath("lek_list.DB")).open(engine::TableStore::LockMode::Shared);
         },
         [](TDataModule2& m) { return m.EnsureIndex(m.tabLekar, "kat", kIdKategor); },
         "Ошибка при создании индекса kat -> Id_kategor"},
        {"another program has the table open: remove, linked with kat active as loaded",
         [&] { otherProgram = engine::tableAt(tablePath("lek_list.DB")).open(engine::TableStore::LockMode::Shared); },
         [](TDataModule2& m) { return m.DropIndex(m.tabLekar, kIdKategor); }, "Ошибка при удалении индекса Kat"},
    };
    for (const Case& c : cases)
    for (const bool atFirst : {true, false}) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(atFirst ? "on the first medicine" : "on the last medicine");
        // Each of the five cases runs twice, and each round gets a new database and module, since
        // prepare changes both. The handle is let go first, so nothing holds the old file while it
        // is replaced. The recorder belongs to the fixture and outlives the rounds, hence the
        // clearing.
        otherProgram.reset();
        TearDown();
        SetUp();
        dialogs.clear();
        c.prepare();
        // Keeps the opening below from running its own check, which could try to create "kat"
        // before the change under test does.
        module->FirstOpenLekar = false;
        // Read after prepare, so the comparison at the end is with the indexes the change found,
        // not with those of the sample database.
        const engine::IndexDefList indexes = fileIndexes("lek_list.DB");
        const qint64 rows = fileRowCount("lek_list.DB");
        engine::Table& medicines = module->tabLekar;
        module->tabKategor.open();
        // Not the first category, so a master that was reopened or moved to its start would show
        // in the check of recNo.
        module->tabKategor.setRecNo(2);
        medicines.open();
        if (atFirst)
            medicines.first();
        else
            medicines.last();
        const QString indexBefore = medicines.indexName();
        const QString linkBefore = medicines.masterFields();
        const engine::DataSource* sourceBefore = medicines.masterSource();
        const int countBefore = medicines.recordCount();
        const int medicineBefore = currentInt(medicines, "Lek_id");
        const bool atStartBefore = medicines.bof();
        const bool atEndBefore = medicines.eof();

        EXPECT_FALSE(c.change(*module));

        // The message; when another program holds the table, who holds it in a second paragraph.
        ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();  // no password asked
        const QString message = dialogs.messages().value(0);
        const QString held = QString::fromUtf8(c.message) + "\n\nТаблица lek_list.DB открыта на другом рабочем месте: ";
        // The text after the colon tells who holds the table and depends on the run, so only the
        // beginning is compared. Without another holder the message must match exactly, with no
        // second paragraph.
        EXPECT_TRUE(otherProgram ? message.startsWith(held) : message == QString::fromUtf8(c.message)) << message.toStdString();
        EXPECT_TRUE(module->ses1.isActive());
        EXPECT_TRUE(module->tabKategor.isActive());
        EXPECT_EQ(module->tabKategor.recNo(), 2);
        ASSERT_TRUE(medicines.isActive());
        EXPECT_FALSE(medicines.isExclusive());
        EXPECT_EQ(medicines.indexName(), indexBefore);
        EXPECT_EQ(medicines.masterFields(), linkBefore);
        EXPECT_EQ(medicines.masterSource(), sourceBefore);
        EXPECT_EQ(medicines.recordCount(), countBefore);
        // Compared by key, not by row number, so it must be the same medicine that is current
        // after the reopening.
        EXPECT_EQ(currentInt(medicines, "Lek_id"), medicineBefore);
        // At the start or the end as before, so the navigator greys out the same buttons.
        EXPECT_EQ(medicines.bof(), atStartBefore);
        EXPECT_EQ(medicines.eof(), atEndBefore);
        medicines.close();
        otherProgram.reset();
        // Read once both holders have let go of the file: a failed change may leave neither a
        // half-made index nor a lost row.
        EXPECT_EQ(fileIndexes("lek_list.DB"), indexes);
        EXPECT_EQ(fileRowCount("lek_list.DB"), rows);
    }
}

}  // namespace
