/*
 * Drives the alias box of the main window with window-system input and checks which actions count
 * as a pick. The set-up gives the session a second alias, so the list holds "rariz5" and "copy",
 * and then starts counting userChanged signals. The tests send keys and clicks and compare that
 * count with the box's text and selected index, with the alias name in Database1 and with the
 * visibility of menu N1. An action that is no pick must leave the count unchanged and the menu
 * hidden.
 */
#include "ProgramFixture.h"
#include "WindowSystemInput.h"

#include "data/Unit2.h"
#include "shell/AliasComboBox.h"
#include "shell/Unit1.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <functional>

// The alias box driven through the main window as the window system drives it.
class AliasBoxTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        // Must come first: the lines below already use DataModule2 and Form1.
        ProgramFixture::SetUp();
        engine::EngineConfig twoAliases = config();
        twoAliases.addAlias(QStringLiteral("copy"), aliasLocation());
        DataModule2->ses1.setConfig(twoAliases);
        // The show handler runs again so that the list is filled from the changed configuration
        // and "copy" becomes entry 1.
        Form1->FormShow();
        Form1->activateWindow();
        box()->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        // Made last, so signals raised during the set-up are not counted and each test starts from
        // zero.
        changes = std::make_unique<QSignalSpy>(box(), &AliasComboBox::userChanged);
    }

    // These helpers are static so that lambdas without a capture, such as those in the case table
    // below, can call them.
    static AliasComboBox* box() { return Form1->cbAliases; }
    static QLineEdit* edit() { return Form1->cbAliases->lineEdit(); }
    static bool menuVisible() { return Form1->N1->menuAction()->isVisible(); }
    static bool listOpen() { return box()->view()->isVisible(); }

    void clickArrow()
    {
        // A point 6 pixels in from the right edge and halfway down hits the arrow, not the text:
        // in a box of 100 by 20 it is (94, 10).
        input::click(box(), QPoint(box()->width() - 6, box()->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor(listOpen, 2000)) << "the list did not open";
    }

    // Opens the edit box's context menu with the right button and clicks the action whose caption
    // (without its accelerator and shortcut) is `caption`.
    static void chooseFromContextMenu(const QString& caption)
    {
        // The menu is handled from a timer, so it does not matter whether the right click below
        // returns at once or only after the menu has closed. The flag makes later ticks do nothing
        // while the menu is still going away.
        bool handled = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || handled)
                return;
            handled = true;
            const QList<QAction*> actions = menu->actions();
            const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* a) {
                // A caption such as "Cu&t\tCtrl+X" is reduced to "Cut": the accelerator mark goes
                // first, then everything from the tab on.
                return a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) == caption;
            });
            if (found == actions.end() || !(*found)->isEnabled()) {
                ADD_FAILURE() << "the context menu offers no enabled " << caption.toStdString();
                // Closing the menu here lets the wait at the end finish at once instead of running
                // into its timeout.
                menu->close();
                return;
            }
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(*found).center());
        });
        poll.start(10);
        input::click(edit(), edit()->rect().center(), Qt::RightButton);
        // The flag is set before the action is clicked, so the wait also needs the popup to be
        // gone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return handled && !QApplication::activePopupWidget(); }, 5000))
            << "no context menu";
    }

    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(AliasBoxTest, OpeningAndClosingTheListPicksNothing)
{
    clickArrow();
    input::press(Form1, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !listOpen(); }, 2000));
    EXPECT_EQ(changes->count(), 0);
    EXPECT_FALSE(menuVisible());
    // The box shows the alias from the start, so its text alone does not tell whether anything was
    // picked.
    EXPECT_EQ(edit()->text(), "rariz5");

    // Opening and closing with the keyboard, and the focus leaving the box, pick nothing either.
    input::press(Form1, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(listOpen());
    input::press(Form1, Qt::Key_Up, Qt::AltModifier);
    ASSERT_FALSE(listOpen());
    Form1->menuBar()->setFocus();
    EXPECT_EQ(changes->count(), 0);
    EXPECT_FALSE(menuVisible());
}

TEST_F(AliasBoxTest, ClickingAnEntryInTheListPicksIt)
{
    clickArrow();
    QAbstractItemView* list = box()->view();
    // The click goes to the popup's own window, so the centre of row 1 is mapped from the viewport
    // into that window's coordinates.
    QTest::mouseClick(list->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      list->viewport()->mapTo(list->window(), list->visualRect(list->model()->index(1, 0)).center()));
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(changes->count(), 1);
    EXPECT_EQ(edit()->text(), "copy");
    EXPECT_EQ(DataModule2->Database1.aliasName(), "copy");
    EXPECT_TRUE(menuVisible());
}

TEST_F(AliasBoxTest, ArrowKeysInTheOpenListSelectOncePerEntryPassed)
{
    input::press(Form1, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(listOpen());
    // Nothing is selected at first, so the first Down lands on entry 0 and already counts. The
    // second moves to entry 1, the third cannot move and adds nothing, and Up returns to entry 0:
    // 1, 2, 2, 3.
    input::press(Form1, Qt::Key_Down);
    EXPECT_EQ(changes->count(), 1);
    EXPECT_EQ(edit()->text(), "rariz5");
    input::press(Form1, Qt::Key_Down);
    EXPECT_EQ(changes->count(), 2);
    EXPECT_EQ(edit()->text(), "copy");
    EXPECT_EQ(DataModule2->Database1.aliasName(), "copy");
    input::press(Form1, Qt::Key_Down);  // already on the last entry
    input::press(Form1, Qt::Key_Up);
    EXPECT_EQ(changes->count(), 3);
    EXPECT_EQ(DataModule2->Database1.aliasName(), "rariz5");

    input::press(Form1, Qt::Key_Escape);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(changes->count(), 3);
    EXPECT_EQ(edit()->text(), "rariz5");
    EXPECT_EQ(box()->selectedIndex(), 0);
}

// Cutting, pasting and deleting are typing: the text selects no entry, so the handler runs once,
// empties the box and points the tables at the empty alias name.
TEST_F(AliasBoxTest, CuttingPastingAndDeletingRunTheHandlerAsTyping)
{
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"Ctrl+X of the whole text", [] { input::press(Form1, Qt::Key_A, Qt::ControlModifier);
                                          input::press(Form1, Qt::Key_X, Qt::ControlModifier); }},
        {"Ctrl+V of zzz", [] { input::press(Form1, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert of zzz", [] { input::press(Form1, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"Delete of the whole text", [] { input::press(Form1, Qt::Key_A, Qt::ControlModifier);
                                          input::press(Form1, Qt::Key_Delete); }},
        {"context menu Cut", [] { edit()->selectAll(); chooseFromContextMenu("Cut"); }},
        {"context menu Paste", [] { chooseFromContextMenu("Paste"); }},
        {"context menu Delete", [] { edit()->selectAll(); chooseFromContextMenu("Delete"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves the box empty, so the alias is picked again before the next one.
        pickAlias(0);
        // Set in every round, because the cut cases replace the clipboard's text with the alias
        // name.
        QGuiApplication::clipboard()->setText(QStringLiteral("zzz"));
        // Position 6 is the end of "rariz5", so a paste there gives "rariz5zzz", which matches no
        // alias.
        edit()->setCursorPosition(6);
        // Cleared after the pick above, so that only the edit itself is counted.
        changes->clear();
        c.edit();
        EXPECT_EQ(changes->count(), 1);
        EXPECT_EQ(edit()->text(), "");
        EXPECT_EQ(box()->selectedIndex(), -1);
        EXPECT_EQ(DataModule2->Database1.aliasName(), "");
        EXPECT_EQ(DataModule2->tabLekar.databaseName(), "");
    }
}

TEST_F(AliasBoxTest, TextSetByTheProgramRunsNothing)
{
    // Neither setting the text nor the show handler, which puts "rariz5" back, may count as a
    // change by the user.
    box()->setText(QStringLiteral("zzz"));
    Form1->FormShow();
    EXPECT_EQ(edit()->text(), "rariz5");
    EXPECT_EQ(changes->count(), 0);
    EXPECT_FALSE(menuVisible());
}

TEST_F(AliasBoxTest, AltWithALetterTypesNothing)
{
    // Taken as typing, the letter would match no alias and would empty the box, so the unchanged
    // text shows that it was ignored.
    input::press(Form1, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(edit()->text(), "rariz5");
    EXPECT_EQ(changes->count(), 0);
    EXPECT_FALSE(menuVisible());
}
