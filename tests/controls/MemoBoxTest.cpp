#include "controls/LineText.h"
#include "controls/LineTextView.h"
#include "controls/MemoBox.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using controls::LineText;
using controls::LineTextView;
using controls::MemoBox;

namespace {

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Id= %1  Остаток= %2").arg(i).arg(i * 3);
    return lines.join(u'\n');
}

// Types a character as the keyboard would, also one without a key of its own in QTest.
void type(QWidget* widget, const QString& character)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &press);
}

QString lineOf(const QString& text, int line)
{
    return text.split(u'\n').value(line);
}

// A shown box of the editor's size holding a long list.
class MemoBoxTest : public ::testing::Test {
public:
    void SetUp() override
    {
        box.resize(230, 300);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box.setTabChangesFocus(true);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        box.setPlainText(text);
        ASSERT_TRUE(box.showsLongText());
        box.setFocus();
        QApplication::processEvents();
    }
    QWidget* view() { return box.view()->viewport(); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(box.view(), Qt::Key(key), modifiers); }
    QString copied()
    {
        QApplication::clipboard()->clear();
        key(Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    }
    // The middle of a line's row in the view.
    QPoint pointOn(int line, int x)
    {
        const int height = QFontMetrics(box.view()->font()).height();
        return QPoint(x, (line - box.view()->topLine()) * height + height / 2 + (box.view()->topLine() == 0 ? 4 : 0));
    }

    const QString text = numberedLines(5000);
    MemoBox box;
};

}  // namespace

TEST(LineText, KnowsItsLines)
{
    struct Case {
        const char* text;
        std::vector<QString> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"a\nbb\n", {"a", "bb", ""}},
        {"\n\nxyz", {"", "", "xyz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LineText text;
        text.setText(QString::fromUtf8(c.text));
        ASSERT_EQ(text.lineCount(), int(c.lines.size()));
        int longest = 0;
        for (int i = 0; i < text.lineCount(); ++i) {
            EXPECT_EQ(text.line(i).toString(), c.lines[size_t(i)]);
            for (qsizetype at = text.lineStart(i); at <= text.lineStart(i) + text.lineLength(i); ++at)
                EXPECT_EQ(text.lineOf(at), i) << "at " << at;
            if (c.lines[size_t(i)].size() > c.lines[size_t(longest)].size())
                longest = i;
        }
        EXPECT_EQ(text.line(text.longestLine()).size(), c.lines[size_t(longest)].size());
    }
    LineText appended;
    appended.append(QStringLiteral("first"));
    appended.append(QStringLiteral("the second"));
    EXPECT_EQ(appended.text(), "first\nthe second");
    EXPECT_EQ(appended.lineCount(), 2);
    EXPECT_EQ(appended.longestLine(), 1);
}

// Only long texts go to the view; what the box holds reads back the same either way.
TEST(MemoBoxTexts, LongTextsAloneGoToTheView)
{
    MemoBox box;
    for (const int lines : {1, MemoBox::kLongText - 1, MemoBox::kLongText, 20000}) {
        SCOPED_TRACE(lines);
        const QString text = numberedLines(lines);
        box.setPlainText(text);
        EXPECT_EQ(box.showsLongText(), lines >= MemoBox::kLongText);
        EXPECT_EQ(box.toPlainText(), text);
        EXPECT_EQ(box.verticalScrollBar()->parentWidget()->parentWidget(),
                  box.showsLongText() ? static_cast<QWidget*>(box.view()) : box.editor());
        box.appendPlainText(QStringLiteral("more"));
        EXPECT_EQ(box.toPlainText(), text + QStringLiteral("\nmore"));
    }
    box.clear();
    EXPECT_FALSE(box.showsLongText());
    EXPECT_EQ(box.toPlainText(), "");
}

TEST_F(MemoBoxTest, ScrolledToTheEndItShowsTheLastLine)
{
    QScrollBar* bar = box.verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const int top = box.view()->topLine();
    EXPECT_GT(top, 4900);
    // The rows from the top line to the last fill the view, and the last one fits in it.
    const int height = QFontMetrics(box.view()->font()).height();
    const int bottomOfLast = (5000 - top) * height;
    EXPECT_LE(bottomOfLast, view()->height());
    EXPECT_GT(bottomOfLast + height, view()->height() - 5);  // no row left empty below it
    // The caret taken to the last line needs no scrolling: that line shows already.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(box.view()->topLine(), top);
    EXPECT_EQ(bar->value(), bar->maximum());
    // One line further up than the end would have to scroll.
    bar->setValue(bar->maximum() - 1);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MemoBoxTest, KeysAndTheMouseSelectAndCopy)
{
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(copied(), lineOf(text, 0) + u'\n' + lineOf(text, 1) + u'\n');
    key(Qt::Key_End, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(copied(), lineOf(text, 0) + u'\n' + lineOf(text, 1) + u'\n' + lineOf(text, 2).chopped(1));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(copied(), text);
    // Ctrl+Insert copies too.
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    QApplication::clipboard()->clear();
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "I");

    // Dragging from the start of the first line to the far right of the second.
    QTest::mousePress(view(), Qt::LeftButton, {}, pointOn(0, 1));
    QTest::mouseMove(view(), pointOn(1, 220));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, pointOn(1, 220));
    EXPECT_EQ(copied(), lineOf(text, 0) + u'\n' + lineOf(text, 1));
    // A double click selects the word under the pointer: "Остаток" on the first line.
    const int x = 4 + QFontMetrics(box.view()->font()).horizontalAdvance(QStringLiteral("Id= 1  Ост"));
    QTest::mouseDClick(view(), Qt::LeftButton, {}, pointOn(0, x));
    EXPECT_EQ(copied(), "Остаток");
    EXPECT_TRUE(box.showsLongText()) << "nothing was edited, nothing handed over";
}

// The first edit hands the text to the plain box with the caret, selection and scroll
// position the view had, and the input goes there.
TEST_F(MemoBoxTest, TypingHandsTheTextToThePlainBox)
{
    struct Case {
        const char* what;
        std::function<void(MemoBoxTest&)> before;
        std::function<void(MemoBoxTest&)> input;
        QString expected;
    };
    const QString line2 = lineOf(text, 1);
    const auto replaced = [&](int from, int length, const QString& with) { return QString(text).replace(from, length, with); };
    const int line2Start = int(lineOf(text, 0).size()) + 1;
    const Case cases[] = {
        {"a letter at the caret",
         [](MemoBoxTest& t) {
             t.key(Qt::Key_Down);
             t.key(Qt::Key_Right);
         },
         [](MemoBoxTest& t) { type(t.box.view(), QStringLiteral("ж")); }, replaced(line2Start + 1, 0, "ж")},
        {"Enter over a selection",
         [](MemoBoxTest& t) {
             t.key(Qt::Key_Down);
             t.key(Qt::Key_End, Qt::ShiftModifier);
         },
         [](MemoBoxTest& t) { t.key(Qt::Key_Return); }, replaced(line2Start, int(line2.size()), "\n")},
        {"Backspace at the end", [](MemoBoxTest& t) { t.key(Qt::Key_End, Qt::ControlModifier); },
         [](MemoBoxTest& t) { t.key(Qt::Key_Backspace); }, text.chopped(1)},
        {"a paste", [](MemoBoxTest&) { QApplication::clipboard()->setText(QStringLiteral("вставка")); },
         [](MemoBoxTest& t) { t.key(Qt::Key_V, Qt::ControlModifier); }, "вставка" + text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box.setPlainText(text);
        box.setFocus();
        ASSERT_TRUE(box.showsLongText());
        QScrollBar* bar = box.verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        key(Qt::Key_Home, Qt::ControlModifier);
        c.before(*this);
        const int top = box.view()->topLine();
        c.input(*this);
        EXPECT_FALSE(box.showsLongText());
        EXPECT_EQ(box.toPlainText(), c.expected);
        EXPECT_TRUE(box.editor()->hasFocus());
        EXPECT_EQ(box.verticalScrollBar(), box.editor()->verticalScrollBar());
        EXPECT_EQ(box.verticalScrollBar()->value(), top);
        // It goes on as a plain box.
        type(box.editor(), QStringLiteral("ю"));
        EXPECT_EQ(box.toPlainText().size(), c.expected.size() + 1);
    }
}

// Tab passes the focus on from the view, as from the plain box with tabChangesFocus.
TEST(MemoBoxFocus, TabLeavesTheView)
{
    QWidget window;
    auto* box = new MemoBox(&window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    after->move(0, 320);
    box->resize(230, 300);
    box->setTabChangesFocus(true);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setPlainText(numberedLines(2000));
    box->setFocus();
    ASSERT_TRUE(box->view()->hasFocus());
    QTest::keyClick(box->view(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_TRUE(box->showsLongText());
    EXPECT_FALSE(box->toPlainText().contains(u'\t'));
}
