/*
 * Checks the main window together with the data module: the state after start-up, the effects of
 * picking or typing an alias, the password prompt, and closing. A pick points the five tables at
 * the alias, hands the session the password and shows menu N1. The tests cause it through
 * pickAlias or through key presses in the focused alias box, then read the result from
 * DataModule2. Recorded dialogs show whether the user was asked anything. One fixture leaves the
 * program unstarted, to test a start-up that fails.
 */
#include "ProgramFixture.h"

#include "controls/Application.h"
#include "data/Unit2.h"
#include "engine/dataset/EngineError.h"
#include "shell/AliasComboBox.h"
#include "clients/Unit4.h"
#include "editor/Unit7.h"
#include "linking/Unit5.h"
#include "shell/Unit1.h"
#include "shell/Unit3.h"
#include "WindowSystemInput.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

bool menuVisible()
{
    // A QMenu is itself visible only while it is popped up; its action tells whether the entry is
    // shown in the menu bar.
    return Form1->N1->menuAction()->isVisible();
}

// Returns one name per table, so a test can compare the result with a list of five equal names.
QStringList databaseNamesOfTables()
{
    TDataModule2& dm = *DataModule2;
    QStringList names;
    for (engine::Table* t : {&dm.tabKategor, &dm.tabLekar, &dm.tabSklad, &dm.tabUsers, &dm.tabCountries})
        names << t->databaseName();
    return names;
}

// The alias box with the keyboard focus in the active main window.
QLineEdit* focusAliasBox()
{
    Form1->activateWindow();
    Form1->cbAliases->setFocus();
    // Key presses need an active window and a focused box. This is EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
    return Form1->cbAliases->lineEdit();
}

}  // namespace

class MainWindowTest : public ProgramFixture {};

TEST_F(MainWindowTest, StartsConnectedWithAllTablesClosedAndTheMenuHidden)
{
    TDataModule2& dm = *DataModule2;
    EXPECT_TRUE(dm.ses1.isActive());
    EXPECT_TRUE(dm.Database1.isConnected());
    EXPECT_EQ(dm.Database1.aliasName(), "rariz5");
    EXPECT_EQ(dm.Database1.params(), QStringList{"LANGDRIVER=Pdox ANSI Cyrillic"});
    for (engine::Table* t : {&dm.tabKategor, &dm.tabLekar, &dm.tabSklad, &dm.tabUsers, &dm.tabCountries})
        EXPECT_FALSE(t->isActive()) << t->name().toStdString();
    EXPECT_TRUE(dm.FirstOpenLekar);
    EXPECT_TRUE(dm.FirstOpenKategor);

    EXPECT_EQ(Form1->windowTitle(), "   БД Лорвак. Лаб 4");
    // The alias is displayed but not selected: the text is there while the index is -1, so the
    // user still has to pick it.
    EXPECT_EQ(Form1->cbAliases->text(), "rariz5");
    EXPECT_EQ(Form1->cbAliases->selectedIndex(), -1);
    EXPECT_FALSE(menuVisible());
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(MainWindowTest, PickingAnAliasRepointsTheTablesAndHandsOverThePassword)
{
    pickAlias(0);
    EXPECT_TRUE(menuVisible());
    EXPECT_EQ(DataModule2->Database1.aliasName(), "rariz5");
    EXPECT_EQ(DataModule2->Database1.databaseName(), "rariz5");
    EXPECT_EQ(databaseNamesOfTables(), QStringList(5, "rariz5"));

    // The protected table opens without asking: the session holds the password.
    DataModule2->tabKategor.open();
    EXPECT_TRUE(DataModule2->tabKategor.isActive());
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(MainWindowTest, WithoutAPickAProtectedTableAsksForThePassword)
{
    // Cancelling the prompt must end the opening with an error and leave the table closed.
    dialogs.scriptPassword(std::nullopt);  // the user cancels
    EXPECT_THROW(DataModule2->tabKategor.open(), engine::EngineError);
    EXPECT_FALSE(DataModule2->tabKategor.isActive());
    ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
    EXPECT_EQ(dialogs.events()[0].kind, controls::RecordingDialogs::Event::Password);
    EXPECT_EQ(dialogs.events()[0].title, "Enter password");

    // Removes the first prompt and scripts the right password: an earlier refusal must not prevent
    // a second attempt.
    dialogs.clear();
    dialogs.scriptPassword(password);
    DataModule2->tabKategor.open();
    EXPECT_TRUE(DataModule2->tabKategor.isActive());
}

TEST_F(MainWindowTest, TypingThatCompletesSelectsTheEntry)
{
    QLineEdit* box = focusAliasBox();
    // With the whole text selected, the typed letter replaces it. "R" is then completed to
    // "rariz5", and the added "ariz5" stays selected so that the next letter typed replaces it.
    box->selectAll();
    input::press(Form1, Qt::Key_R);
    EXPECT_EQ(box->text(), "rariz5");
    EXPECT_EQ(box->selectedText(), "ariz5");
    EXPECT_EQ(Form1->cbAliases->selectedIndex(), 0);
    EXPECT_TRUE(menuVisible());
    EXPECT_EQ(databaseNamesOfTables(), QStringList(5, "rariz5"));

    // The next character still matches the same entry: nothing runs again.
    DataModule2->tabKategor.open();
    input::press(Form1, Qt::Key_A);
    EXPECT_EQ(box->text(), "rariz5");
    EXPECT_TRUE(DataModule2->tabKategor.isActive()) << "the handler ran again and closed the session";
}

TEST_F(MainWindowTest, TypingThatDoesNotCompleteEmptiesTheBoxAndPointsAtAnEmptyAlias)
{
    QLineEdit* box = focusAliasBox();
    box->selectAll();
    // No alias begins with this letter. The handler still runs, so the menu appears although the
    // alias name is now empty.
    input::press(Form1, Qt::Key_Q);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(Form1->cbAliases->selectedIndex(), -1);
    EXPECT_TRUE(menuVisible());
    EXPECT_EQ(DataModule2->Database1.aliasName(), "");
    EXPECT_EQ(databaseNamesOfTables(), QStringList(5, ""));

    // A later pick of the real alias makes the tables usable again.
    pickAlias(0);
    // Clears the index through which this table is linked to the categories, so that it opens on
    // its own.
    DataModule2->tabLekar.setIndexName(QString());
    DataModule2->tabLekar.open();
    EXPECT_GT(DataModule2->tabLekar.recordCount(), 0);
}

TEST_F(MainWindowTest, EnterIsNoPick)
{
    focusAliasBox();
    // The box already shows a valid alias, yet Enter must not turn the displayed text into a
    // selection.
    input::press(Form1, Qt::Key_Return);
    EXPECT_FALSE(menuVisible());
    EXPECT_EQ(Form1->cbAliases->selectedIndex(), -1);
}

TEST_F(MainWindowTest, ArrowKeysSelectOncePerEntryPassed)
{
    engine::EngineConfig twoAliases = config();
    twoAliases.addAlias(QStringLiteral("copy"), aliasLocation());
    DataModule2->ses1.setConfig(twoAliases);
    // Fills the list again, so that it offers the alias just added to the session.
    Form1->FormShow();

    QLineEdit* box = focusAliasBox();
    // With nothing selected, the first Down goes to entry 0 and the second to entry 1. The third
    // finds no further entry and leaves the index at 1.
    input::press(Form1, Qt::Key_Down);
    EXPECT_EQ(box->text(), "rariz5");
    input::press(Form1, Qt::Key_Down);
    EXPECT_EQ(box->text(), "copy");
    EXPECT_EQ(DataModule2->Database1.aliasName(), "copy");
    input::press(Form1, Qt::Key_Down);  // already on the last entry
    EXPECT_EQ(Form1->cbAliases->selectedIndex(), 1);
}

TEST_F(MainWindowTest, ExitClosesTablesAndTheSession)
{
    pickAlias(0);
    // A table is opened first, because otherwise its closed state after the exit would prove
    // nothing.
    DataModule2->tabUsers.open();
    Form1->ExitClick();
    EXPECT_FALSE(DataModule2->tabUsers.isActive());
    EXPECT_FALSE(DataModule2->ses1.isActive());
}

class StartupWithoutAliasTest : public ProgramFixture {
protected:
    // The test starts the program itself, with a configuration that has no aliases.
    StartupWithoutAliasTest() { startProgramInSetUp = false; }
};

TEST_F(StartupWithoutAliasTest, AMissingAliasEndsStartupWithTheEnginesError)
{
    engine::EngineConfig empty;
    // The exception is caught by hand so that its message can be checked for the name of the
    // missing alias.
    try {
        program = shell::createProgram(empty, password);
        FAIL() << "start-up went on without its alias";
    } catch (const engine::EngineError& e) {
        EXPECT_TRUE(e.message().contains("rariz5")) << e.message().toStdString();
    }
    // The data module comes first: no window was made.
    EXPECT_EQ(DataModule2, nullptr);
    EXPECT_EQ(Form1, nullptr);
}

TEST_F(MainWindowTest, EveryWindowIsMadeAtStartupAndOnlyTheMainWindowShows)
{
    const std::vector<std::pair<QWidget*, const char*>> windows = {
        {Form1, "   БД Лорвак. Лаб 4"},
        {Form3, "  Отчет, инструкции"},
        {formClients, "  Клиенты"},
        {FormKategorLekSklad, "   Лекарства  (по категориям)"},
        {Form7, "   Редактируем список лекарств и категорий"},
    };
    for (const auto& [window, caption] : windows) {
        ASSERT_NE(window, nullptr) << caption;
        // Captions are compared exactly, including their leading spaces.
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(caption));
        // The comparison on the right is true for Form1 alone, so one check covers both the shown
        // window and the hidden ones.
        EXPECT_EQ(window->isVisible(), window == Form1) << caption;
    }
}

TEST_F(MainWindowTest, ControlsAndMenuItemsCarryTheirComponentNames)
{
    // Looked up as plain QObjects, because the names belong to objects of different classes:
    // labels, a combo box and menus.
    for (const char* name : {"Label1", "Label2", "cbAliases", "MainMenu1", "N1"})
        EXPECT_NE(Form1->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"Clients", "Svaz", "Vvod", "Exit", "Opisanie"})
        EXPECT_NE(Form1->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(Form1->N1->font().pixelSize(), 11);
}
