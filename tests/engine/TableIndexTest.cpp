/*
 * Exercises how a table picks, switches, lists, adds and deletes indexes, using real files that
 * the fixture creates. Two properties are tracked side by side: the index in force, which sets row
 * order, and the cached list of definitions, which can lag behind the file and carries an
 * out-of-date flag. Tests plant a false list or write to the file through a separate store, then
 * look at which of the two the table reports. The last fixture moves the work into an AfterOpen
 * handler, so the table is closed and reopened while its own opening is still being reported.
 */
#include "EngineFixture.h"
#include "engine/dataset/IndexChoice.h"

#include <functional>

using namespace enginetest;

namespace {

// Names an index that the file does not have. If it is still listed after an action, the list was
// not re-read.
const IndexDefList staleList = {{QStringLiteral("stale"), QStringLiteral("Nazvan1"), {}}};

QStringList namesOf(const IndexDefList& indexes)
{
    QStringList names;
    for (const IndexDef& index : indexes)
        names << index.name;
    return names;
}

// Starts from the medicines file, whose indexes are the primary key (its name is the empty string)
// and "kat", descending on Id_kategor. By primary key the rows are 10, 11, 20, 30, 31; by "kat"
// they are 30, 31, 20, 10, 11.
class TableIndexes : public EngineFixture {
protected:
    void SetUp() override { createMedicines(); }
};

// The list is re-read only where stated; reading it never re-reads it.
TEST_F(TableIndexes, TheIndexListIsReReadOnlyWhenStated)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> run;
        // True expects the file's own names, "" and "kat"; false expects the planted "stale" to
        // survive.
        bool reRead;
        // Separate from reRead because opening without an index leaves the flag set and the list
        // untouched.
        bool outOfDateAfter;
    };
    const std::vector<Case> cases = {
        {"opening without an index", [](Table& t) { t.open(); }, false, true},
        {"opening with an index name",
         [](Table& t) {
             t.setIndexName(QStringLiteral("kat"));
             t.open();
         },
         true, false},
        {"opening with a field list",
         [](Table& t) {
             t.setIndexFieldNames(QStringLiteral("Lek_id"));
             t.open();
         },
         true, false},
        {"an opening that fails for a missing index",
         [](Table& t) {
             // The list is read before the name is looked up in it, so the planted list is
             // replaced although the opening throws.
             t.setIndexName(QStringLiteral("nothing"));
             EXPECT_THROW(t.open(), EngineError);
         },
         true, false},
        {"setting an index name on an open table",
         [](Table& t) {
             t.open();
             t.setIndexName(QStringLiteral("kat"));
         },
         true, false},
        {"setting the same index name on an open table",
         [](Table& t) {
             t.open();
             // The empty name is the primary key, already in force after a plain open. Selecting
             // by name still re-reads the list, unlike selecting by field list two cases below.
             t.setIndexName(QString());
         },
         true, false},
        {"setting a field list on an open table",
         [](Table& t) {
             t.open();
             t.setIndexFieldNames(QStringLiteral("Lek_id"));
         },
         false, true},
        {"setting an index name on a closed table", [](Table& t) { t.setIndexName(QStringLiteral("kat")); }, false,
         true},
        {"Update while out of date", [](Table& t) { t.updateIndexDefs(); }, true, false},
        {"Update on an open table",
         [](Table& t) {
             // A plain open leaves the list out of date, which is why the update that follows has
             // something to do.
             t.open();
             t.updateIndexDefs();
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fetched inside the loop because earlier cases leave their table open, while the
        // closed-table case must start from a closed one with a list that is out of date.
        Table& tab = medicines();
        tab.setIndexDefs(staleList);
        c.run(tab);
        EXPECT_EQ(namesOf(tab.indexDefs()), c.reRead ? (QStringList{QString(), QStringLiteral("kat")})
                                                     : QStringList{QStringLiteral("stale")});
        EXPECT_EQ(tab.indexDefsOutOfDate(), c.outOfDateAfter);
    }
}

// Update depends on the flag, not on the content of the list: a planted list survives while the
// flag says current. Opening without an index sets the flag again, and the next update then
// replaces the list.
TEST_F(TableIndexes, UpdateDoesNothingWhileTheListIsCurrentAndTheNextOpeningMarksItOutOfDate)
{
    Table& tab = medicines();
    tab.setIndexName(QStringLiteral("kat"));
    tab.open();
    ASSERT_FALSE(tab.indexDefsOutOfDate());
    // Planting a list does not touch the flag, so the update below still takes the list as current
    // and leaves "stale" in place.
    tab.setIndexDefs(staleList);
    tab.updateIndexDefs();
    EXPECT_EQ(namesOf(tab.indexDefs()), QStringList{QStringLiteral("stale")});

    tab.close();
    tab.setIndexName(QString());
    tab.open();
    EXPECT_TRUE(tab.indexDefsOutOfDate());
    tab.updateIndexDefs();
    EXPECT_EQ(namesOf(tab.indexDefs()), (QStringList{QString(), QStringLiteral("kat")}));
    // Compares the whole definition, so fields and options must have been read back as well as the
    // name.
    EXPECT_EQ(tab.indexDefs()[1], katIndex());
}

TEST_F(TableIndexes, TheActiveIndexSetsTheOrder)
{
    struct Case {
        const char* indexName;
        std::vector<int> lekIds;
    };
    // Adding an index needs the file exclusively. The store is a temporary that goes away at the
    // end of this statement, before the table opens the same file.
    openStore(QStringLiteral("lek_list.DB"), TableStore::LockMode::Exclusive)
        ->addIndex({QStringLiteral("byName"), QStringLiteral("Nazvan1"), IndexOption::CaseInsensitive});
    const std::vector<Case> cases = {
        {"", {10, 11, 20, 30, 31}},
        {"kat", {30, 31, 20, 10, 11}},  // descending, equal keys in storage order
        {"byName", {20, 30, 10, 31, 11}},  // Амоксициллин, Анальгин, Аскорбинка, Нурофен, Ревит
    };
    Table& tab = medicines();
    tab.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexName);
        tab.setIndexName(QString::fromLatin1(c.indexName));
        EXPECT_EQ(column(tab, 0), c.lekIds);
        EXPECT_EQ(tab.activeIndex()->name, QString::fromLatin1(c.indexName));
        // Row 10 is first by primary key, fourth by "kat" and third by "byName", so the check
        // covers a real change of position.
        EXPECT_EQ(currentInt(tab, "Lek_id"), 10);  // the cursor keeps its row
    }
}

// A switch keeps the cursor on its row, now at the row's place in the new order; the index
// already in force, by name or by field list, only ends the pending edit.
TEST_F(TableIndexes, SwitchingTheIndexKeepsTheCurrentRow)
{
    Table& tab = medicines();
    tab.open();
    tab.setRecNo(3);  // Lek_id 20
    int reReads = 0, moves = 0;
    // Connected after the first positioning, so the counters start at zero for the switches below.
    QObject::connect(&tab, &Table::dataChanged, [&] { ++reReads; });
    QObject::connect(&tab, &Table::currentChanged, [&] { ++moves; });

    tab.setIndexName(QStringLiteral("kat"));  // 30, 31, 20, 10, 11
    EXPECT_EQ(currentInt(tab, "Lek_id"), 20);
    // Medicine 20 is third in both orders, so this number alone would not show a move. The switch
    // back below does, taking medicine 10 from place 4 to place 1.
    EXPECT_EQ(tab.recNo(), 3);
    tab.setRecNo(4);  // Lek_id 10
    EXPECT_EQ(reReads, 1);
    tab.setIndexName(QString());  // 10, 11, 20, 30, 31
    EXPECT_EQ(tab.recNo(), 1);
    // Standing on record 1 is not enough for bof: the cursor got there by following its row, not
    // by going to the start.
    EXPECT_FALSE(tab.bof());
    EXPECT_FALSE(tab.eof());
    tab.next();
    EXPECT_EQ(currentInt(tab, "Lek_id"), 11);

    const std::vector<std::pair<const char*, std::function<void()>>> sameIndex = {
        {"its own name", [&] { tab.setIndexName(QString()); }},
        {"its field list", [&] { tab.setIndexFieldNames(QStringLiteral("Lek_id")); }},
    };
    for (const auto& [what, select] : sameIndex) {
        SCOPED_TRACE(what);
        reReads = moves = 0;
        select();
        // The sum is zero only if neither signal came, so selecting the index in force neither
        // re-reads rows nor moves the cursor.
        EXPECT_EQ(reReads + moves, 0);
        tab.edit();
        // Writes the case's own label, so the stored value proves that this round's edit was saved
        // and not the previous one's.
        tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(QString::fromLatin1(what));
        select();
        EXPECT_EQ(tab.state(), DataSetState::Browse);
        // Position 3 in storage is medicine 11, the current row, and column 2 is Nazvan1.
        EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB"))[3][2].toString(), QString::fromLatin1(what));
        EXPECT_EQ(tab.recNo(), 2);
    }
    // A name the table lacks changes nothing either.
    reReads = moves = 0;
    EXPECT_THROW(tab.setIndexName(QStringLiteral("I_nothing")), EngineError);
    EXPECT_EQ(reReads + moves, 0);
    EXPECT_EQ(tab.recNo(), 2);
}

TEST_F(TableIndexes, SwitchingToAMissingIndexFailsAndKeepsTheOldOne)
{
    Table& tab = medicines();
    tab.setIndexName(QStringLiteral("kat"));
    tab.open();
    // Third under "kat" is medicine 20, found at position 2 in storage when the saved name is
    // checked below.
    tab.setRecNo(3);
    tab.edit();
    tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Сохранено"));

    EXPECT_EQ(errorOf([&] { tab.setIndexName(QStringLiteral("I_nothing")); }),
              QStringLiteral("tabLekar: Index 'I_nothing' does not exist"));
    // Both the requested name and the index in force must stay. Keeping the failed name would make
    // a later opening fail.
    EXPECT_EQ(tab.indexName(), QStringLiteral("kat"));
    EXPECT_EQ(tab.activeIndex()->name, QStringLiteral("kat"));
    EXPECT_EQ(column(tab, 0), (std::vector<int>{30, 31, 20, 10, 11}));
    // The pending edit was ended (saved) before the switch was tried.
    EXPECT_EQ(tab.state(), DataSetState::Browse);
    EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB"))[2][2].toString(), QStringLiteral("Сохранено"));
}

// An ascending index on exactly the wanted fields beats one that merely begins with them, wherever
// they stand in the list; descending indexes do not qualify. With katDesc, katName and katOnly,
// "Id_kategor" picks katOnly although it comes last, and without katOnly it falls back to katName.
TEST_F(TableIndexes, IndexFieldNamesChoosesTheFirstAscendingExactMatchElseALeadingOne)
{
    struct Case {
        const char* fields;
        IndexDefList secondary;
        // An empty string is a valid choice, the primary key, so failure needs the null pointer.
        const char* chosen;  // nullptr: the opening fails
    };
    const IndexDef katDesc{QStringLiteral("katDesc"), QStringLiteral("Id_kategor"), IndexOption::Descending};
    const IndexDef katName{QStringLiteral("katName"), QStringLiteral("Id_kategor;Nazvan1"), {}};
    const IndexDef katOnly{QStringLiteral("katOnly"), QStringLiteral("Id_kategor"), {}};
    const std::vector<Case> cases = {
        {"Id_kategor", {katDesc, katName, katOnly}, "katOnly"},
        {"id_kategor", {katDesc, katName, katOnly}, "katOnly"},
        {"Id_kategor", {katDesc, katName}, "katName"},
        {"Id_kategor;Nazvan1", {katOnly, katName}, "katName"},
        {"Lek_id", {katOnly}, ""},
        {"Id_kategor", {katDesc}, nullptr},
        {"Nazvan1", {katName}, nullptr},
    };
    for (const Case& c : cases) {
        // The count tells apart cases with the same fields: "Id_kategor" runs among 3, 2 and 1
        // secondary indexes.
        SCOPED_TRACE(std::string(c.fields) + " among " + std::to_string(c.secondary.size()));
        IndexDefList indexes{primaryKey(QStringLiteral("Lek_id"))};
        indexes << c.secondary;
        // Writes the same file again for each case, so the table must not hold it open from the
        // round before; hence the close at the end of the loop.
        createFile(QStringLiteral("choice.db"), medicineFields(), indexes);
        Table& tab = table(QStringLiteral("tabChoice"), QStringLiteral("choice.db"));
        tab.setIndexFieldNames(QString::fromLatin1(c.fields));
        if (!c.chosen) {
            EXPECT_EQ(errorOf([&] { tab.open(); }),
                      QStringLiteral("tabChoice: No index for fields '%1'").arg(QString::fromLatin1(c.fields)));
            continue;
        }
        tab.open();
        EXPECT_EQ(tab.activeIndex()->name, QString::fromLatin1(c.chosen));
        tab.close();
    }
}

// The two ways to choose an index exclude each other and the last one set wins. This holds on a
// closed table too.
TEST_F(TableIndexes, NameAndFieldListClearEachOther)
{
    Table& tab = medicines();
    tab.setIndexName(QStringLiteral("kat"));
    tab.setIndexFieldNames(QStringLiteral("Lek_id"));
    EXPECT_EQ(tab.indexName(), QString());
    tab.setIndexName(QStringLiteral("kat"));
    EXPECT_EQ(tab.indexFieldNames(), QString());
}

TEST_F(TableIndexes, AddAndDeleteIndexNeedTheTableExclusive)
{
    Table& tab = medicines();
    // Opening by name makes the list current, so any later change of the flag comes from the calls
    // under test.
    tab.setIndexName(QStringLiteral("kat"));
    tab.open();
    ASSERT_FALSE(tab.indexDefsOutOfDate());
    EXPECT_EQ(errorOf([&] { tab.addIndex(QStringLiteral("byName"), QStringLiteral("Nazvan1"), IndexOption::Descending); }),
              QStringLiteral("tabLekar: Table is not open exclusively"));
    EXPECT_EQ(errorOf([&] { tab.deleteIndex(QStringLiteral("kat")); }),
              QStringLiteral("tabLekar: Table is not open exclusively"));
    // A refused change leaves the flag alone, since the file's indexes are still those in the
    // list.
    EXPECT_FALSE(tab.indexDefsOutOfDate());

    // A closed table is opened exclusively for the change, which fails while it is open elsewhere.
    Table& other = table(QStringLiteral("tabOther"), QStringLiteral("lek_list.DB"));
    EXPECT_TRUE(errorOf([&] { other.addIndex(QStringLiteral("byName"), QStringLiteral("Nazvan1"), {}); })
                    .contains(QStringLiteral("locked")));
    // Releases the file; the same call on the other table then succeeds.
    tab.close();
    other.addIndex(QStringLiteral("byName"), QStringLiteral("Nazvan1"), IndexOption::Descending);
    // A successful change marks the list out of date but does not read it; the names appear after
    // the update.
    EXPECT_TRUE(other.indexDefsOutOfDate());
    other.updateIndexDefs();
    EXPECT_EQ(namesOf(other.indexDefs()), (QStringList{QString(), QStringLiteral("kat"), QStringLiteral("byName")}));

    tab.setExclusive(true);
    tab.open();
    // Makes the list current first, so that the flag checked after the deletion was set by the
    // deletion.
    tab.updateIndexDefs();
    tab.deleteIndex(QStringLiteral("byName"));
    EXPECT_TRUE(tab.indexDefsOutOfDate());
    EXPECT_TRUE(errorOf([&] { tab.deleteIndex(QStringLiteral("byName")); }).contains(QStringLiteral("byName")));
    tab.addIndex(QStringLiteral("kat2"), QStringLiteral("Id_kategor"), IndexOption::Descending);
    tab.updateIndexDefs();
    EXPECT_EQ(namesOf(tab.indexDefs()), (QStringList{QString(), QStringLiteral("kat"), QStringLiteral("kat2")}));
    EXPECT_EQ(tab.indexDefs()[2].options, IndexOptions(IndexOption::Descending));
}

TEST_F(TableIndexes, AnIndexThatCannotBeBuiltFails)
{
    Table& tab = medicines();
    // The unique case fails on data: medicines 10 and 11 share category 1, and 30 and 31 share
    // category 3.
    const std::vector<std::pair<const char*, IndexDef>> cases = {
        {"unique over duplicates", {QStringLiteral("uniqueKat"), QStringLiteral("Id_kategor"), IndexOption::Unique}},
        {"unknown field", {QStringLiteral("bad"), QStringLiteral("Nothing"), {}}},
        {"existing name", {QStringLiteral("kat"), QStringLiteral("Nazvan1"), {}}},
    };
    for (const auto& [what, index] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(tab.addIndex(index.name, index.fields, index.options), EngineError);
    }
    // Reads the file's list again to show that no failed attempt left an index behind.
    tab.updateIndexDefs();
    EXPECT_EQ(namesOf(tab.indexDefs()), (QStringList{QString(), QStringLiteral("kat")}));
}

// The data module's first-open check runs inside AfterOpen and closes, reopens exclusively,
// adds the index, closes, re-reads the list and opens the table again, all on the table
// whose AfterOpen is running.
class IndexFromAfterOpen : public EngineFixture {
protected:
    void SetUp() override
    {
        createFile(QStringLiteral("kategorii.db"), categoryFields(), {primaryKey(QStringLiteral("Id_kategor"))},
                   categoryRows());
        // False leaves "kat" out of the file, so the handler has an index to add.
        createMedicines(false);
    }

    // Installs a handler that adds the index during the first opening. Call it while the table is
    // closed, and set any other afterClose afterwards, because this method assigns that handler
    // too.
    void ensureIndexOnFirstOpen(Table& tab, const QString& name, const QString& fields)
    {
        recordEvents(tab);
        // Name and fields are captured by value because the handler runs after this method has
        // returned.
        tab.afterOpen = [this, name, fields](Table& t) {
            events.push_back("AfterOpen");
            if (!firstOpen)
                return;
            // Cleared before anything is reopened: the opens below run this same handler again,
            // and those nested calls must return at once.
            firstOpen = false;
            for (const IndexDef& index : t.indexDefs()) {
                if (index.fields == fields)
                    return;
            }
            const bool wasOpen = t.isActive();
            t.close();
            t.setExclusive(true);
            t.open();
            t.addIndex(name, fields, IndexOption::Descending);
            t.close();
            // Adding the index marked the list out of date, so this update does read the file and
            // the new index shows up.
            t.updateIndexDefs();
            if (wasOpen && !t.isActive())
                t.open();
        };
        tab.afterClose = [this](Table&) { events.push_back("AfterClose"); };
        tab.updateIndexDefs();  // the list as read from the file, without the index
    }

    // Reads the definitions through a store of its own, so the answer comes from the file and not
    // from the table's cached list.
    bool fileHasIndex(Table& tab, const QString& name) const
    {
        return IndexChoice::byName(openStore(tab.tableName())->readIndexDefs(), name)
            .has_value();
    }

    bool firstOpen = true;
};

// The outer opening, the close and exclusive reopening, then the close and final opening: three
// opens and two closes.
const std::vector<std::string> reopenedTwice = {"AfterOpen", "AfterClose", "AfterOpen", "AfterClose", "AfterOpen"};

TEST_F(IndexFromAfterOpen, TheDetailEndsOpenWithTheIndexAndFollowsItsMaster)
{
    Table& kategor = categories();
    Table& lekar = medicines();
    lekar.setMasterSource(&sourceOf(kategor));
    lekar.setMasterFields(QStringLiteral("Id_kategor"));
    ensureIndexOnFirstOpen(lekar, QStringLiteral("kat"), QStringLiteral("Id_kategor"));
    // Replaces the handler set by the call above, so it must come after it. The first close
    // happens before the check asks for exclusive use, so that reopening is still exclusive; the
    // second close drops it and the final opening is shared.
    lekar.afterClose = [this](Table& t) {
        events.push_back("AfterClose");
        t.setExclusive(false);
    };
    kategor.open();
    lekar.open();

    EXPECT_EQ(events, reopenedTwice);
    EXPECT_TRUE(lekar.isActive());
    EXPECT_FALSE(lekar.isExclusive());
    EXPECT_EQ(lekar.state(), DataSetState::Browse);
    EXPECT_EQ(namesOf(lekar.indexDefs()), (QStringList{QString(), QStringLiteral("kat")}));
    EXPECT_TRUE(fileHasIndex(lekar, QStringLiteral("kat")));
    lekar.setIndexName(QStringLiteral("kat"));
    // The new index starts with the linked field, so the detail now shows the medicines of
    // category 1, the master's first row.
    EXPECT_EQ(column(lekar, 0), (std::vector<int>{10, 11}));
    kategor.next();
    EXPECT_EQ(column(lekar, 0), std::vector<int>{20});
    lekar.close();
    lekar.open();  // later openings skip the check
    EXPECT_EQ(events.size(), reopenedTwice.size() + 2);
}

TEST_F(IndexFromAfterOpen, TheMasterStaysExclusiveAndItsDetailFollowsItAgain)
{
    Table& kategor = categories();
    Table& lekar = medicines();
    lekar.setIndexFieldNames(QStringLiteral("Id_kategor;Lek_id"));
    // Replaces the medicines file while its table is still closed. The index katLek begins with
    // Id_kategor, so it serves both the field list and the link.
    createFile(QStringLiteral("lek_list.DB"), medicineFields(),
               {primaryKey(QStringLiteral("Lek_id")), {QStringLiteral("katLek"), QStringLiteral("Id_kategor;Lek_id"), {}}},
               medicineRows());
    lekar.setMasterSource(&sourceOf(kategor));
    lekar.setMasterFields(QStringLiteral("Id_kategor"));
    // Opened before the master, so the detail has to live through the master's closings and
    // reopenings.
    lekar.open();
    ensureIndexOnFirstOpen(kategor, QStringLiteral("I_kategor"), QStringLiteral("Kategor"));
    kategor.open();

    EXPECT_EQ(events, reopenedTwice);
    EXPECT_TRUE(kategor.isActive());
    // Here nothing resets the exclusive setting on close, so the final opening keeps it.
    EXPECT_TRUE(kategor.isExclusive());
    EXPECT_EQ(kategor.recNo(), 1);
    EXPECT_EQ(namesOf(kategor.indexDefs()), (QStringList{QString(), QStringLiteral("I_kategor")}));
    // The detail follows the master's last opening, which starts on category 1.
    EXPECT_EQ(column(lekar, 0), (std::vector<int>{10, 11}));
    kategor.last();
    EXPECT_EQ(column(lekar, 0), (std::vector<int>{30, 31}));
}

}  // namespace
