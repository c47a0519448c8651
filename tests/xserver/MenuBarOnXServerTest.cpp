/*
 * Sends keystrokes through the X server to the main window and checks how its menu bar answers:
 * which item is highlighted, which menu is open, where the focus is and how an item is painted.
 * SetUp puts the focus in cbAliases, so a test can check that leaving the bar gives the focus
 * back. The program handles a key some time after xdotool has sent it, so the tests first wait, up
 * to five seconds, for the expected state and only then read other state directly.
 */
#include "ProgramFixture.h"
#include "XDoTool.h"

#include "shell/AliasComboBox.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

using Event = controls::RecordingDialogs::Event;

// The main window's menu bar reached from a real keyboard through the X server, under the
// style Qt picks there.
class MenuBarOnXServerTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        Form1->FormShow();
        // The X server delivers keys to the window that has its input focus, so without activation
        // they would go elsewhere. A failed ASSERT here also keeps the test's body from running.
        ASSERT_TRUE(xdo::activate(Form1)) << "the main window did not become active";
        Form1->cbAliases->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == Form1->cbAliases; }, 5000));
    }

    static QMenuBar* bar() { return Form1->menuBar(); }
    static QString active()
    {
        QAction* action = bar()->activeAction();
        return action ? action->text() : QStringLiteral("(none)");
    }
    // How the bar draws the item captioned `text`.
    static QImage picture(const QString& text)
    {
        for (QAction* action : bar()->actions()) {
            if (action->text() == text)
                return bar()->grab(bar()->actionGeometry(action)).toImage();
        }
        // Recorded as a failure because two null images compare equal, so a missing item could
        // otherwise pass for an unchanged one.
        ADD_FAILURE() << "no item " << text.toStdString();
        return {};
    }
    static bool popupOpen(QMenu* menu) { return QApplication::activePopupWidget() == menu; }

    // Waits until the bar's highlighted item is `text` ("(none)": none).
    static bool highlights(const QString& text)
    {
        return QTest::qWaitFor([&] { return active() == text; }, 5000);
    }
    static bool focusBackInTheBox()
    {
        return QTest::qWaitFor([] { return QApplication::focusWidget() == Form1->cbAliases; }, 5000);
    }
};

TEST_F(MenuBarOnXServerTest, F10AndALoneAltHighlightTheFirstItemAndEscLeavesTheBar)
{
    // Before an alias is picked the first item is "Выход", which has no menu to open.
    const QImage plain = picture(QStringLiteral("Выход"));
    // The second key starts from the state the first round left, so it also shows that Escape
    // restored the bar completely.
    for (const char* key : {"F10", "alt"}) {
        SCOPED_TRACE(key);
        xdo::key(key);
        ASSERT_TRUE(highlights("Выход")) << active().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), bar());
        // The active action can change without any visible sign, hence the comparison of pixels as
        // well.
        EXPECT_TRUE(picture(QStringLiteral("Выход")) != plain) << "the highlighted item looks as before";
        xdo::key("Right");
        EXPECT_TRUE(highlights("Описание")) << active().toStdString();
        xdo::key("Escape");
        EXPECT_TRUE(highlights("(none)")) << active().toStdString();
        EXPECT_TRUE(focusBackInTheBox());
        EXPECT_TRUE(picture(QStringLiteral("Выход")) == plain) << "still drawn highlighted";
        EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
    }
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(MenuBarOnXServerTest, EnterRunsTheHighlightedItem)
{
    xdo::key("alt");
    ASSERT_TRUE(highlights("Выход"));
    xdo::key("Right");
    ASSERT_TRUE(highlights("Описание"));
    xdo::key("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.events().empty(); }, 5000)) << "Enter ran nothing";
    // Compares the whole list, so a second dialog or a message beside the expected window fails
    // too.
    EXPECT_EQ(dialogs.events(), (std::vector<Event>{{Event::Modal, QStringLiteral("  Отчет, инструкции"), {}, {}}}))
        << dialogs.describe().toStdString();
    EXPECT_TRUE(highlights("(none)"));
}

TEST_F(MenuBarOnXServerTest, F10DropsTheFirstMenuDownAndTheKeysWalkEveryMenuOfTheBar)
{
    // With an alias picked, N1 is visible and stands first in the bar, where "Выход" stood before.
    pickAlias(0);
    ASSERT_TRUE(Form1->N1->menuAction()->isVisible());
    // A menu added later is reached the same way.
    QMenu* later = bar()->addMenu(QStringLiteral("Сервис"));
    later->addAction(QStringLiteral("Параметры"));

    xdo::key("F10");
    ASSERT_TRUE(QTest::qWaitFor([] { return popupOpen(Form1->N1); }, 5000)) << active().toStdString();
    EXPECT_EQ(active(), "Формы приложения");
    xdo::key("Escape");
    // The popup must be gone before the next key, or Right would go to the menu instead of the
    // bar.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    EXPECT_TRUE(highlights("Формы приложения"));  // the menu closed, the bar still has the keyboard
    for (const char* item : {"Отчёты", "Выход", "Описание", "Сервис"}) {
        xdo::key("Right");
        EXPECT_TRUE(highlights(QString::fromUtf8(item))) << active().toStdString();
    }
    xdo::key("Down");
    EXPECT_TRUE(QTest::qWaitFor([&] { return popupOpen(later); }, 5000)) << "the later menu did not open";
    xdo::key("Escape");
    // The first Escape closes the open menu, the second takes the keyboard off the bar.
    xdo::key("Escape");
    EXPECT_TRUE(highlights("(none)")) << active().toStdString();
    EXPECT_TRUE(focusBackInTheBox());

    // A lone Alt only highlights, opening nothing.
    xdo::key("alt");
    ASSERT_TRUE(highlights("Формы приложения"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    xdo::key("alt");
    EXPECT_TRUE(highlights("(none)")) << "a second Alt leaves the bar";
    EXPECT_TRUE(focusBackInTheBox());
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}
