/*
 * Drives the editor window through its real buttons and checks three things against each other:
 * the edit boxes, the medicines and categories tables behind them, and the dialogs that were
 * recorded. Each test does its work in the callback given to openEditor, while the window is up;
 * checks after that call see the state left once it has closed. The first showing has the
 * medicines linked to the current category, and a later one lists them all, so tests that need the
 * whole list open the editor once with an empty callback and pick the alias again before the
 * showing they examine.
 */
#include "EditorFixture.h"

#include "controls/Application.h"
#include "controls/DBEdit.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "engine/ServerRoundTrips.h"
#include "shell/Unit1.h"

#include <QFile>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

using Event = controls::RecordingDialogs::Event;

namespace {

// The order is fixed: id, three names, category id, price. The expected lists in the tests rely on
// it.
QStringList editTexts()
{
    QStringList texts;
    for (QLineEdit* e : {Form7->edLek_id, Form7->edNazv1, Form7->edNazv2, Form7->edNazv3, Form7->edIdKategor, Form7->edCena})
        texts << e->text();
    return texts;
}

// Rows are counted from 0 here, while recNo and setRecNo count from 1. Column 0 is Lek_id, and a
// linked table yields just the rows its link lets through.
QList<int> visibleMedicineIds()
{
    engine::Table& medicines = DataModule2->tabLekar;
    QList<int> ids;
    for (int i = 0; i < medicines.recordCount(); ++i)
        ids << medicines.valueAt(i, 0).toInt();
    return ids;
}

}  // namespace

using EditorWindowTest = EditorFixture;

TEST_F(EditorWindowTest, FirstShowingKeepsTheLoadedLinkOnTheWalkedToCategory)
{
    openEditor([&] {
        engine::Table& categories = DataModule2->tabKategor;
        ASSERT_TRUE(categories.isActive());
        const int n = categories.recordCount();
        // With fewer than two categories, n - 1 would be 0 and no row would have been walked to. A
        // failed ASSERT leaves only this callback, so the checks after openEditor still run.
        ASSERT_GE(n, 2);
        // The walk stops one row short of the end: with 10 categories the cursor rests on the 9th.
        EXPECT_EQ(categories.recNo(), n - 1);
        const int categoryId = categories.fieldByName("Id_kategor").asInteger();
        // The link now compares the category's id with Lek_id, the primary key.
        EXPECT_EQ(visibleMedicineIds(), QList<int>{categoryId});
        EXPECT_EQ(Form7->dbeLek_id->text(), QString::number(categoryId));
        EXPECT_TRUE(Form7->Image1->isHidden());

        // The walk's lines are those of the rows it visits, from the first one on.
        QStringList visited;
        // Repeats the walk by hand and so moves the shared cursor, ending on n - 1 again. The id
        // is padded to three places, so id 1 gives "Id=   1 --> ".
        for (int i = 1; i <= n - 1; ++i) {
            categories.setRecNo(i);
            visited << QStringLiteral("Id= %1 --> %2")
                           .arg(categories.fieldByName("Id_kategor").asInteger(), 3)
                           .arg(categories.fieldByName("Kategor").asString());
        }
        // The rows are read in one pass: on a server one statement beside what the walk's last
        // move costs (the medicines following it), not a read per few rows.
        const auto callsOf = [](const std::function<void()>& action) {
            // The counter is cumulative, so the cost of an action is the difference between two
            // readings.
            const engine::ServerRoundTrips before = engine::serverRoundTrips();
            action();
            return (engine::serverRoundTrips() - before).calls;
        };
        // Both measurements start from the first row, so the single move and the whole walk are
        // compared from the same position. The allowance of one extra call is the statement that
        // reads the categories.
        categories.first();
        const auto lastMove = callsOf([&] { categories.setRecNo(n - 1); });
        categories.first();
        EXPECT_LE(callsOf([&] { EXPECT_EQ(Form7->Button2Click(), visited); }), lastMove + 1);
        EXPECT_EQ(categories.recNo(), n - 1);
        EXPECT_TRUE(visited.value(0).startsWith("Id=   1 --> ")) << visited.value(0).toStdString();
    });
    EXPECT_FALSE(DataModule2->tabLekar.isActive());
    EXPECT_FALSE(DataModule2->tabKategor.isActive());
    EXPECT_FALSE(DataModule2->ses1.isActive());
    // The link is gone once the window closes, which is why the next showing lists every medicine.
    EXPECT_EQ(DataModule2->tabLekar.masterFields(), "");
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(EditorWindowTest, LaterShowingListsAllMedicinesInIdOrder)
{
    // Uses up the linked showing, which would list one medicine instead of all.
    openEditor([] {});
    pickAlias(0);  // the closed session forgot the password
    openEditor([&] {
        const QList<int> ids = visibleMedicineIds();
        EXPECT_GE(ids.size(), 60);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        EXPECT_TRUE(ids.contains(76));
    });
}

TEST_F(EditorWindowTest, ClearAndCopyFillTheEditBoxes)
{
    const QString prompt = QStringLiteral("   Окно редактирования");
    EXPECT_EQ(editTexts(), QStringList(6, prompt));
    openEditor([&] {
        Form7->btnClear->click();
        EXPECT_EQ(editTexts(), (QStringList{"Введи уникальное число", "", "", "", "Выбери Id_Kategor из табл КАТЕГОРИЙ",
                                            "много-много"}));
        engine::Table& medicines = DataModule2->tabLekar;
        Form7->btnEdit->click();
        EXPECT_EQ(Form7->edLek_id->text(), QString::number(medicines.fieldByName("Lek_id").asInteger()));
        EXPECT_EQ(Form7->edNazv1->text(), medicines.fieldByName("Nazvan1").asString());
        EXPECT_EQ(Form7->edIdKategor->text(), QString::number(medicines.fieldByName("Id_kategor").asInteger()));
    });
    // Both buttons: the font change, one beep, then the text.
    QList<Event::Kind> kinds;
    // Nothing clears the recording after the window opens, so its Modal event comes first,
    // followed by one beep for each of the two clicks.
    for (const Event& e : dialogs.events())
        kinds << e.kind;
    EXPECT_EQ(kinds, (QList<Event::Kind>{Event::Modal, Event::Beep, Event::Beep})) << dialogs.describe().toStdString();
    EXPECT_EQ(Form7->stBar->currentMessage(), "  Можно редактировать данные в окнах");
    EXPECT_TRUE(Form7->stBar->font().bold());
    EXPECT_EQ(Form7->stBar->font().pointSize(), 16);
}

TEST_F(EditorWindowTest, CopiedPriceUsesTheLocaleDecimalSeparator)
{
    struct Case {
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {{QLocale(QLocale::Russian, QLocale::Russia), "12,5"}, {QLocale(QLocale::English, QLocale::UnitedStates), "12.5"}};
    // A default-constructed QLocale copies the current default, so it has to be taken before the
    // loop replaces it.
    const QLocale saved;
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        openEditor([&] {
            engine::Table& medicines = DataModule2->tabLekar;
            // The price is written on every pass because the current medicine may differ: the
            // first pass is the linked showing, the second the full list.
            medicines.edit();
            medicines.fieldByName("Cena").setAsFloat(12.5);
            medicines.post();
            Form7->btnEdit->click();
            EXPECT_EQ(Form7->edCena->text(), c.expected);
        });
        pickAlias(0);
    }
    QLocale::setDefault(saved);
}

TEST_F(EditorWindowTest, SpeedButtonsMoveTheMedicinesAndTheBoundBoxesFollow)
{
    // In the linked showing a single medicine is visible, and Next would have nowhere to go.
    openEditor([] {});
    pickAlias(0);
    openEditor([&] {
        engine::Table& medicines = DataModule2->tabLekar;
        Form7->sbLast->click();
        EXPECT_TRUE(medicines.eof());
        EXPECT_EQ(Form7->dbeLek_id->text(), QString::number(medicines.fieldByName("Lek_id").asInteger()));
        Form7->sbFirst->click();
        EXPECT_EQ(medicines.recNo(), 1);
        Form7->sbNext->click();
        EXPECT_EQ(medicines.recNo(), 2);
        EXPECT_EQ(Form7->dbeLek_id->text(), QString::number(medicines.fieldByName("Lek_id").asInteger()));
        Form7->sbPrior->click();
        EXPECT_EQ(medicines.recNo(), 1);
        Form7->btnRefresh->click();
        EXPECT_EQ(medicines.recNo(), 1);
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(EditorWindowTest, AnOpeningFailureIsReportedAndTheSessionClosed)
{
    // Only the medicines table is removed, yet the categories and the session are expected to end
    // up closed as well.
    aliasStore()->remove("lek_list.DB");
    openEditor([&] {
        EXPECT_FALSE(DataModule2->tabLekar.isActive());
        EXPECT_FALSE(DataModule2->tabKategor.isActive());
        EXPECT_FALSE(DataModule2->ses1.isActive());
        const QStringList opening = dialogs.messages();
        // Must stop here on a mismatch, since both messages are indexed below.
        ASSERT_EQ(opening.size(), 2) << dialogs.describe().toStdString();
        EXPECT_EQ(opening[0], "Ошибка при открытии таблиц...");
        // The category walk then finds the categories closed: the default error report.
        EXPECT_TRUE(opening[1].contains("closed dataset")) << opening[1].toStdString();

        // Copying from the closed table shows the status, then the error; the boxes keep their text.
        dialogs.clear();
        Form7->btnEdit->click();
        ASSERT_EQ(dialogs.events().size(), 2u) << dialogs.describe().toStdString();
        EXPECT_EQ(dialogs.events()[0].kind, Event::Beep);
        EXPECT_TRUE(dialogs.events()[1].text.contains("closed dataset")) << dialogs.describe().toStdString();
        EXPECT_EQ(Form7->stBar->currentMessage(), "  Можно редактировать данные в окнах");
        // The error comes at the first field read, so not even one box is overwritten.
        EXPECT_EQ(editTexts(), QStringList(6, "   Окно редактирования"));
    });
}
