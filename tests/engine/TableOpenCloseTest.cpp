/*
 * Exercises how a Table moves between closed and open: what an opening sets up, what a close takes
 * away and what a closed table still answers. The tests work on a five-row medicines file created
 * before each of them, through a table named tabLekar. Event names recorded in a shared list show
 * the hooks that ran, errorOf turns a refusal into text to compare, and the last test listens to
 * the Qt signals directly.
 */
#include "EngineFixture.h"

#include <functional>

using namespace enginetest;

namespace {

class TableOpenClose : public EngineFixture {
protected:
    void SetUp() override { createMedicines(); }
};

TEST_F(TableOpenClose, OpeningShowsTheFirstRowAndRunsAfterOpenOnce)
{
    Table& tab = medicines();
    recordEvents(tab);
    tab.open();
    tab.open();  // opening an open table does nothing

    EXPECT_EQ(events, std::vector<std::string>{"tabLekar.AfterOpen"});
    EXPECT_TRUE(tab.isActive());
    EXPECT_EQ(tab.state(), DataSetState::Browse);
    EXPECT_EQ(tab.recordCount(), 5);
    EXPECT_EQ(tab.recNo(), 1);
    EXPECT_TRUE(tab.bof());
    EXPECT_FALSE(tab.eof());
    EXPECT_EQ(currentInt(tab, "Lek_id"), 10);  // primary key order when no index is named
    // ASSERT rather than EXPECT, since the next line dereferences the pointer and a null must end
    // the test here.
    ASSERT_NE(tab.database(), nullptr);
    EXPECT_EQ(tab.database()->directory(), aliasLocation());

    tab.close();
    tab.close();  // closing a closed table does nothing
    // The list was not cleared after the opening, so a second close that fired its event would
    // show as a third entry.
    EXPECT_EQ(events, (std::vector<std::string>{"tabLekar.AfterOpen", "tabLekar.AfterClose"}));
    EXPECT_FALSE(tab.isActive());
    EXPECT_EQ(tab.state(), DataSetState::Inactive);
    EXPECT_EQ(tab.database(), nullptr);
}

TEST_F(TableOpenClose, AFailedOpeningLeavesTheTableClosedWithoutAfterOpen)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> setUp;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"missing file", [](Table& t) { t.setTableName(QStringLiteral("nothere.db")); }, "Table does not exist"},
        {"unknown alias", [](Table& t) { t.setDatabaseName(QStringLiteral("nosuch")); }, "Unknown alias: nosuch"},
        {"empty alias", [](Table& t) { t.setDatabaseName(QString()); }, "Unknown alias: "},
        {"unknown index name", [](Table& t) { t.setIndexName(QStringLiteral("I_nothing")); },
         "tabLekar: Index 'I_nothing' does not exist"},
        {"no index on the field list", [](Table& t) { t.setIndexFieldNames(QStringLiteral("Nazvan1")); },
         "tabLekar: No index for fields 'Nazvan1'"},
        {"filter on an unknown field",
         [](Table& t) {
             t.setFilter(QStringLiteral("Nothing < 3"));
             t.setFiltered(true);
         },
         "Field 'Nothing' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        // The cases rely on medicines() giving a table free of the previous case's settings: a
        // leftover empty alias, say, would spoil the case about the unknown index name.
        Table& tab = medicines();
        recordEvents(tab);
        // Runs outside errorOf, so the setters must accept the wrong value without complaint; the
        // error has to come from open().
        c.setUp(tab);
        const QString error = errorOf([&] { tab.open(); });
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        EXPECT_FALSE(tab.isActive());
        EXPECT_EQ(tab.database(), nullptr);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(TableOpenClose, ClosingDropsAnUnsavedEdit)
{
    Table& tab = medicines();
    tab.open();
    tab.edit();
    tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Изменено"));
    tab.close();
    tab.open();
    // Reopening lands on the first row, Lek_id 10, which is the row that was edited, so no lookup
    // is needed before reading the name back.
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Аскорбинка"));
}

TEST_F(TableOpenClose, ExclusiveCanChangeOnlyWhileClosed)
{
    Table& tab = medicines();
    tab.open();
    EXPECT_EQ(errorOf([&] { tab.setExclusive(true); }),
              QStringLiteral("tabLekar: Cannot perform this operation on an open dataset"));
    EXPECT_FALSE(tab.isExclusive());

    tab.close();
    tab.setExclusive(true);
    EXPECT_TRUE(tab.isExclusive());
}

TEST_F(TableOpenClose, AnExclusiveOpeningShutsOutOtherOpenings)
{
    Table& first = medicines();
    Table& second = table(QStringLiteral("tabOther"), QStringLiteral("lek_list.DB"));
    first.setExclusive(true);
    first.open();
    EXPECT_TRUE(errorOf([&] { second.open(); }).contains(QStringLiteral("locked")));
    EXPECT_FALSE(second.isActive());

    first.close();
    // Possible only after the close, as an open table refuses the change. From here the roles are
    // swapped: an exclusive opening must also fail while an ordinary one holds the file.
    first.setExclusive(false);
    second.open();
    first.setExclusive(true);
    EXPECT_TRUE(errorOf([&] { first.open(); }).contains(QStringLiteral("locked")));
}

TEST_F(TableOpenClose, ClosedTableRefusesCursorMovesAndFieldReads)
{
    Table& tab = medicines();
    // The lambdas run only in the loop below, after the field definitions are set. Key 10 and
    // record 2 of 5 exist in the file, so a refusal there comes from the closed state and not from
    // a bad argument.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"First", [&] { tab.first(); }},
        {"Next", [&] { tab.next(); }},
        {"Prior", [&] { tab.prior(); }},
        {"Last", [&] { tab.last(); }},
        {"RecNo", [&] { tab.setRecNo(2); }},
        {"Refresh", [&] { tab.refresh(); }},
        {"read a field", [&] { tab.fieldByName(QStringLiteral("Lek_id")).asInteger(); }},
        {"Edit", [&] { tab.edit(); }},
        {"Insert", [&] { tab.insert(); }},
        {"Delete", [&] { tab.deleteRecord(); }},
        {"FindKey", [&] { tab.findKey({10}); }},
        {"Locate", [&] { tab.locate(QStringLiteral("Lek_id"), 10); }},
        {"GotoBookmark", [&] { tab.gotoBookmark(Bookmark{1}); }},
        {"RecordCount", [&] { tab.recordCount(); }},
    };
    tab.setFieldDefs(medicineFields());  // the layout is known while closed; the rows are not
    for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        EXPECT_EQ(errorOf(operation), QStringLiteral("tabLekar: Cannot perform this operation on a closed dataset"));
    }
    // Unlike the calls above, these answer on a closed table. recNo counts from 1 and
    // currentPosition from 0, so having no row is 0 for one and -1 for the other.
    EXPECT_EQ(tab.recNo(), 0);
    EXPECT_EQ(tab.currentPosition(), -1);
    EXPECT_TRUE(tab.isEmpty());
}

TEST_F(TableOpenClose, SignalsTellControlsWhatChanged)
{
    Table& tab = medicines();
    std::vector<std::string> seen;
    QObject::connect(&tab, &Table::activeChanged, [&](bool on) { seen.push_back(on ? "active" : "inactive"); });
    // The state is logged as its enum number: 0 is Inactive, 1 is Browse, and 2 is the state
    // edit() enters.
    QObject::connect(&tab, &Table::stateChanged,
                     [&](DataSetState state) { seen.push_back("state " + std::to_string(int(state))); });
    QObject::connect(&tab, &Table::dataChanged, [&] { seen.push_back("data"); });
    QObject::connect(&tab, &Table::currentChanged, [&] { seen.push_back("current"); });
    QObject::connect(&tab, &Table::fieldChanged,
                     [&](int field) { seen.push_back("field " + std::to_string(field)); });

    tab.open();
    EXPECT_EQ(seen, (std::vector<std::string>{"active", "state 1", "data", "current"}));
    seen.clear();
    tab.next();
    tab.edit();
    tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Ревит форте"));
    tab.post();
    // next() gives the first "current", edit() "state 2", the assignment "field 2" (Nazvan1 is the
    // third field, counted from 0), and post() the last three.
    EXPECT_EQ(seen, (std::vector<std::string>{"current", "state 2", "field 2", "state 1", "data", "current"}));
    seen.clear();
    tab.close();
    EXPECT_EQ(seen, (std::vector<std::string>{"inactive", "state 0", "data", "current"}));
}

}  // namespace
