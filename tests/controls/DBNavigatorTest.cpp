/*
 * Clicks a DBNavigator with simulated mouse presses and checks the table behind it: its row, its
 * state, the names it holds, and the dialogs recorded on the way. TableFixture supplies a table of
 * four rows, the data source and the recording dialogs, and the class here hangs a navigator on
 * that source. Tests read the buttons as a string of flags, press them through click(), and call
 * recreate() where they need other rows. The last test adds a window in which a grid and a second
 * navigator share the same source.
 */
#include "TableFixture.h"

#include "controls/Application.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "engine/dataset/EngineError.h"

#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>

using controls::DBNavigator;
using Event = controls::RecordingDialogs::Event;
using engine::DataSetState;

class DBNavigatorTest : public TableFixture {
protected:
    void SetUp() override
    {
        // The base step must come first: it creates the table, connects it to source and opens it,
        // so the navigator attaches to a data set that is already live.
        TableFixture::SetUp();
        navigator.setDataSource(&source);
    }

    void click(DBNavigator::Button b) { QTest::mouseClick(navigator.button(b), Qt::LeftButton); }
    // One character per button in button order: 1 enabled, 0 disabled.
    std::string enabledButtons() const
    {
        std::string flags;
        for (int i = 0; i < DBNavigator::ButtonCount; ++i)
            flags += navigator.button(DBNavigator::Button(i))->isEnabled() ? '1' : '0';
        return flags;
    }

    // As a member of the derived class the navigator is destroyed before the fixture's source and
    // table, so it does not outlive what it is attached to.
    DBNavigator navigator;
};

TEST_F(DBNavigatorTest, ButtonsAreEnabledAsTheTableStateAllows)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string enabled;  // first prior next last | insert delete edit | post cancel | refresh
    };
    // The adjacent literals join into one string of ten flags, grouped only for reading. "In the
    // middle" goes from row 1 to 2 to 3 and back to 2, so it also covers a row reached by moving
    // backwards.
    const Case cases[] = {
        {"closed", [&] { table->close(); }, "0000" "000" "00" "0"},
        {"on the first row", [] {}, "0011" "111" "00" "1"},
        {"in the middle", [&] { table->next(); table->next(); table->prior(); }, "1111" "111" "00" "1"},
        {"on the last row", [&] { table->last(); }, "1100" "111" "00" "1"},
        {"editing", [&] { table->next(); table->edit(); }, "1111" "000" "11" "0"},
        {"empty", [&] { recreate({}); }, "0000" "101" "00" "1"},
        {"inserting into an empty table", [&] { recreate({}); table->edit(); }, "0000" "000" "11" "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh rows for each case, since the setups close, empty or leave the table in an edit. A
        // setup starts on the first of three rows unless it calls recreate() itself.
        recreate({{1, "Альфа", 1.0}, {2, "Бета", 2.0}, {3, "Гамма", 3.0}});
        c.setUp();
        EXPECT_EQ(enabledButtons(), c.enabled);
    }
    // Inserting: only saving and abandoning, whatever the moves show.
    recreate({{1, "Альфа", 1.0}});
    table->insert();
    // substr(4) drops the flags of the four move buttons, leaving insert, delete, edit, post,
    // cancel and refresh to compare.
    EXPECT_EQ(enabledButtons().substr(4), "000" "11" "0");
}

TEST_F(DBNavigatorTest, ButtonsDriveTheTable)
{
    struct Step {
        DBNavigator::Button button;
        int recNo;
        DataSetState state;
    };
    // The steps form one chain, each starting where the one before it ended: Last goes to 4, Prior
    // to 3, First to 1, Next to 2, and the rest stay around row 2. Reordering them changes the
    // expected numbers.
    const Step steps[] = {
        {DBNavigator::Last, 4, DataSetState::Browse},   {DBNavigator::Prior, 3, DataSetState::Browse},
        {DBNavigator::First, 1, DataSetState::Browse},  {DBNavigator::Next, 2, DataSetState::Browse},
        {DBNavigator::Edit, 2, DataSetState::Edit},     {DBNavigator::Cancel, 2, DataSetState::Browse},
        {DBNavigator::Insert, 2, DataSetState::Insert}, {DBNavigator::Cancel, 2, DataSetState::Browse},
        {DBNavigator::Refresh, 2, DataSetState::Browse},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(navigator.button(s.button)->objectName().toStdString());
        click(s.button);
        EXPECT_EQ(table->state(), s.state);
        // The record number is compared only while browsing, so the recNo given for the Edit and
        // Insert steps is not checked.
        if (s.state == DataSetState::Browse) {
            EXPECT_EQ(table->recNo(), s.recNo);
        }
    }

    // The chain above ended on row 2, so this edit turns "Бета" into "Omega" and leaves the order
    // of the names alone.
    click(DBNavigator::Edit);
    table->fieldByName("Name").setValue("Omega");
    click(DBNavigator::Post);
    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(names(), (QStringList{"Альфа", "Omega", "Гамма", "Дельта"}));
    // None of the clicks above may ask or report anything, Post and Cancel included.
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBNavigatorTest, DeleteAsksFirst)
{
    const QString title = controls::Application::instance().title();
    // "No" has to come first: it leaves all 4 rows for the second pass, where "Yes" brings them
    // down to 3.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        dialogs.clear();
        dialogs.scriptAnswer(yes);
        click(DBNavigator::Delete);
        EXPECT_EQ(dialogs.events(), (std::vector<Event>{{Event::Question, title, "Удалить запись?", yes ? "Yes" : "No"}}));
        EXPECT_EQ(names().size(), yes ? 3 : 4);
    }
    // The table was still on its first row, so "Альфа" is the one that went.
    EXPECT_EQ(names(), (QStringList{"Бета", "Гамма", "Дельта"}));
}

TEST_F(DBNavigatorTest, ErrorsAreTheDefaultErrorReportAndTheSilentAbortShowsNothing)
{
    click(DBNavigator::Insert);
    // Id 1 already belongs to "Альфа" and the index on Id is unique, so the post must fail.
    table->fieldByName("Id").setValue(1);
    click(DBNavigator::Post);
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_TRUE(dialogs.messages()[0].contains("Key violation")) << dialogs.describe().toStdString();
    // A failed post keeps the new record open, so the user can correct it; the Cancel below is
    // needed to get back to browsing.
    EXPECT_EQ(table->state(), DataSetState::Insert);
    click(DBNavigator::Cancel);

    // A BeforeDelete handler that shows its own message and cancels silently.
    table->beforeDelete = [this](engine::Table&) {
        controls::Application::instance().dialogs().showMessage("Нельзя удалять");
        throw engine::Abort();
    };
    dialogs.clear();
    // The question has to be answered with yes, or the delete would stop there and the handler
    // would not run.
    dialogs.scriptAnswer(true);
    click(DBNavigator::Delete);
    // Exactly one message is expected, the handler's own: the Abort it throws must stop the delete
    // without adding an error report.
    EXPECT_EQ(dialogs.messages(), QStringList{"Нельзя удалять"}) << dialogs.describe().toStdString();
    EXPECT_EQ(names().size(), 4);

    // The navigator still works afterwards.
    click(DBNavigator::Last);
    EXPECT_EQ(table->recNo(), 4);
}

TEST_F(DBNavigatorTest, HintsAndNamesFollowTheButtonOrder)
{
    const QStringList hints = {"Первая", "Предыдущая", "Следующая", "Последняя", "Вставить запись", "Удалить запись",
                               "Править запись", "Сохранить исправленное", "Отменить исправления", "Обновить данные (из БД)"};
    navigator.setHints(hints);
    const char* names[] = {"btnFirst", "btnPrior", "btnNext",  "btnLast",   "btnInsert",
                           "btnDelete", "btnEdit", "btnPost", "btnCancel", "btnRefresh"};
    for (int i = 0; i < DBNavigator::ButtonCount; ++i) {
        QToolButton* b = navigator.findChild<QToolButton*>(names[i]);
        ASSERT_NE(b, nullptr) << names[i];
        // The lookup by object name and the lookup by number must give the same widget, which ties
        // the order of the names and hints to the Button values.
        EXPECT_EQ(b, navigator.button(DBNavigator::Button(i)));
        EXPECT_EQ(b->toolTip(), hints[i]);
    }
    EXPECT_EQ(navigator.hints(), hints);
}

// The window case: the user types in the grid and saves with the navigator's button.
TEST_F(DBNavigatorTest, PostSavesWhatWasTypedInTheGrid)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* grid = new controls::DBGrid(&window);
    grid->setDataSource(&source);
    layout->addWidget(grid);
    auto* windowNavigator = new DBNavigator(&window);
    windowNavigator->setDataSource(&source);
    layout->addWidget(windowNavigator);
    window.resize(800, 300);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window, so without this wait the typing below could go
    // astray.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setFocus();

    // Row 1, column 1, counted from zero: the Name cell of the second record, "Бета".
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(grid, "O");
    // The first letter, sent to the grid, opens the cell editor. The editor exists only from then
    // on, so it is fetched here and gets the remaining letters directly.
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "mega");
    EXPECT_EQ(table->state(), DataSetState::Edit);
    QToolButton* post = windowNavigator->button(DBNavigator::Post);
    ASSERT_TRUE(post->isEnabled());

    // The editor is still open at this point, so the click must bring its text into the record
    // before the post.
    QTest::mouseClick(post, Qt::LeftButton);
    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(names(), (QStringList{"Альфа", "Omega", "Гамма", "Дельта"}));
}
