// The menu «Отчёты»: when it shows, the preview of each report, and that making a report
// leaves the windows' tables as they were.
#include "ProgramFixture.h"

#include "data/Unit2.h"
#include "reports/ReportProgress.h"
#include "shell/ReportProgressDialog.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QTest>

namespace {

// What a window relies on in a table: state, cursor, index, link, filter, the pending edit.
QString stateOf(engine::Table& table)
{
    // A closed table has no current row to read, so its snapshot is just the name and the word
    // "closed".
    if (!table.isActive())
        return table.name() + QStringLiteral(" closed");
    QStringList values;
    // The values are those of the current row, including a pending edit, so losing that edit would
    // change the snapshot.
    for (int i = 0; i < table.fieldCount(); ++i)
        values << table.field(i).asString();
    // Each call of arg fills the lowest markers left: the single calls fill %1 to %5, the call
    // with five strings fills %6 to %10, and the last two fill %11 and %12. The order of the calls
    // must therefore follow the numbering.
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

// The tables are always listed in the same order, so two snapshots can be compared as whole lists.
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
        // Stays -1 if no window opens or if the window is not a print preview, which keeps both
        // cases apart from a preview with zero pages.
        int pages = -1;
        dialogs.setModalScript([&](QDialog& window) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(&window);
            ASSERT_NE(preview, nullptr);
            // Gives the preview a chance to process its pending events before its pages are
            // counted.
            QCoreApplication::processEvents();
            if (auto* widget = preview->findChild<QPrintPreviewWidget*>())
                pages = widget->pageCount();
        });
        item->trigger();
        // The script refers to the local `pages`, so it must not outlive this call.
        dialogs.setModalScript({});
        return pages;
    }
};

TEST_F(ReportMenuTest, TheMenuAppearsBesideTheFormsAfterAnAliasPick)
{
    EXPECT_FALSE(Form1->Otchety->menuAction()->isVisible());
    EXPECT_EQ(Form1->Otchety->title(), "Отчёты");
    QStringList items;
    for (QAction* action : Form1->Otchety->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Прайс-лист", "Остатки на складе", "Клиенты"}));

    pickAlias();
    EXPECT_TRUE(Form1->Otchety->menuAction()->isVisible());
    const QList<QAction*> bar = Form1->menuBar()->actions();
    // A missing menu has index -1, and -1 + 1 = 0 would match a report menu in first place. The
    // check rules that out before the positions are compared.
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
        // Each item is judged by its own events: exactly one, the preview, with no message and no
        // password prompt beside it.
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
    dm.tabKategor.open();
    // The cursors are moved off the first record, so that a report that rewinds a table shows up
    // in the comparison.
    dm.tabKategor.setRecNo(3);
    dm.tabLekar.open();  // linked to the categories through its index
    dm.tabLekar.setFilter(QStringLiteral("Cena < 100"));
    dm.tabLekar.setFiltered(true);
    dm.tabLekar.last();
    dm.tabSklad.open();  // linked to the medicines
    dm.tabUsers.open();
    dm.tabUsers.setRecNo(2);
    // Read before the edit begins, because afterwards the field returns the new text.
    const QString storedCity = dm.tabUsers.fieldByName(QStringLiteral("City")).asString();
    dm.tabUsers.edit();
    dm.tabUsers.fieldByName(QStringLiteral("City")).setAsString(QStringLiteral("Новый город"));
    // Makes sure that the link really exists; otherwise the snapshots could not show that a report
    // had broken it.
    ASSERT_EQ(dm.tabLekar.masterSource(), &dm.dsKategor);
    // Taken after the filter, the cursor moves and the pending edit are in place, so all of them
    // are part of the comparison.
    const QStringList before = stateOfTables();

    for (QAction* item : {Form1->PriceList, Form1->StockList, Form1->ClientList})
        EXPECT_GE(previewPages(item), 1);

    EXPECT_EQ(stateOfTables(), before);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
    // The pending edit was neither saved nor dropped: cancelling it shows the stored city.
    EXPECT_EQ(dm.tabUsers.state(), engine::DataSetState::Edit);
    // Cancelling brings back the stored record. Had a report posted the edit, the new city would
    // appear here instead.
    dm.tabUsers.cancel();
    EXPECT_EQ(dm.tabUsers.fieldByName(QStringLiteral("City")).asString(), storedCity);
}

TEST_F(ReportMenuTest, AfterTheSessionClosedAReportAsksForThePasswordAsAnyOpeningDoes)
{
    pickAlias();
    DataModule2->ses1.close();  // as the editor's closing does: the password is forgotten
    dialogs.scriptPassword(password);
    EXPECT_GE(previewPages(Form1->ClientList), 1);
    ASSERT_EQ(dialogs.events().size(), 2u) << dialogs.describe().toStdString();
    // The preview comes before the prompt: the tables are opened for the report only once its
    // window is up.
    EXPECT_EQ(dialogs.events()[0].kind, controls::RecordingDialogs::Event::Modal);
    EXPECT_EQ(dialogs.events()[1].kind, controls::RecordingDialogs::Event::Password);
    EXPECT_EQ(dialogs.events()[1].title, "Enter password");
}

TEST_F(ReportMenuTest, AReportThatCannotBeMadeSaysWhyAndClosesItsPreview)
{
    pickAlias();
    // Removed after the pick, so the alias itself still works and the failure comes when the
    // report opens this table.
    aliasStore()->remove(QStringLiteral("sklad.db"));
    // Starts as true so that the test also fails if the script never runs.
    bool openAfterwards = true;
    dialogs.setModalScript([&](QDialog& window) {
        // Lets the event loop run, so that the report can fail and close its own window while the
        // script waits.
        QTest::qWait(50);
        openAfterwards = window.isVisible();
    });
    Form1->StockList->trigger();
    EXPECT_FALSE(openAfterwards);
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("sklad.db of alias rariz5"))) << dialogs.describe().toStdString();
}

TEST(ReportProgressDialogTest, ShowsRowsDoneAndCancels)
{
    shell::ReportProgressDialog progress(nullptr);
    progress.advance(0, 500);
    // Reaching the maximum must not reset the dialog: a QProgressDialog that resets itself at the
    // end would show -1 instead of 500.
    progress.advance(500, 500);
    EXPECT_EQ(progress.dialog()->labelText(), "Подготовка отчёта…");
    EXPECT_EQ(progress.dialog()->value(), 500);
    EXPECT_EQ(progress.dialog()->maximum(), 500);
    // Cancelling throws nothing by itself. The next call of advance notices it and throws, which
    // is how the code making a report gets stopped.
    progress.dialog()->cancel();
    EXPECT_THROW(progress.advance(500, 500), reports::ReportCancelled);
}

}  // namespace
