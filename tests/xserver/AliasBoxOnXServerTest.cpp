/*
 * Sends key presses and clicks to the main window and checks what the alias box shows, which entry
 * it has selected and which alias the database then uses. The list holds two entries, rariz5 at
 * index 0 and copy at index 1. Input arrives asynchronously, so the tests wait for a number of
 * userChanged signals, or for the list to open or close, before they read the state.
 */
#include "ProgramFixture.h"
#include "XDoTool.h"

#include "data/Unit2.h"
#include "shell/AliasComboBox.h"
#include "shell/Unit1.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

// The main window's alias box driven with a real keyboard and mouse through the X server: the
// platform delivers keys to the box itself and to the open list's view, not to the line edit.
class AliasBoxOnXServerTest : public ProgramFixture {
protected:
    // The configuration with both aliases is set before FormShow runs. The spy is created last, so
    // changes reported during the setup are not counted. A failed assertion here keeps the test
    // body from running.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        engine::EngineConfig twoAliases = config();
        twoAliases.addAlias(QStringLiteral("copy"), aliasLocation());
        DataModule2->ses1.setConfig(twoAliases);
        Form1->FormShow();
        ASSERT_TRUE(xdo::activate(Form1)) << "the main window did not become active";
        box()->setFocus();
        changes = std::make_unique<QSignalSpy>(box(), &AliasComboBox::userChanged);
    }

    static AliasComboBox* box() { return Form1->cbAliases; }
    static QString text() { return Form1->cbAliases->lineEdit()->text(); }
    static bool menuVisible() { return Form1->N1->menuAction()->isVisible(); }
    static bool listOpen() { return box()->view()->isVisible(); }
    static QString alias() { return DataModule2->Database1.aliasName(); }

    // Waits until `count` changes have been reported.
    bool changed(int count) const
    {
        // The wait ends once the count is reached; the second comparison then fails if more
        // signals came than expected, such as 3 for 2. Counts add up over a test unless it clears
        // the spy.
        return QTest::qWaitFor([&] { return changes->count() >= count; }, 5000) && changes->count() == count;
    }

    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(AliasBoxOnXServerTest, TypingCompletesAnEntryOrEmptiesTheBox)
{
    // Selects the old text so that the typed letter replaces it. The letter r is completed to
    // rariz5 with the added "ariz5" selected, ready to be overwritten by further typing.
    xdo::key("ctrl+a");
    xdo::type(QStringLiteral("r"));
    ASSERT_TRUE(changed(1)) << "typed r: " << text().toStdString();
    EXPECT_EQ(text(), "rariz5");
    EXPECT_EQ(box()->lineEdit()->selectedText(), "ariz5");
    EXPECT_EQ(box()->selectedIndex(), 0);
    EXPECT_EQ(alias(), "rariz5");
    EXPECT_TRUE(menuVisible());

    xdo::key("ctrl+a");
    xdo::type(QStringLiteral("q"));
    ASSERT_TRUE(changed(2)) << "typed q: " << text().toStdString();
    // No entry begins with q, so the box is emptied, and the alias and the table's database name
    // are cleared with it.
    EXPECT_EQ(text(), "");
    EXPECT_EQ(alias(), "");
    EXPECT_EQ(DataModule2->tabKategor.databaseName(), "");
}

TEST_F(AliasBoxOnXServerTest, OpeningTheListAndClosingItWithEscPicksNothing)
{
    // Six pixels from the right edge, at half height, to hit the drop-down arrow and not the text.
    xdo::click(box(), QPoint(box()->width() - 6, box()->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor(listOpen, 5000)) << "the list did not open";
    xdo::key("Escape");
    ASSERT_TRUE(QTest::qWaitFor([] { return !listOpen(); }, 5000)) << "the list did not close";
    EXPECT_EQ(changes->count(), 0);
    // The box shows rariz5 from the start, but the menu stays hidden as long as no change has been
    // reported.
    EXPECT_FALSE(menuVisible());
    EXPECT_EQ(text(), "rariz5");
}

TEST_F(AliasBoxOnXServerTest, ArrowKeysInTheOpenListSelectEachEntryPassed)
{
    xdo::key("alt+Down");
    ASSERT_TRUE(QTest::qWaitFor(listOpen, 5000)) << "the list did not open";
    // The first Down lands on entry 0 and reports a change although the text was rariz5 already;
    // the second moves on to entry 1.
    xdo::key("Down");
    ASSERT_TRUE(changed(1));
    EXPECT_EQ(text(), "rariz5");
    xdo::key("Down");
    ASSERT_TRUE(changed(2));
    EXPECT_EQ(text(), "copy");
    EXPECT_EQ(alias(), "copy");
    xdo::key("Escape");
    ASSERT_TRUE(QTest::qWaitFor([] { return !listOpen(); }, 5000));
    // Escape closes the list without undoing the selection: no third change, and entry 1 stays
    // selected.
    EXPECT_EQ(changes->count(), 2);
    EXPECT_EQ(box()->selectedIndex(), 1);
}

TEST_F(AliasBoxOnXServerTest, CuttingAndPastingRunTheHandler)
{
    pickAlias(0);
    // Drops whatever the pick itself reported, so that the next wait counts the key press alone.
    changes->clear();
    xdo::key("ctrl+a");
    xdo::key("ctrl+x");
    ASSERT_TRUE(changed(1)) << "cut: " << text().toStdString();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(alias(), "");

    pickAlias(0);
    changes->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("zzz"));
    // Puts the cursor behind rariz5, so the paste makes "rariz5zzz". That begins no entry, and the
    // box is emptied.
    xdo::key("End");
    xdo::key("ctrl+v");
    ASSERT_TRUE(changed(1)) << "paste: " << text().toStdString();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(alias(), "");
}

TEST_F(AliasBoxOnXServerTest, TypingWithTheListOpenCompletesAndRunsTheHandlerAsWithItClosed)
{
    // Gives -1 when the view has no current entry, since the row of an invalid index is -1.
    const auto highlighted = [] { return box()->view()->currentIndex().row(); };
    xdo::key("alt+Down");
    ASSERT_TRUE(QTest::qWaitFor(listOpen, 5000)) << "the list did not open";
    EXPECT_EQ(box()->lineEdit()->selectedText(), "rariz5") << "opening the list selects the text";

    xdo::type(QStringLiteral("c"));
    ASSERT_TRUE(changed(1)) << "typed c: " << text().toStdString();
    EXPECT_EQ(text(), "copy");
    EXPECT_EQ(box()->lineEdit()->selectedText(), "opy");
    EXPECT_EQ(alias(), "copy");
    EXPECT_EQ(highlighted(), 1);

    // Replaces the selected "opy", which leaves "cq".
    xdo::type(QStringLiteral("q"));  // begins no entry
    ASSERT_TRUE(changed(2)) << "typed q: " << text().toStdString();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(box()->selectedIndex(), -1);
    EXPECT_EQ(alias(), "");
    EXPECT_EQ(highlighted(), -1);

    // A capital letter matches too, and the text takes the spelling of the entry.
    xdo::type(QStringLiteral("R"));
    ASSERT_TRUE(changed(3)) << "typed R: " << text().toStdString();
    EXPECT_EQ(text(), "rariz5");
    EXPECT_EQ(alias(), "rariz5");
    EXPECT_EQ(highlighted(), 0);

    xdo::key("BackSpace");  // erases the completed part: no entry left selected
    ASSERT_TRUE(changed(4)) << "Backspace: " << text().toStdString();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(alias(), "");

    EXPECT_TRUE(listOpen());
    EXPECT_EQ(highlighted(), -1);
    xdo::key("Return");  // no entry highlighted: closes the list, picks nothing
    ASSERT_TRUE(QTest::qWaitFor([] { return !listOpen(); }, 5000));
    // There is no signal to wait for when nothing should happen, so this gives a late change time
    // to arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(changes->count(), 4);
    EXPECT_EQ(box()->selectedIndex(), -1);
    // Once shown, the menu stays visible even though the alias is empty again.
    EXPECT_TRUE(menuVisible());
}
