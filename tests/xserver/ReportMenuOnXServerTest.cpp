#include "ProgramFixture.h"
#include "XDoTool.h"

#include "reports/PagedReport.h"
#include "shell/ReportPreview.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// The menu «Отчёты» used with a real mouse: it opens from the menu bar once an alias is
// picked, and its item shows the report's preview with its pages.
class ReportMenuOnXServerTest : public ProgramFixture {};

TEST_F(ReportMenuOnXServerTest, TheMouseOpensTheMenuAndItsItemShowsThePreview)
{
    pickAlias();
    ASSERT_TRUE(xdo::activate(Form1)) << "the main window did not become active";
    QMenuBar* bar = Form1->menuBar();
    const QRect title = bar->actionGeometry(Form1->Otchety->menuAction());
    ASSERT_FALSE(title.isEmpty()) << "the menu is not on the menu bar";
    xdo::click(bar, title.center());
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->Otchety->isVisible(); }, 5000)) << "the menu did not open";

    int pages = 0;
    QString shown;
    dialogs.setModalScript([&](QDialog& window) {
        shown = window.windowTitle();
        auto* preview = qobject_cast<shell::ReportPreview*>(&window);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, 10000));
        pages = preview->report().pageCount();
    });
    xdo::click(Form1->Otchety, Form1->Otchety->actionGeometry(Form1->PriceList).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000)) << "no preview was shown";
    EXPECT_EQ(shown, "Прайс-лист");
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}
