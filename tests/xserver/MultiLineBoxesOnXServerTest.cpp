#include "ProgramFixture.h"
#include "XDoTool.h"

#include "editor/Unit7.h"
#include "linking/Unit5.h"
#include "shell/Unit1.h"
#include "shell/Unit3.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

// The working windows' multi-line boxes under a real keyboard: they take typing and Enter, and
// Tab and Shift+Tab move the focus on instead of typing a tab character.
class MultiLineBoxesOnXServerTest : public ProgramFixture {
protected:
    static bool focusIsNot(QWidget* widget)
    {
        return QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() != widget; }, 5000);
    }
    static bool hasText(QPlainTextEdit* box, const QString& text)
    {
        return QTest::qWaitFor([&] { return box->toPlainText().contains(text); }, 5000);
    }
};

TEST_F(MultiLineBoxesOnXServerTest, TabAndShiftTabLeaveEveryMultiLineBox)
{
    struct Case {
        const char* box;
        std::function<QDialog*()> window;
        std::function<QPlainTextEdit*()> memo;
    };
    const Case cases[] = {
        {"description Memo1", [] { return Form3; }, [] { return Form3->Memo1; }},
        {"linking Memo1", [] { return FormKategorLekSklad; }, [] { return FormKategorLekSklad->Memo1; }},
        {"linking Memo2", [] { return FormKategorLekSklad; }, [] { return FormKategorLekSklad->Memo2; }},
        {"editor Memo1", [] { return Form7; }, [] { return Form7->Memo1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        pickAlias(0);  // a working window's closing closed the session and forgot the password
        QDialog* window = c.window();
        QPlainTextEdit* memo = c.memo();
        window->show();
        ASSERT_TRUE(xdo::activate(window)) << "the window did not become active";
        for (const char* key : {"Tab", "shift+Tab"}) {
            SCOPED_TRACE(key);
            memo->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }, 5000));
            memo->moveCursor(QTextCursor::End);
            xdo::type(QStringLiteral("zq"));
            xdo::key("Return");
            xdo::type(QStringLiteral("w"));
            ASSERT_TRUE(hasText(memo, QStringLiteral("zq\nw"))) << "typing and Enter no longer work";
            xdo::key(key);
            EXPECT_TRUE(focusIsNot(memo)) << "the focus stayed in the box";
            EXPECT_FALSE(memo->toPlainText().contains(QLatin1Char('\t')));
            EXPECT_TRUE(window->isVisible());
        }
        window->close();
        EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
    }
}

TEST_F(MultiLineBoxesOnXServerTest, TheDescriptionWindowClosesFromTheKeyboard)
{
    Form3->show();
    ASSERT_TRUE(xdo::activate(Form3)) << "the window did not become active";
    Form3->Memo1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([] { return Form3->Memo1->hasFocus(); }, 5000));
    xdo::key("Tab");
    ASSERT_TRUE(QTest::qWaitFor([] { return Form3->BitBtn1->hasFocus(); }, 5000));
    xdo::key("space");
    EXPECT_TRUE(QTest::qWaitFor([] { return !Form3->isVisible(); }, 5000)) << "OK did not close the window";
}
