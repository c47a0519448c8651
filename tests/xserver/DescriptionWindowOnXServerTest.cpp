#include "ProgramFixture.h"
#include "XDoTool.h"

#include "shell/Unit3.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace {

// xwininfo's report on a window (empty when it failed).
QString windowInfo(const QString& window, const QStringList& options = {})
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), QStringList{QStringLiteral("-id"), window} + options);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString field(const QString& info, const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(info).captured(1);
}

// The size the X server gives the window with the window manager's frame: that of its
// ancestor just below the root window.
QSize frameSizeOnScreen(WId id)
{
    QString window = QStringLiteral("0x") + QString::number(id, 16);
    for (int depth = 0; depth < 10; ++depth) {
        const QString tree = windowInfo(window, {QStringLiteral("-tree")});
        const QString root = field(tree, R"(Root window id: (0x[0-9a-f]+))");
        const QString parent = field(tree, R"(Parent window id: (0x[0-9a-f]+))");
        if (root.isEmpty() || parent.isEmpty())
            return {};
        if (parent == root) {
            const QString info = windowInfo(window);
            return {field(info, R"(Width: (\d+))").toInt(), field(info, R"(Height: (\d+))").toInt()};
        }
        window = parent;
    }
    return {};
}

std::string text(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

}  // namespace

// The description window as the window manager shows it.
class DescriptionWindowOnXServerTest : public ProgramFixture {
protected:
    // The OK button lies below the text box, at the window's lower-right corner.
    static void expectButtonBelowTheTextAtTheCorner()
    {
        const QRect memo = Form3->Memo1->geometry();
        const QRect ok = Form3->BitBtn1->geometry();
        EXPECT_FALSE(memo.intersects(ok)) << "the OK button covers the text box";
        EXPECT_GT(ok.top(), memo.bottom());
        EXPECT_EQ(memo.width(), Form3->width()) << "the text box fills the window's width";
        EXPECT_EQ(memo.top(), 0);
        EXPECT_LE(Form3->width() - ok.right(), 12);
        EXPECT_LE(Form3->height() - ok.bottom(), 12);
    }
};

TEST_F(DescriptionWindowOnXServerTest, OuterSizeIncludesTheFrameAndTheButtonCoversNoText)
{
    const QSize outer(723, 745);
    Form3->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form3->frameGeometry().size() == outer; }, 5000))
        << "frame " << text(Form3->frameGeometry().size()) << ", inside " << text(Form3->size());
    EXPECT_EQ(text(frameSizeOnScreen(Form3->winId())), "723x745");
    const QPoint screenCentre = Form3->screen()->availableGeometry().center();
    EXPECT_LE((Form3->frameGeometry().center() - screenCentre).manhattanLength(), 2) << "not centred";
    expectButtonBelowTheTextAtTheCorner();

    // Resized by the user, the button follows the corner; a later showing keeps the size.
    Form3->resize(600, 400);
    ASSERT_TRUE(QTest::qWaitFor([] { return Form3->size() == QSize(600, 400); }, 5000));
    expectButtonBelowTheTextAtTheCorner();
    Form3->close();
    Form3->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3, 10000));
    QTest::qWait(200);
    EXPECT_EQ(text(Form3->size()), "600x400");
}
