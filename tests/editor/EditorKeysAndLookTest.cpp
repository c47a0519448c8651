/*
 * Sends key and mouse events to the editor window and checks the focus, carets, layout and colours
 * that result, along with the state of the category table behind the grid. The test bodies run
 * inside the callback given to openEditor, because the window and its tables are open only for
 * that time. Tests that type call activateEditor first: without an active window there is no focus
 * widget for the key helpers to send to. The grid helpers act on DBGrid2, and the outcome is read
 * back from DataModule2->tabKategor, so the view and the data are checked against each other.
 */
#include "EditorFixture.h"

#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "controls/StatusMessage.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

using controls::DBNavigator;

namespace {

// Built on each call because it reads members of Form7, which has to exist by then. It does once
// SetUp has run, even before the editor is shown.
QList<QLineEdit*> editBoxes()
{
    return {Form7->edLek_id, Form7->edNazv1, Form7->edNazv2, Form7->edNazv3, Form7->edIdKategor, Form7->edCena};
}

// Keys go where the keyboard focus is, as the window system sends them.
void typeIntoFocus(const QString& text)
{
    for (const QChar c : text) {
        // Looked up again for each character, since the first one can open a cell editor that
        // takes the focus. With "Xyz" the X may go to the grid and the rest to the editor it
        // opened.
        QWidget* focus = QApplication::focusWidget();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(focus, nullptr);
        // toLatin1 gives 0 for a character outside Latin-1, so the text passed in has to stay
        // within it.
        QTest::keyClick(focus, c.toLatin1());
    }
}

// For keys that have no character, such as Tab and Esc. The target is whatever holds the focus
// now, which may be an open cell editor and not the grid.
void pressOnFocus(Qt::Key key)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
}

// Lets posted events (layout requests among them) run to the end.
void settle()
{
    // Handling one event can post another, so the queue is run several times.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Row and column count from 0. The click goes to the viewport because visualRect answers in
// viewport coordinates; an index outside the model gives an invalid rectangle and stops here.
void clickCell(controls::DBGrid& grid, int row, int column)
{
    const QRect rect = grid.visualRect(grid.model()->index(row, column));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

class EditorKeysAndLookTest : public EditorFixture {
protected:
    // The editor as the active window, so focus and keys behave as on a screen.
    void activateEditor()
    {
        // Sets the active window inside Qt, while the next call asks the window system for the
        // same. The wait then makes sure that focus has really arrived before keys are sent.
        QApplication::setActiveWindow(Form7);
        Form7->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form7));
    }

    // Looks at the window and at the data separately: closing the editor also closes the session
    // and its tables, so a close would show in either half.
    void expectStillOpen()
    {
        EXPECT_TRUE(Form7->isVisible());
        EXPECT_TRUE(Form7->isOpen());
        EXPECT_TRUE(DataModule2->ses1.isActive());
        EXPECT_TRUE(DataModule2->tabKategor.isActive());
    }
};

TEST_F(EditorKeysAndLookTest, EnterInAnEditBoxPressesNoButton)
{
    openEditor([&] {
        activateEditor();
        dialogs.clear();
        int clicks = 0;
        // Takes in tool buttons as well as push buttons, so a click on whichever button Enter
        // might reach is counted.
        for (QAbstractButton* b : Form7->findChildren<QAbstractButton*>())
            QObject::connect(b, &QAbstractButton::clicked, Form7, [&clicks] { ++clicks; });
        // The last two boxes supply the input of btnGoRecNo and btnFind0, where a press on Enter
        // would be most plausible.
        for (QLineEdit* box : {Form7->edNazv1, Form7->edCena, Form7->edGORec, Form7->edFind}) {
            SCOPED_TRACE(box->objectName().toStdString());
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        }
        EXPECT_EQ(clicks, 0);
        // Qt clicks a dialog's default button on Enter. A default button would be a risk for boxes
        // not tried above, even with the count at 0.
        for (QPushButton* b : Form7->findChildren<QPushButton*>())
            EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        expectStillOpen();
        EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
    });
}

TEST_F(EditorKeysAndLookTest, EscapeCancelsWhatIsBeingEditedAndLeavesTheWindowOpen)
{
    openEditor([&] {
        activateEditor();
        dialogs.clear();
        Form7->edNazv1->setFocus();
        // QDialog answers Esc by rejecting itself, which would end the showing; the window has to
        // stay open instead.
        QTest::keyClick(Form7->edNazv1, Qt::Key_Escape);
        expectStillOpen();

        // A category name being typed in the grid: Esc abandons it, the window stays.
        engine::Table& categories = DataModule2->tabKategor;
        // Read before typing, to compare with the field once the edit has been abandoned.
        const QString stored = categories.fieldByName("Kategor").asString();
        Form7->DBGrid2->setFocus();
        // recNo counts from 1 and grid rows from 0, so record 5 is in row 4. Column 1 is the
        // category name.
        clickCell(*Form7->DBGrid2, categories.recNo() - 1, 1);
        typeIntoFocus("Xyz");
        // Without an edit under way, the Esc below would prove nothing.
        ASSERT_EQ(categories.state(), engine::DataSetState::Edit);
        pressOnFocus(Qt::Key_Escape);
        EXPECT_EQ(categories.state(), engine::DataSetState::Browse);
        EXPECT_EQ(categories.fieldByName("Kategor").asString(), stored);
        // No widget at the current index means that the cell editor is gone, not merely that the
        // table has left the Edit state.
        EXPECT_EQ(Form7->DBGrid2->indexWidget(Form7->DBGrid2->currentIndex()), nullptr);
        pressOnFocus(Qt::Key_Escape);  // and once more with nothing being edited
        expectStillOpen();
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(EditorKeysAndLookTest, ProgramSetTextsShowTheirBeginning)
{
    // QLineEdit::setText leaves the caret, and so the view, at the end of the text.
    const auto expectCaretsAtStart = [](const QList<QLineEdit*>& boxes, const char* when) {
        for (QLineEdit* box : boxes)
            EXPECT_EQ(box->cursorPosition(), 0) << when << ": " << box->objectName().toStdString();
    };
    // The boxes already hold their prompt text before the first showing, so the caret is checked
    // here too.
    expectCaretsAtStart(editBoxes(), "made");
    openEditor([&] {
        const QList<QLineEdit*> bound = {Form7->dbeLek_id, Form7->dbeNazvanie1, Form7->dbeNazvanie2,
                                         Form7->dbeNazvanie3, Form7->dbeId_kategor, Form7->dbeCena};
        expectCaretsAtStart(bound, "bound, shown");
        Form7->btnClear->click();
        expectCaretsAtStart(editBoxes(), "cleared");
        Form7->btnEdit->click();
        expectCaretsAtStart(editBoxes(), "copied");
        DataModule2->tabKategor.first();  // another medicine (or none) in the bound boxes
        expectCaretsAtStart(bound, "bound, moved");
    });
}

TEST_F(EditorKeysAndLookTest, TheFirstStatusMessageMovesNothing)
{
    openEditor([&] {
        // The layout has to be final before it is measured, or a late layout pass would look like
        // a shift caused by the message.
        settle();
        const QList<QWidget*> widgets = {Form7->stBar, Form7->DBGrid2, Form7->DBNavigator2, Form7->btnInsert,
                                         Form7->BitBtnExit};
        QList<QRect> before;
        // Positions are taken relative to the form, so moving the whole window would not count as
        // a change.
        for (QWidget* w : widgets)
            before << QRect(w->mapTo(Form7, QPoint()), w->size());
        // Clear is used because it writes a status message. It also sets a larger bold font, which
        // could make the bar grow and push the other controls.
        Form7->btnClear->click();
        settle();
        ASSERT_EQ(Form7->stBar->currentMessage(), "  Можно редактировать данные в окнах");
        for (int i = 0; i < widgets.size(); ++i)
            EXPECT_EQ(QRect(widgets[i]->mapTo(Form7, QPoint()), widgets[i]->size()), before[i])
                << widgets[i]->objectName().toStdString();
        // The text fits the bar's height.
        EXPECT_GE(Form7->stBar->height(), QFontMetrics(Form7->stBar->font()).height());
    });
}

TEST_F(EditorKeysAndLookTest, NavyTextOnlyOnEnabledControls)
{
    openEditor([&] {
        QToolButton* first = Form7->DBNavigator2->button(DBNavigator::First);
        QToolButton* post = Form7->DBNavigator2->button(DBNavigator::Post);
        QToolButton* next = Form7->DBNavigator2->button(DBNavigator::Next);
        // On the first record First has nowhere to go, and with nothing being edited Post has
        // nothing to store. That gives two disabled buttons next to the enabled Next.
        DataModule2->tabKategor.first();
        ASSERT_FALSE(first->isEnabled());
        ASSERT_FALSE(post->isEnabled());
        ASSERT_TRUE(next->isEnabled());
        // The palette the application gives this kind of widget, used as the source of the
        // expected disabled colours.
        const QPalette stylePalette = QApplication::palette(first);
        for (const QWidget* w : std::initializer_list<const QWidget*>{first, post, next, Form7->edNazv1, Form7->btnPost}) {
            SCOPED_TRACE(w->objectName().toStdString());
            // Widgets draw their text with different roles, so all three have to agree.
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                EXPECT_EQ(w->palette().color(QPalette::Active, role), QColor(Qt::darkBlue));
                EXPECT_EQ(w->palette().color(QPalette::Inactive, role), QColor(Qt::darkBlue));
                EXPECT_EQ(w->palette().color(QPalette::Disabled, role), stylePalette.color(QPalette::Disabled, role));
            }
        }
        // If the style's own disabled text were navy, the disabled checks above could not tell the
        // two apart.
        EXPECT_NE(stylePalette.color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::darkBlue));
    });
}

TEST_F(EditorKeysAndLookTest, TypingAfterTheNavigatorsInsertGoesIntoTheNewRow)
{
    openEditor([&] {
        activateEditor();
        dialogs.clear();
        engine::Table& categories = DataModule2->tabKategor;
        const int count = categories.recordCount();
        controls::DBGrid& grid = *Form7->DBGrid2;
        // Puts the focus into the grid and the cursor on a known row before the insert.
        clickCell(grid, 0, 0);

        QTest::mouseClick(Form7->DBNavigator2->button(DBNavigator::Insert), Qt::LeftButton);
        ASSERT_EQ(categories.state(), engine::DataSetState::Insert);
        // Clicking the navigator must leave the focus in the grid, or the typed text would go
        // elsewhere.
        EXPECT_EQ(QApplication::focusWidget(), &grid);
        EXPECT_EQ(grid.currentIndex().row(), categories.insertPosition());
        typeIntoFocus("77");
        // Tab moves from the id cell to the name cell, so 77 becomes Id_kategor and "Nova" becomes
        // Kategor.
        pressOnFocus(Qt::Key_Tab);
        typeIntoFocus("Nova");  // the cell editor is still open when Post is clicked
        QTest::mouseClick(Form7->DBNavigator2->button(DBNavigator::Post), Qt::LeftButton);

        EXPECT_EQ(categories.state(), engine::DataSetState::Browse);
        EXPECT_EQ(categories.recordCount(), count + 1);
        // A successful locate also moves the cursor to the new row, which the next line and the
        // edit below rely on.
        EXPECT_TRUE(categories.locate("Id_kategor", 77));
        EXPECT_EQ(categories.fieldByName("Kategor").asString(), "Nova");
        EXPECT_EQ(QApplication::focusWidget(), &grid);

        // Edit from the navigator, typing, then Cancel: the cell's text is dropped with the edit.
        QTest::mouseClick(Form7->DBNavigator2->button(DBNavigator::Edit), Qt::LeftButton);
        ASSERT_EQ(categories.state(), engine::DataSetState::Edit);
        EXPECT_EQ(grid.currentIndex().row(), categories.recNo() - 1);
        typeIntoFocus("Q");
        QTest::mouseClick(Form7->DBNavigator2->button(DBNavigator::Cancel), Qt::LeftButton);
        EXPECT_EQ(categories.state(), engine::DataSetState::Browse);
        EXPECT_EQ(grid.indexWidget(grid.currentIndex()), nullptr);
        // Runs whatever the closing cell editor may have posted. A late commit of "Q" would show
        // up as a changed state or name.
        QCoreApplication::processEvents();
        EXPECT_EQ(categories.state(), engine::DataSetState::Browse);
        EXPECT_EQ(categories.fieldByName("Kategor").asString(), "Nova");
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}
