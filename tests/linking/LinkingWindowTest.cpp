/*
 * Drives the category and medicine linking window by clicking its buttons, navigators and filter
 * box, then checks the controls, the two shared tables and the table file lek_list.DB. A test
 * hands openLinking a script that runs while the window is shown, and the lines after that call
 * see the state left by closing. Closing ends the session, so another opening needs an alias
 * picked first. The tables live in DataModule2 and keep their index name and link between
 * openings, so the order of openings within a test matters.
 */
#include "OtherWorkstation.h"
#include "ProgramFixture.h"

#include "controls/Application.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "controls/DBText.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "engine/Stores.h"
#include "linking/Unit5.h"
#include "shell/Unit1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <ostream>

// Readable QString values in failure output.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Event = controls::RecordingDialogs::Event;
using engine::TableStore;

// Compared whole with the recorded dialog events, so a change of wording in the program has to be
// repeated here.
const QString kCannotDelete =
    QStringLiteral("Не могу удалить категорию, т к в табл Лекарств есть лекарства этой категории");
const QString kDeleteQuestion = QStringLiteral("Удалить запись?");

// The globals are read at each call instead of being kept in a reference, so these helpers belong
// inside a running test, after SetUp.
TFormKategorLekSklad& window() { return *FormKategorLekSklad; }
engine::Table& categories() { return DataModule2->tabKategor; }
engine::Table& medicines() { return DataModule2->tabLekar; }

// The split keeps empty parts: a memo without text gives a list of one empty string, not an empty
// list.
QStringList memo1Lines() { return window().Memo1->toPlainText().split(QLatin1Char('\n')); }

int currentCategoryId() { return categories().fieldByName("Id_kategor").asInteger(); }

// The visible medicines' values of one field (0 Lek_id, 1 Id_kategor), in grid order.
QList<int> visibleMedicines(int field)
{
    // Row count and values are those left by the current link and filter, so the same call gives
    // one category's medicines while linked and the whole table after unlinking.
    QList<int> values;
    for (int i = 0; i < medicines().recordCount(); ++i)
        values << medicines().valueAt(i, field).toInt();
    return values;
}

// Works on its own copy and leaves the caller's list in grid order. The filter test uses it to
// compare which medicines are shown, whatever order the rows come in.
QList<int> sorted(QList<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// Each test starts with alias 0 picked, enough for one opening. Any further opening goes through
// reopenLinking or follows another pickAlias(0), which is why the looping tests end each pass with
// that call.
class LinkingWindowTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        pickAlias(0);
    }

    // Opens the window from the menu; `whileShown` runs while it is on the screen.
    void openLinking(const std::function<void()>& whileShown)
    {
        // SvazClick returns only when the window has closed, so capturing whileShown by reference
        // is sound for that long; the script is cleared right after, before the reference can
        // dangle. A script need not close the window itself. An ASSERT inside it leaves the lambda
        // alone: the window still closes and the test body carries on.
        dialogs.setModalScript([&](QDialog&) { whileShown(); });
        Form1->SvazClick();
        dialogs.setModalScript({});
    }
    // Every closing closes the session: the alias pick hands the password over again.
    void reopenLinking(const std::function<void()>& whileShown)
    {
        pickAlias(0);
        openLinking(whileShown);
    }

    // Reads the definitions from the file through an opening of its own, not from medicines(), so
    // it can be used with the window closed as well as open. The shared lock lets it run beside
    // the window's own opening and the other workstation's.
    engine::IndexDefList fileIndexes() const
    {
        return aliasStore()->open("lek_list.DB", TableStore::LockMode::Shared)->readIndexDefs();
    }
    qint64 fileRowCount() const { return aliasStore()->open("lek_list.DB", TableStore::LockMode::Shared)->rowCount(); }
    bool fileHasKat() const
    {
        // The list needs a name: begin() and end() taken from two separate fileIndexes() calls
        // would belong to different lists.
        const engine::IndexDefList indexes = fileIndexes();
        return std::any_of(indexes.begin(), indexes.end(), [](const engine::IndexDef& i) { return i.name == "kat"; });
    }
    // Changes the file behind the window's back. The exclusive lock needs the table to be open
    // nowhere else, so call this before openLinking, not from within its script.
    void removeKatFromFile() const
    {
        aliasStore()->open("lek_list.DB", TableStore::LockMode::Exclusive)->deleteIndex(QStringLiteral("kat"));
    }

    // Every category in turn, by the upper navigator, with `check` run on each.
    void forEachCategory(const std::function<void(int categoryId)>& check)
    {
        // Goes in the current order of the table, by name or by id. With ten categories there are
        // ten checks and ten clicks on Next; the tenth click has no further row, so the walk ends
        // on the last category. The row count is read again on each pass, so a check must not add
        // or delete categories.
        window().DBNavigator1->button(controls::DBNavigator::First)->click();
        for (int i = 0; i < categories().recordCount(); ++i) {
            check(currentCategoryId());
            window().DBNavigator1->button(controls::DBNavigator::Next)->click();
        }
    }
    void expectMedicinesFollowTheCategories()
    {
        forEachCategory([](int id) {
            // Field 1 of the visible rows must be the current category throughout: for category 3
            // with seven medicines the list has to equal seven threes. The minimum of six is
            // needed because an empty list would pass that comparison. Grid and caption are
            // checked too, so a table that moves without its controls also fails.
            const QList<int> kinds = visibleMedicines(1);
            EXPECT_GE(kinds.size(), 6) << "category " << id;
            EXPECT_EQ(kinds, QList<int>(kinds.size(), id)) << "category " << id;
            EXPECT_EQ(window().DBGrid2->model()->rowCount(), kinds.size());
            EXPECT_EQ(window().DBText1->text(), categories().fieldByName("Kategor").asString());
        });
    }
};

TEST_F(LinkingWindowTest, FirstShowingListsKatAndTheMedicinesFollowTheCategories)
{
    // These checks come before the first opening and see the window as it was constructed. The
    // caption of Label1 here is the one that later shows, in another test, that the index listing
    // has not run.
    EXPECT_EQ(window().windowTitle(), "   Лекарства  (по категориям)");
    EXPECT_EQ(window().size(), QSize(805, 546));
    EXPECT_EQ(window().Label1->text(), "Всего индексов");
    EXPECT_EQ(window().defaultButton(), window().BitBtn1);
    const QStringList demonstration = window().Memo2->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(demonstration.size(), 16);
    EXPECT_EQ(demonstration.first(), "Демонстрация:");
    EXPECT_EQ(demonstration[11], "");
    EXPECT_EQ(demonstration.last(), "компьютер.");

    openLinking([&] {
        // The count is one less than the number of lines in the memo: the entry without a name is
        // listed but not counted. With "kat" removed the same pair reads 0 and one line.
        EXPECT_EQ(window().Label1->text(), "Индексов= 1");
        EXPECT_EQ(memo1Lines(), (QStringList{"Индекс ", "Индекс kat"}));
        EXPECT_EQ(window().DBNavigator2->hints(), window().DBNavigator1->hints());
        EXPECT_EQ(window().DBNavigator1->hints().first(), "Первая");
        EXPECT_EQ(window().DBNavigator1->hints().last(), "Обновить данные (из БД)");
        expectMedicinesFollowTheCategories();
    });
    // Closing shuts both tables and the session, which is why a second opening needs the alias
    // picked again.
    EXPECT_FALSE(categories().isActive());
    EXPECT_FALSE(medicines().isActive());
    EXPECT_FALSE(DataModule2->ses1.isActive());
    EXPECT_EQ(dialogs.messages(), QStringList{}) << dialogs.describe().toStdString();
}

// Seen in the running program: a long category name widened its column and pushed the
// demonstration text out of the window.
TEST_F(LinkingWindowTest, TheLayoutHoldsWhateverCategoryIsShown)
{
    openLinking([&] {
        // Id 11 is free beside the existing ids 1 to 10. Pending events are processed before the
        // geometry is read, as the layout adapts to the new name only then; the rectangle measured
        // here is the one the other categories must reproduce.
        categories().insertRecord({11, QString(30, QChar(0x0416))});  // the longest name, of wide letters
        QCoreApplication::processEvents();
        const QRect memo = window().Memo2->geometry();
        EXPECT_LE(memo.right(), window().width());
        EXPECT_EQ(window().Memo2->horizontalScrollBar()->maximum(), 0);  // every line fits
        forEachCategory([&](int id) {
            QCoreApplication::processEvents();  // the layout follows the name's new size
            EXPECT_EQ(window().Memo2->geometry(), memo) << "category " << id;
        });
    });
}

// Seen in the running program: at equal column widths the medicines grid hid "Cena" beyond
// its right edge. Every field of both grids is on screen, and the price is shown whole, beside
// a scroll bar too, and when the window is opened again (its closing took the columns away).
TEST_F(LinkingWindowTest, BothGridsShowEveryFieldAndThePriceWhole)
{
    // One check serves three states: freshly opened, with a scroll bar, and reopened. It processes
    // events first because column widths settle with the layout.
    const auto check = [&] {
        QCoreApplication::processEvents();
        for (controls::DBGrid* grid : {window().DBGrid1, window().DBGrid2}) {
            SCOPED_TRACE(grid->objectName().toStdString());
            // If the right edge of the last column lies within the viewport, so do the columns
            // before it: a last column starting at 300 and 80 wide needs a viewport of at least
            // 380. Requiring an index above 0 also stops the check on a grid without columns,
            // where the index would be -1.
            const int last = grid->model()->columnCount() - 1;
            ASSERT_GT(last, 0);
            EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
            EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        }
        controls::DBGrid& lower = *window().DBGrid2;
        // The field's index doubles as its grid column, so this relies on the grid showing the
        // fields in table order. The sample price is formatted with the default locale, so its
        // separators count towards the width.
        const int price = medicines().fieldByName("Cena").index();
        const QString widest = QLocale().toString(9999.99, 'f', 2) + QStringLiteral(" р.");
        EXPECT_GE(lower.columnWidth(price), lower.fontMetrics().horizontalAdvance(widest));
        for (int column = 0; column < price; ++column)  // and no column is a sliver
            EXPECT_GE(lower.columnWidth(column), lower.fontMetrics().horizontalAdvance(QStringLiteral("Nazvan1")))
                << "column " << column;
    };
    openLinking([&] {
        check();
        window().btnDelSvaz->click();  // every medicine: a vertical scroll bar takes its width
        ASSERT_TRUE(window().DBGrid2->verticalScrollBar()->isVisible());
        check();
    });
    reopenLinking(check);
}

// The demonstration as the instructions tell it: remove "kat", create it, activate it,
// link the tables, pick categories.
TEST_F(LinkingWindowTest, RemovingAndCreatingKatThenActivatingAndLinking)
{
    openLinking([&] {
        window().btnDeleteKat->click();
        // A successful index change closes the window within the click, so the rest of the script
        // runs with it hidden. A refused change leaves it open, as a later test checks.
        EXPECT_FALSE(window().isVisible());
        EXPECT_EQ(window().result(), QDialog::Accepted);
    });
    EXPECT_FALSE(fileHasKat());
    // Removing "kat" also takes the link and the index name off the table. Both stay off at the
    // next opening, which therefore shows the whole table.
    EXPECT_EQ(medicines().masterSource(), nullptr);
    EXPECT_EQ(medicines().indexName(), "");

    reopenLinking([&] {
        EXPECT_EQ(window().Label1->text(), "Индексов= 0");
        EXPECT_EQ(memo1Lines(), QStringList{"Индекс "});
        EXPECT_GE(medicines().recordCount(), 60);  // no link any more
        window().btnCreateKat->click();
        EXPECT_FALSE(window().isVisible());
    });
    EXPECT_TRUE(fileHasKat());

    reopenLinking([&] {
        EXPECT_EQ(window().Label1->text(), "Индексов= 1");
        EXPECT_EQ(memo1Lines(), (QStringList{"Индекс ", "Индекс kat"}));
        // The index comes before the link: the link compares the category id with the field of the
        // active index, and without "kat" that field is Lek_id. Creating "kat" in the previous
        // opening put it in the file but did not make it active.
        window().btnActIndex->click();
        EXPECT_EQ(medicines().indexName(), "kat");
        window().btnSvaz->click();
        expectMedicinesFollowTheCategories();
    });
    EXPECT_EQ(dialogs.messages(), QStringList{}) << dialogs.describe().toStdString();
}

TEST_F(LinkingWindowTest, WithoutKatTheLinkComparesTheCategoryIdWithLekId)
{
    // The link stays on while the index is switched off, so category 3 now selects the medicine
    // whose Lek_id is 3. At most one row can match, and none is allowed since a category id need
    // not exist as a medicine id.
    openLinking([&] {
        window().btnDeactIndex->click();
        EXPECT_EQ(medicines().indexName(), "");
        forEachCategory([](int id) {
            const QList<int> ids = visibleMedicines(0);
            EXPECT_LE(ids.size(), 1);
            for (int lekId : ids)
                EXPECT_EQ(lekId, id);
        });
        // Bringing the index back is enough for the medicines to follow again; the link was not
        // removed, so btnSvaz is not needed.
        window().btnActIndex->click();
        expectMedicinesFollowTheCategories();
    });
}

TEST_F(LinkingWindowTest, UnlinkingShowsAllMedicinesAndLinkingFollowsAgain)
{
    openLinking([&] {
        window().btnDelSvaz->click();
        EXPECT_EQ(medicines().masterSource(), nullptr);
        const int all = medicines().recordCount();
        EXPECT_GE(all, 60);
        // Moving to another category must leave the row count alone, which shows that the link is
        // really gone and not just that one category's view was widened.
        window().DBNavigator1->button(controls::DBNavigator::Next)->click();
        EXPECT_EQ(medicines().recordCount(), all);
        window().btnSvaz->click();
        expectMedicinesFollowTheCategories();
    });
}

TEST_F(LinkingWindowTest, CategoriesByNameAreInDescendingRussianOrderAndByIdAscending)
{
    openLinking([&] {
        const auto ids = [] {
            QList<int> list;
            for (int i = 0; i < categories().recordCount(); ++i)
                list << categories().valueAt(i, 0).toInt();
            return list;
        };
        // Descending order shows best within the shared beginnings: ids 9, 6, 2 differ at the
        // fifth letter, с, г, б, and ids 8 and 4 at к against в.
        window().btnAlfavit->click();
        // Успокоительные, Сердечно-сосудистые, Противокашлевые, Противовирусные, Желудочно-кишечные,
        // Витамины, Антисептики, Антигистаминные, Антибиотики, Анальгетики.
        EXPECT_EQ(ids(), (QList<int>{10, 5, 8, 4, 7, 3, 9, 6, 2, 1}));
        window().btnKategor->click();
        EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    });
}

TEST_F(LinkingWindowTest, ThePriceFilterFollowsTheBoxWhileChecked)
{
    openLinking([&] {
        // Unlinked first, so that the filter works on the whole table and not on one category's
        // medicines.
        window().btnDelSvaz->click();
        const QList<int> all = sorted(visibleMedicines(0));
        const auto cheaperThan = [&](double limit) {
            QList<int> ids;
            for (int i = 0; i < medicines().recordCount(); ++i) {
                if (medicines().valueAt(i, 5).toDouble() < limit)
                    ids << medicines().valueAt(i, 0).toInt();
            }
            return sorted(ids);
        };
        // The expected lists are computed from the prices in field 5 while no filter is on; once
        // the box is checked, the rows above the limit are out of reach. The assertions below make
        // sure that limit 1 leaves something to show and that limits 5 and 50 give different
        // results.
        const QList<int> under1 = cheaperThan(1), under5 = cheaperThan(5), under50 = cheaperThan(50);
        ASSERT_FALSE(under1.isEmpty());
        ASSERT_LT(under5.size(), under50.size());

        // The box holds 1 when the window opens, so the first click filters by "Cena < 1". Typing
        // then makes the text "5" and "50", and each keystroke filters anew. The emptied box in
        // between keeps the previous filter and accounts for the single message counted at the
        // end.
        window().cbFiltr->click();
        EXPECT_EQ(sorted(visibleMedicines(0)), under1);
        window().edFiltr->clear();  // "Cena < " alone is no comparison: one report
        EXPECT_EQ(sorted(visibleMedicines(0)), under1);
        QTest::keyClick(window().edFiltr, Qt::Key_5);
        EXPECT_EQ(sorted(visibleMedicines(0)), under5);
        QTest::keyClick(window().edFiltr, Qt::Key_0);
        EXPECT_EQ(sorted(visibleMedicines(0)), under50);
        // A changed filter puts the cursor on the first of the remaining rows.
        EXPECT_EQ(medicines().recNo(), 1);
        window().cbFiltr->click();
        EXPECT_EQ(sorted(visibleMedicines(0)), all);
        QTest::keyClick(window().edFiltr, Qt::Key_Backspace);  // unchecked: nothing follows
        EXPECT_EQ(sorted(visibleMedicines(0)), all);
    });
    EXPECT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
}

TEST_F(LinkingWindowTest, AFilterTextThatIsNoComparisonKeepsTheOldFilter)
{
    // Each string is one character typed after the "1", giving "1x", "1;" and "1'". One keystroke
    // is one change of text, hence exactly one message per pass.
    for (const char* typed : {"x", ";", "'"}) {
        SCOPED_TRACE(typed);
        dialogs.clear();
        openLinking([&] {
            window().btnDelSvaz->click();
            // The text is set while the box is unchecked, so it applies no filter and reports
            // nothing; checking the box then applies "Cena < 1".
            window().edFiltr->setText(QStringLiteral("1"));
            window().cbFiltr->setChecked(true);
            const QList<int> before = visibleMedicines(0);
            QTest::keyClicks(window().edFiltr, QString::fromLatin1(typed), Qt::NoModifier);
            EXPECT_EQ(visibleMedicines(0), before);
            EXPECT_EQ(medicines().filter(), "Cena < 1");
            EXPECT_TRUE(medicines().isFiltered());
            // Switched off before closing so that the filter is not carried into the next pass.
            // The text is still malformed at this point, yet unchecking adds no message.
            window().cbFiltr->setChecked(false);
        });
        EXPECT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
        pickAlias(0);
    }
}

TEST_F(LinkingWindowTest, EnterInTheFilterBoxPressesOkAndEscClosesNothing)
{
    openLinking([&] {
        // A QDialog normally closes on Escape; this one must stay open with the focus in the
        // filter box. Return reaches the default button, BitBtn1, and closes it as accepted.
        QTest::keyClick(window().edFiltr, Qt::Key_Escape);
        EXPECT_TRUE(window().isVisible());
        QTest::keyClick(window().edFiltr, Qt::Key_Return);
        EXPECT_FALSE(window().isVisible());
        EXPECT_EQ(window().result(), QDialog::Accepted);
    });
}

TEST_F(LinkingWindowTest, WithoutKatTheStartUpStateFailsUntilDeactivatedThenTheFirstOpeningCreatesKat)
{
    // The medicines table still names "kat" as its index from start-up, so with the index gone
    // from the file the opening fails: one message, the session closed again and the caption of
    // Label1 untouched.
    removeKatFromFile();
    openLinking([&] {
        EXPECT_FALSE(medicines().isActive());
        EXPECT_FALSE(DataModule2->ses1.isActive());
        EXPECT_EQ(window().Label1->text(), "Всего индексов");  // the listing did not run
        // Works although the table is closed: it clears the index name, and that is what lets the
        // next opening succeed.
        window().btnDeactIndex->click();
    });
    EXPECT_EQ(dialogs.messages(), QStringList{"Ошибка при открытии таблиц..."}) << dialogs.describe().toStdString();
    EXPECT_FALSE(fileHasKat());

    dialogs.clear();
    // The first opening that succeeds creates the absent "kat". Later openings do not: after
    // btnDeleteKat in an earlier test, a reopened window lists no "kat" until it is created by its
    // button.
    reopenLinking([&] {
        EXPECT_TRUE(medicines().isActive());
        EXPECT_EQ(window().Label1->text(), "Индексов= 1");
        EXPECT_EQ(memo1Lines(), (QStringList{"Индекс ", "Индекс kat"}));
    });
    EXPECT_TRUE(fileHasKat());
    EXPECT_EQ(dialogs.messages(), QStringList{}) << dialogs.describe().toStdString();
}

// Another workstation has the medicines table open, so the exclusive opening an index change
// needs is refused: the change fails with its message and nothing more. Nothing asks for a
// password, the window stays open as it was (its tables open, the same category and medicine
// current, the same medicines, the same index list and link) and the file keeps its indexes and
// rows. Once the other workstation closes the table, the same click makes the change.
TEST_F(LinkingWindowTest, AnIndexChangeRefusedWhileAnotherWorkstationHasTheTableLeavesTheWindowAsItWas)
{
    // The button is a pointer to member, applied to window() at the moment of the click. The
    // parentheses around window().*c.button are required, because -> binds tighter than .* does.
    struct Case {
        const char* what;
        bool removeKatFirst;
        QPushButton* TFormKategorLekSklad::*button;
        const char* message;
    };
    const Case cases[] = {
        {"remove", false, &TFormKategorLekSklad::btnDeleteKat, "Ошибка при удалении индекса Kat"},
        {"create", true, &TFormKategorLekSklad::btnCreateKat, "Ошибка при создании индекса kat -> Id_kategor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The create case needs a file without "kat", made here through the window itself. That
        // opening uses up the alias pick, so it is repeated before the main one.
        if (c.removeKatFirst) {
            openLinking([&] { window().btnDeleteKat->click(); });
            pickAlias(0);
        }
        // Taken before the other workstation opens the table, as the reference for the file's
        // state after the refusal.
        const engine::IndexDefList indexes = fileIndexes();
        const qint64 rows = fileRowCount();
        OtherWorkstation other(config(), password);
        // Holds the table until other.close() below. The window still opens beside it, since its
        // own opening is shared; only the exclusive one is refused.
        other.table(QStringLiteral("lek_list.DB"));
        dialogs.clear();
        openLinking([&] {
            // Both cursors leave their starting rows, because a table closed and reopened during
            // the failed change would land on its first row and otherwise look undisturbed.
            window().DBNavigator1->button(controls::DBNavigator::Next)->click();
            window().DBNavigator2->button(controls::DBNavigator::Last)->click();
            const int category = currentCategoryId();
            const int medicine = medicines().fieldByName("Lek_id").asInteger();
            const QList<int> shown = visibleMedicines(0);
            const QString indexList = window().Memo1->toPlainText();
            const QString indexCount = window().Label1->text();
            const QString indexName = medicines().indexName();
            const QString link = medicines().masterFields();

            (window().*c.button)->click();

            EXPECT_TRUE(window().isVisible());
            // The window's message, and who holds the table (RefusedOpeningMessagesTest); no
            // password asked.
            const QString message = dialogs.messages().value(0);
            // Only the beginning is fixed; what follows names the holder. The text is taken with
            // value(0), which gives an empty string when nothing was reported, so the check fails
            // cleanly instead of reading out of range.
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message) +
                                           "\n\nТаблица lek_list.DB открыта на другом рабочем месте: "))
                << message.toStdString();
            // The complete list of events since the opening: the window, then one message. A
            // password prompt or a second message would be an extra entry and fail the comparison.
            const std::vector<Event> expected{
                {Event::Modal, window().windowTitle(), {}, {}},
                {Event::Message, controls::Application::instance().title(), message, {}},
            };
            EXPECT_EQ(dialogs.events(), expected) << dialogs.describe().toStdString();
            // Assertions, since the field reads below need open tables. The table must also be
            // back in shared mode after the refused exclusive attempt.
            ASSERT_TRUE(categories().isActive());
            ASSERT_TRUE(medicines().isActive());
            EXPECT_FALSE(medicines().isExclusive());
            EXPECT_EQ(currentCategoryId(), category);
            EXPECT_EQ(medicines().fieldByName("Lek_id").asInteger(), medicine);
            EXPECT_EQ(visibleMedicines(0), shown);
            EXPECT_EQ(window().DBGrid2->model()->rowCount(), shown.size());
            EXPECT_EQ(window().Memo1->toPlainText(), indexList);
            EXPECT_EQ(window().Label1->text(), indexCount);
            EXPECT_EQ(medicines().indexName(), indexName);
            EXPECT_EQ(medicines().masterFields(), link);
            EXPECT_EQ(fileIndexes(), indexes);
            EXPECT_EQ(fileRowCount(), rows);

            other.close(QStringLiteral("lek_list.DB"));
            dialogs.clear();
            (window().*c.button)->click();
            EXPECT_FALSE(window().isVisible());
            EXPECT_EQ(dialogs.messages(), QStringList{}) << dialogs.describe().toStdString();
        });
        // The flag doubles as the expected result: the remove case starts with "kat" and ends
        // without it (false), the create case the other way round (true).
        EXPECT_EQ(fileHasKat(), c.removeKatFirst);
        pickAlias(0);
    }
}

// The rule lives on the shared table: either window's navigator is refused alike, and a
// category without medicines goes.
TEST_F(LinkingWindowTest, NeitherWindowsNavigatorDeletesACategoryWithMedicines)
{
    // Holds functions instead of pointers so that the same steps run against either window, with
    // the navigator looked up once that window is shown.
    struct Case {
        const char* window;
        std::function<void(const std::function<void()>&)> open;
        std::function<controls::DBNavigator*()> navigator;
    };
    const Case cases[] = {
        {"linking", [this](const std::function<void()>& f) { openLinking(f); },
         [] { return window().DBNavigator1; }},
        {"editor",
         [this](const std::function<void()>& f) {
             dialogs.setModalScript([&](QDialog&) { f(); });
             Form1->VvodClick();
             dialogs.setModalScript({});
         },
         [] { return Form7->DBNavigator2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.open([&] {
            const QString title = controls::Application::instance().title();
            QToolButton* deleteButton = c.navigator()->button(controls::DBNavigator::Delete);
            const int count = categories().recordCount();
            dialogs.clear();
            // Answers Yes to the coming question. The refusal appears after the answer, so the
            // expected events are the question and then the message; the answer is supplied again
            // before the second click.
            dialogs.scriptAnswer(true);
            deleteButton->click();
            EXPECT_EQ(dialogs.events(), (std::vector<Event>{{Event::Question, title, kDeleteQuestion, "Yes"},
                                                            {Event::Message, title, kCannotDelete, {}}}))
                << dialogs.describe().toStdString();
            EXPECT_EQ(categories().recordCount(), count);

            // The inserted row becomes the current one, so the next delete click applies to it. No
            // medicine uses id 99, so the question is the only event and the count returns to its
            // earlier value.
            categories().insertRecord({99, QStringLiteral("Пустая")});
            dialogs.clear();
            dialogs.scriptAnswer(true);
            deleteButton->click();
            EXPECT_EQ(dialogs.events(), (std::vector<Event>{{Event::Question, title, kDeleteQuestion, "Yes"}}))
                << dialogs.describe().toStdString();
            EXPECT_EQ(categories().recordCount(), count);
            EXPECT_FALSE(categories().locate("Id_kategor", 99));
        });
        pickAlias(0);
    }
}

// Deleting a category no medicine uses leaves unlinked medicines on their row: in the
// linking window after "unlink", in the editor shown a second time (its bound boxes).
TEST_F(LinkingWindowTest, DeletingAnEmptyCategoryLeavesTheMedicinesOnTheirRow)
{
    struct Case {
        const char* window;
        std::function<void(const std::function<void()>&)> open;
        // Does nothing for the editor, where the medicines are not linked; the linking window has
        // to press its button.
        std::function<void()> unlink;
        std::function<controls::DBNavigator*()> navigator;
        int lekId;
    };
    const auto openEditor = [this](const std::function<void()>& f) {
        dialogs.setModalScript([&](QDialog&) { f(); });
        Form1->VvodClick();
        dialogs.setModalScript({});
    };
    // The editor first: the linking window's "unlink" stays in force after it closes.
    const Case cases[] = {
        {"editor",
         [&](const std::function<void()>& f) {
             // The first showing has an empty script and just comes and goes. Its closing ends the
             // session, hence the alias pick before the showing that is tested.
             openEditor([] {});
             pickAlias(0);
             openEditor(f);
         },
         [] {}, [] { return Form7->DBNavigator2; }, 10},
        {"linking", [this](const std::function<void()>& f) { openLinking(f); },
         [] { window().btnDelSvaz->click(); }, [] { return window().DBNavigator1; }, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.open([&] {
            c.unlink();
            // An assertion, because the check after the deletion means nothing unless the cursor
            // really stood on this medicine. The steps in between touch the categories alone.
            ASSERT_TRUE(medicines().locate("Lek_id", c.lekId));
            categories().insertRecord({99, QStringLiteral("Пустая")});
            dialogs.clear();
            dialogs.scriptAnswer(true);
            c.navigator()->button(controls::DBNavigator::Delete)->click();
            EXPECT_FALSE(categories().locate("Id_kategor", 99));
            EXPECT_EQ(medicines().fieldByName("Lek_id").asInteger(), c.lekId);
            // Tells the two cases apart: Form7 is visible only in the editor's. The box is
            // compared besides the field because a control can show a stale row while the table is
            // on the right one.
            if (Form7->isVisible()) {  // the editor's bound box
                EXPECT_EQ(Form7->dbeLek_id->text(), QString::number(c.lekId));
            }
        });
        pickAlias(0);
    }
}

TEST_F(LinkingWindowTest, TheCategoryGridRefusesAChangedIdAndKeepsTheRowInEditing)
{
    openLinking([&] {
        const int id = currentCategoryId();
        window().DBNavigator1->button(controls::DBNavigator::Edit)->click();
        // The id is changed on the field directly, with no typing in the grid. After the refused
        // Post the row must still be in editing, so the user can correct it or cancel; Cancel then
        // brings the old id back.
        categories().fieldByName("Id_kategor").setAsInteger(77);
        window().DBNavigator1->button(controls::DBNavigator::Post)->click();
        EXPECT_EQ(categories().state(), engine::DataSetState::Edit);
        window().DBNavigator1->button(controls::DBNavigator::Cancel)->click();
        EXPECT_EQ(currentCategoryId(), id);
    });
    // Read after the window has closed, so the single entry also shows that neither Cancel nor
    // closing reports anything more.
    EXPECT_EQ(dialogs.messages(),
              QStringList{"Не разрешено редактировать это поле.\nВзамен - можно удалить категорию (если пустая)\nи "
                          "создать новую"});
}

}  // namespace
