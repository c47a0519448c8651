// The menu «Отчёты»: when it shows, the preview of each report, and that making a report
// leaves the windows' tables as they were.
#include "ProgramFixture.h"

#include "data/Unit2.h"
#include "reports/PageSetup.h"
#include "reports/PagedReport.h"
#include "reports/ReportProgress.h"
#include "shell/ReportPageView.h"
#include "shell/ReportPreview.h"
#include "shell/ReportProgressDialog.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>

namespace {

// What a window relies on in a table: state, cursor, index, link, filter, the pending edit.
QString stateOf(engine::Table& table)
{
    // A closed table is told by its name alone; no cursor or field of it is touched.
    if (!table.isActive())
        return table.name() + QStringLiteral(" closed");
    QStringList values;
    for (int i = 0; i < table.fieldCount(); ++i)
        values << table.field(i).asString();
    // Each arg call fills the lowest numbers left: the single ones take %1 to %5, the call with
    // five strings takes %6 to %10 in one pass, and the last two take %11 and %12. A new value
    // must keep this order.
    return QStringLiteral("%1 state=%2 modified=%3 recNo=%4 count=%5 index='%6' fields='%7' master=%8 on '%9' "
                          "filter='%10' filtered=%11 row=[%12]")
        .arg(table.name())
        .arg(int(table.state()))
        .arg(table.isModified())
        .arg(table.recNo())
        .arg(table.recordCount())
        .arg(table.indexName(), table.indexFieldNames(),
             table.masterSource() ? table.masterSource()->objectName() : QStringLiteral("none"), table.masterFields(),
             table.filter())
        .arg(table.isFiltered())
        .arg(values.join(u'|'));
}

// The tables come in a fixed order, so two snapshots can be compared entry by entry and a failure
// names the table that changed.
QStringList stateOfTables()
{
    TDataModule2& dm = *DataModule2;
    QStringList states;
    for (engine::Table* table : {&dm.tabKategor, &dm.tabLekar, &dm.tabSklad, &dm.tabUsers, &dm.tabCountries})
        states << stateOf(*table);
    return states;
}

class ReportMenuTest : public ProgramFixture {
protected:
    // Triggers the menu item; returns the pages of the preview it showed (-1: none shown).
    int previewPages(QAction* item)
    {
        // Stays -1 when the script never runs, which tells "no preview" from a preview with no
        // pages.
        int pages = -1;
        // The script runs while the modal window is open, inside trigger(). A failed ASSERT leaves
        // only the script, not the test, and pages then stays -1.
        dialogs.setModalScript([&](QDialog& window) {
            auto* preview = qobject_cast<shell::ReportPreview*>(&window);
            ASSERT_NE(preview, nullptr);
            QCoreApplication::processEvents();
            pages = preview->report().pageCount();
        });
        item->trigger();
        // The script refers to the local variable pages, so it must not outlive this call.
        dialogs.setModalScript({});
        return pages;
    }
};

TEST_F(ReportMenuTest, TheMenuAppearsBesideTheFormsAfterAnAliasPick)
{
    // The menu is hidden before a pick but already filled, so its items can be read here.
    EXPECT_FALSE(Form1->Otchety->menuAction()->isVisible());
    EXPECT_EQ(Form1->Otchety->title(), "Отчёты");
    QStringList items;
    for (QAction* action : Form1->Otchety->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Прайс-лист", "Остатки на складе", "Клиенты"}));

    pickAlias();
    EXPECT_TRUE(Form1->Otchety->menuAction()->isVisible());
    const QList<QAction*> bar = Form1->menuBar()->actions();
    // A missing N1 would give -1, and the comparison below would then accept Otchety at index 0.
    ASSERT_GE(bar.indexOf(Form1->N1->menuAction()), 0);
    EXPECT_EQ(bar.indexOf(Form1->Otchety->menuAction()), bar.indexOf(Form1->N1->menuAction()) + 1);
}

TEST_F(ReportMenuTest, EachItemShowsItsReportInThePrintPreview)
{
    pickAlias();
    const std::pair<QAction*, const char*> items[] = {
        {Form1->PriceList, "Прайс-лист"}, {Form1->StockList, "Остатки на складе"}, {Form1->ClientList, "Клиенты"}};
    for (const auto& [item, title] : items) {
        SCOPED_TRACE(title);
        // The events pile up over the rounds; without clearing, the second report would see two of
        // them instead of one.
        dialogs.clear();
        EXPECT_GE(previewPages(item), 1);
        ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
        EXPECT_EQ(dialogs.events()[0].kind, controls::RecordingDialogs::Event::Modal);
        EXPECT_EQ(dialogs.events()[0].title, QString::fromUtf8(title));
    }
}

TEST_F(ReportMenuTest, MakingReportsLeavesTheWindowsTablesAsTheyWere)
{
    pickAlias();
    TDataModule2& dm = *DataModule2;
    // Each open table gets something that a careless report could disturb: a cursor away from the
    // first record, a filter switched on, a link to a master, an edit not yet posted.
    dm.tabKategor.open();
    dm.tabKategor.setRecNo(3);
    dm.tabLekar.open();  // linked to the categories through its index
    dm.tabLekar.setFilter(QStringLiteral("Cena < 100"));
    dm.tabLekar.setFiltered(true);
    dm.tabLekar.last();
    dm.tabSklad.open();  // linked to the medicines
    dm.tabUsers.open();
    dm.tabUsers.setRecNo(2);
    // Read before the edit, because afterwards the field gives the new text.
    const QString storedCity = dm.tabUsers.fieldByName(QStringLiteral("City")).asString();
    dm.tabUsers.edit();
    dm.tabUsers.fieldByName(QStringLiteral("City")).setAsString(QStringLiteral("Новый город"));
    // Checks the set-up itself: without the link the snapshots could not show that a report leaves
    // it alone.
    ASSERT_EQ(dm.tabLekar.masterSource(), &dm.dsKategor);
    // Taken after the edit began, so the snapshot holds the edit state, the modified flag and the
    // unsaved city.
    const QStringList before = stateOfTables();

    for (QAction* item : {Form1->PriceList, Form1->StockList, Form1->ClientList})
        EXPECT_GE(previewPages(item), 1);

    EXPECT_EQ(stateOfTables(), before);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
    // The pending edit was neither saved nor dropped: cancelling it shows the stored city.
    EXPECT_EQ(dm.tabUsers.state(), engine::DataSetState::Edit);
    dm.tabUsers.cancel();
    EXPECT_EQ(dm.tabUsers.fieldByName(QStringLiteral("City")).asString(), storedCity);
}

// The editor's closing closes the session and its password goes; the report still opens with
// the password the program knows, asks for none, and leaves the windows' session closed.
TEST_F(ReportMenuTest, AfterTheSessionClosedAReportOpensWithTheProgramsPassword)
{
    pickAlias();
    DataModule2->ses1.close();
    EXPECT_GE(previewPages(Form1->ClientList), 1);
    ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
    EXPECT_EQ(dialogs.events()[0].kind, controls::RecordingDialogs::Event::Modal);
    EXPECT_FALSE(DataModule2->ses1.isActive());
    EXPECT_TRUE(DataModule2->ses1.passwords().isEmpty());
}

TEST_F(ReportMenuTest, APasswordThatDoesNotOpenTheTablesIsOneRussianMessage)
{
    pickAlias();
    // With the session closed its passwords are gone, so the wrong one set below is what the
    // report has to try.
    DataModule2->ses1.close();
    Form1->reportSettings.tablesPassword = QStringLiteral("wrong");
    // -1 means that no preview came up.
    EXPECT_EQ(previewPages(Form1->PriceList), -1);
    ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
    EXPECT_EQ(dialogs.events()[0].kind, controls::RecordingDialogs::Event::Message);
    EXPECT_EQ(dialogs.events()[0].text, "Пароль к таблицам алиаса «rariz5» не подошёл: отчёт не составлен. "
                                        "Выберите алиас заново и откройте отчёт ещё раз.");
}

// A cancel while the pages are laid out again for another set-up cancels only the change: the
// preview stays with the pages it had; a finished change is what the next report starts with.
TEST_F(ReportMenuTest, ACancelledPageSetupChangeKeepsThePagesAndAFinishedOneIsRemembered)
{
    pickAlias();
    QPageLayout shownWith;
    dialogs.setModalScript([&](QDialog& window) {
        auto& preview = static_cast<shell::ReportPreview&>(window);
        const int pages = preview.report().pageCount();
        const QPageLayout letter = *reports::pageSetupFor(QStringLiteral("Letter"), true);
        // «Отмена» in the progress as soon as it is there.
        QTimer cancelling;
        // changePageSetup returns only when the work is over, so the cancel has to come from a
        // timer served while it runs. The progress dialog is not handed out; it is found among the
        // top-level widgets by its object name.
        QObject::connect(&cancelling, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->objectName() == "ReportProgress")
                    dialog->cancel();
            }
        });
        // An interval of 0 fires whenever events are handled, so the dialog is caught early, and
        // rounds before it exists do nothing.
        cancelling.start(0);
        EXPECT_FALSE(preview.changePageSetup(letter));
        // A timer still running would cancel the landscape change below as well.
        cancelling.stop();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(preview.report().pageCount(), pages);
        EXPECT_TRUE(preview.report().pageSetup().isEquivalentTo(reports::defaultPageSetup()));
        // The checked action must agree with the pages kept, not with the change that was given
        // up.
        EXPECT_TRUE(preview.findChild<QAction*>(QStringLiteral("portrait"))->isChecked());
        EXPECT_TRUE(Form1->reportSettings.pageSetup.isEquivalentTo(reports::defaultPageSetup()));

        // This time nothing cancels: the pages are laid out anew and the view is expected on page
        // 1.
        preview.findChild<QAction*>(QStringLiteral("landscape"))->trigger();
        EXPECT_EQ(preview.report().pageSetup().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(preview.view()->currentPage(), 1);
    });
    Form1->StockList->trigger();
    EXPECT_EQ(Form1->reportSettings.pageSetup.orientation(), QPageLayout::Landscape);
    // Replaces the first script. A different report is opened, to show that the set-up is kept for
    // the program and not for one report.
    dialogs.setModalScript([&](QDialog& window) {
        shownWith = static_cast<shell::ReportPreview&>(window).report().pageSetup();
    });
    Form1->ClientList->trigger();
    EXPECT_EQ(shownWith.orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

// Only the pages on screen are painted, into a cache of bounded size, whatever the zoom.
TEST_F(ReportMenuTest, ThePreviewPaintsThePagesOnScreenIntoASmallCache)
{
    pickAlias();
    dialogs.setModalScript([&](QDialog& window) {
        auto& preview = static_cast<shell::ReportPreview&>(window);
        shell::ReportPageView& view = *preview.view();
        // A set window size, with its events handled, gives the fit to the width something
        // definite to work from.
        window.resize(900, 700);
        QCoreApplication::processEvents();
        // grab() paints the widget at once, which fills the cache without waiting for a screen
        // update.
        view.grab();
        EXPECT_GT(view.cachedBytes(), 0);
        // Fitted to the width, and the zoom box says by how much.
        const auto* zoom = preview.findChild<QComboBox*>(QStringLiteral("zoom"));
        // The box shows tenths of a percent: a zoom of 1.234 gives 1234, then 123.4%, and a zoom
        // of 1 gives 100% without decimals.
        EXPECT_EQ(zoom->currentText(), QStringLiteral("%1%").arg(qRound(view.zoom() * 1000) / 10.0));
        EXPECT_GT(view.zoom(), 0.5);
        // At each of the six zoom steps every page is shown and painted, so a cache that failed to
        // drop pages would grow past its budget.
        for (const char* step : {"zoomIn", "zoomIn", "zoomIn", "zoomIn", "zoomIn", "zoomIn"}) {
            preview.findChild<QAction*>(QString::fromLatin1(step))->trigger();
            for (int page = 1; page <= preview.report().pageCount(); ++page) {
                view.showPage(page);
                view.grab();
            }
            // A single page may be larger than the whole budget at a high zoom. It still has to be
            // kept to be shown, so going over is allowed only when it is alone.
            EXPECT_TRUE(view.cachedBytes() <= shell::ReportPageView::cacheBudget || view.cachedPages() == 1)
                << view.cachedBytes() << " bytes in " << view.cachedPages() << " pages";
        }
        // Whatever zoom the fit gave, six steps are expected to end at exactly 4.0.
        EXPECT_EQ(view.zoom(), 4.0);
        preview.findChild<QAction*>(QStringLiteral("lastPage"))->trigger();
        EXPECT_EQ(view.currentPage(), preview.report().pageCount());
        EXPECT_EQ(preview.findChild<QLineEdit*>(QStringLiteral("pageNumber"))->text(),
                  QString::number(preview.report().pageCount()));
    });
    Form1->PriceList->trigger();
}

// Printing and saving walk the pages as laid out: the tables are not read again (here they are
// gone meanwhile); a cancelled save keeps the old file as it was.
TEST_F(ReportMenuTest, SavingAsPdfPaintsThePagesAsLaidOutAndACancelKeepsTheOldFile)
{
    REQUIRE_FOLDER_ALIAS();
    pickAlias();
    const QString pdf = workingDirectory() + QStringLiteral("/stock.pdf");
    {
        // The block closes the file, so its text is on disk before the preview saves to the same
        // path.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    int pages = 0;
    dialogs.setModalScript([&](QDialog& window) {
        auto& preview = static_cast<shell::ReportPreview&>(window);
        // Kept for the comparison with the page count that pdfinfo reads from the saved file.
        pages = preview.report().pageCount();
        // The table goes while the preview is open, so a save that read it again could not
        // succeed.
        aliasStore()->remove(QStringLiteral("sklad.db"));
        QTimer cancelling;
        QObject::connect(&cancelling, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->objectName() == "ReportProgress")
                    dialog->cancel();
            }
        });
        cancelling.start(0);
        EXPECT_FALSE(preview.savePdf(pdf));
        // The second save to the same path has to run to its end, so the cancelling must stop
        // first.
        cancelling.stop();
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
        EXPECT_TRUE(preview.savePdf(pdf));
    });
    Form1->StockList->trigger();
    // Shows that the table was really gone and that saving did not bring it back.
    EXPECT_FALSE(QFile::exists(aliasDirectory() + QStringLiteral("/sklad.db")));
    QProcess info;
    // A separate program reads the file, so the check does not rest on the code that wrote it.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000)) << "pdfinfo (poppler-utils) is needed";
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // The pattern takes any number of spaces, and the line end closes the number: with one page
    // expected, "Pages: 12" does not match.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages: +%1\n").arg(pages)))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Title:           Остатки на складе"))) << out.toStdString();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(ReportMenuTest, AReportThatCannotBeMadeSaysWhyAndShowsNoPreview)
{
    pickAlias();
    aliasStore()->remove(QStringLiteral("sklad.db"));
    // One event in all and one message together mean that the message was the only thing shown, so
    // no preview opened.
    Form1->StockList->trigger();
    ASSERT_EQ(dialogs.events().size(), 1u) << dialogs.describe().toStdString();
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("sklad.db of alias rariz5"))) << dialogs.describe().toStdString();
}

TEST(ReportProgressDialogTest, ShowsRowsDoneAndCancels)
{
    shell::ReportProgressDialog progress(nullptr);
    // No step is described here, so the label keeps its general text while the numbers advance.
    progress.advance(0, 500);
    progress.advance(500, 500);
    EXPECT_EQ(progress.dialog()->labelText(), "Подготовка отчёта…");
    // A QProgressDialog that resets itself would fall back to -1 on reaching its maximum, so the
    // dialog must have that switched off.
    EXPECT_EQ(progress.dialog()->value(), 500);
    EXPECT_EQ(progress.dialog()->maximum(), 500);
    progress.dialog()->cancel();
    // Cancelling only marks the dialog; the next advance throws, which is how the work in progress
    // is unwound. This holds even with all rows done.
    EXPECT_THROW(progress.advance(500, 500), reports::ReportCancelled);
}

}  // namespace
