#include "ProgramFixture.h"
#include "XDoTool.h"

#include "controls/MemoBox.h"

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
// A multi-line box as the test drives it: a plain text box, or the editor's box that shows
// long texts in a view of its own until they are edited.
struct Box {
    QWidget* widget;
    std::function<QString()> text;
    std::function<void()> toEnd;
};

Box plainBox(QPlainTextEdit* box)
{
    return {box, [box] { return box->toPlainText(); }, [box] { box->moveCursor(QTextCursor::End); }};
}

Box memoBox(controls::MemoBox* box)
{
    return {box, [box] { return box->toPlainText(); }, [box] { box->moveCursor(QTextCursor::End); }};
}

class MultiLineBoxesOnXServerTest : public ProgramFixture {
protected:
    // The focus has left the box and whatever the box holds.
    static bool focusIsOutside(QWidget* widget)
    {
        return QTest::qWaitFor(
            [&] {
                QWidget* focus = QApplication::focusWidget();
                return focus && focus != widget && !widget->isAncestorOf(focus);
            },
            5000);
    }
    static bool hasText(const Box& box, const QString& text)
    {
        return QTest::qWaitFor([&] { return box.text().contains(text); }, 5000);
    }
};

TEST_F(MultiLineBoxesOnXServerTest, TabAndShiftTabLeaveEveryMultiLineBox)
{
    struct Case {
        const char* box;
        std::function<QDialog*()> window;
        std::function<Box()> memo;
        int linesBefore;  // set by the program before the typing
    };
    const Case cases[] = {
        {"description Memo1", [] { return Form3; }, [] { return plainBox(Form3->Memo1); }, 0},
        {"linking Memo1", [] { return FormKategorLekSklad; }, [] { return plainBox(FormKategorLekSklad->Memo1); }, 0},
        {"linking Memo2", [] { return FormKategorLekSklad; }, [] { return plainBox(FormKategorLekSklad->Memo2); }, 0},
        {"editor Memo1", [] { return Form7; }, [] { return memoBox(Form7->Memo1); }, 0},
        {"editor Memo1, a long list in it", [] { return Form7; }, [] { return memoBox(Form7->Memo1); }, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        pickAlias(0);  // a working window's closing closed the session and forgot the password
        QDialog* window = c.window();
        const Box memo = c.memo();
        window->show();
        ASSERT_TRUE(xdo::activate(window)) << "the window did not become active";
        for (const char* key : {"Tab", "shift+Tab"}) {
            SCOPED_TRACE(key);
            if (c.linesBefore) {
                QStringList lines;
                for (int i = 1; i <= c.linesBefore; ++i)
                    lines << QStringLiteral("Id= %1  Остаток= 7").arg(i);
                Form7->Memo1->setPlainText(lines.join(u'\n'));
                ASSERT_TRUE(Form7->Memo1->showsLongText());
            }
            memo.widget->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return memo.widget->hasFocus(); }, 5000));
            memo.toEnd();
            xdo::type(QStringLiteral("zq"));
            xdo::key("Return");
            xdo::type(QStringLiteral("w"));
            ASSERT_TRUE(hasText(memo, QStringLiteral("zq\nw"))) << "typing and Enter no longer work";
            if (c.linesBefore) {
                EXPECT_TRUE(memo.text().endsWith(QStringLiteral("Остаток= 7zq\nw")));
            }
            xdo::key(key);
            EXPECT_TRUE(focusIsOutside(memo.widget)) << "the focus stayed in the box";
            EXPECT_FALSE(memo.text().contains(QLatin1Char('\t')));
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
