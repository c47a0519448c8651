/*
 * Exercises a MaskEdit with a phone mask through keys, paste, input method, clicks and setText(),
 * comparing what it shows, what it reads back and how often it beeps. The small functions at the
 * top return actions, so a case can list its input as data and the test loop can play it on the
 * box. The fixture puts recording dialogs into the application for the length of a test, which is
 * how beeps become countable.
 */
#include "TableFixture.h"

#include "controls/Application.h"
#include "controls/MaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <functional>

using controls::MaskEdit;
using Event = controls::RecordingDialogs::Event;

namespace {

// Ten positions in groups of 4, 3 and 3, with literal spaces at indexes 4 and 8, so a text is 12
// characters long. A blank position shows as "_" and reads back as a space.
const QString kPhoneMask = QStringLiteral("#### ### ###");

using Act = std::function<void(MaskEdit&)>;

Act type(const char* text)
{
    // Only the pointer is captured, so the text must outlive the action; the string literals in
    // the cases do.
    return [text](MaskEdit& box) { typeText(&box, QString::fromUtf8(text)); };
}

Act press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [=](MaskEdit& box) { QTest::keyClick(&box, key, modifiers); };
}

Act caretAt(int position)
{
    return [=](MaskEdit& box) { box.setCursorPosition(position); };
}

Act select(int start, int length)
{
    return [=](MaskEdit& box) { box.setSelection(start, length); };
}

Act paste(const char* clipboard)
{
    return [clipboard](MaskEdit& box) {
        // The clipboard is filled when the action runs, not when the table of cases is built;
        // otherwise the last paste case would decide the contents for all of them.
        QApplication::clipboard()->setText(QString::fromUtf8(clipboard));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    };
}

Act commitFromInputMethod(const char* text)
{
    return [text](MaskEdit& box) {
        // An input method delivers its whole text in one event without key presses, so it reaches
        // the box by another way than type() does.
        QInputMethodEvent event;
        event.setCommitString(QString::fromUtf8(text));
        QApplication::sendEvent(&box, &event);
    };
}

}  // namespace

class MaskEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembered before the swap and put back in TearDown(), because the application would
        // otherwise keep a pointer to a member of a finished test.
        previousDialogs_ = &controls::Application::instance().dialogs();
        controls::Application::instance().setDialogs(&dialogs);
        box.setEditMask(kPhoneMask);
    }
    void TearDown() override { controls::Application::instance().setDialogs(previousDialogs_); }

    int beeps() const
    {
        return int(std::count_if(dialogs.events().begin(), dialogs.events().end(),
                                 [](const Event& e) { return e.kind == Event::Beep; }));
    }

    controls::RecordingDialogs dialogs;
    MaskEdit box;

private:
    controls::Dialogs* previousDialogs_ = nullptr;
};

TEST_F(MaskEditTest, KeysEditThePositionsAndRefusedKeysBeep)
{
    struct Case {
        const char* name;
        const char* start;  // put in before the keys; the caret then stands at the start
        std::vector<Act> keys;
        const char* shown;
        const char* read;
        int beeps;
    };
    // Two cases worth tracing. Backspace with the caret at 5 steps over the space at 4 and blanks
    // the 5 at index 3, where the typed 7 then lands: "8497". Delete with the caret at 4 steps
    // over the same space and blanks the 1, the second Delete blanks the 2, and "__7" is left.
    // Typed text drops only the refused characters, with a beep for each, but a paste or input
    // method text with one bad character is refused whole, with a single beep.
    const Case cases[] = {
        {"digits fill the groups, stepping over the literals", "", {type("8495127430")}, "8495 127 430", "8495 127 430", 0},
        {"a typed separator steps over the literal", "", {type("8495 127 430")}, "8495 127 430", "8495 127 430", 0},
        {"letters and other characters are refused", "", {type("8a4Я9(5")}, "8495 ___ ___", "8495        ", 3},
        {"space, plus and minus are taken", "", {type("+7 -")}, "+7 - ___ ___", "+7 -        ", 0},
        {"a full box refuses more", "", {type("84951274301")}, "8495 127 430", "8495 127 430", 1},
        {"typing overwrites", "8495 127 430", {type("7")}, "7495 127 430", "7495 127 430", 0},
        {"Backspace blanks before the caret, over the literal", "8495 127 430", {caretAt(5), press(Qt::Key_Backspace), type("7")},
         "8497 127 430", "8497 127 430", 0},
        {"Backspace at the start does nothing", "8495 127 430", {press(Qt::Key_Backspace)}, "8495 127 430", "8495 127 430", 0},
        {"Delete blanks after the caret and steps on", "8495 127 430", {caretAt(4), press(Qt::Key_Delete), press(Qt::Key_Delete)},
         "8495 __7 430", "8495   7 430", 0},
        {"Delete at the end does nothing", "8495 127 430", {press(Qt::Key_End), press(Qt::Key_Delete)}, "8495 127 430", "8495 127 430", 0},
        {"typing over a selection blanks it first", "8495 127 430", {select(5, 3), type("9")}, "8495 9__ 430", "8495 9   430", 0},
        {"a refused key leaves the selection", "8495 127 430", {select(5, 3), type("x")}, "8495 127 430", "8495 127 430", 1},
        {"Backspace on a selection blanks it", "8495 127 430", {select(0, 12), press(Qt::Key_Backspace)}, "____ ___ ___", "            ", 0},
        {"paste enters like typing", "", {paste("8495 127 430\n")}, "8495 127 430", "8495 127 430", 0},
        {"paste over a selection", "8495 127 430", {select(5, 3), paste("555")}, "8495 555 430", "8495 555 430", 0},
        {"a paste with a refused character enters nothing", "", {paste("+7 (495) 127")}, "____ ___ ___", "            ", 1},
        {"a paste longer than the box enters nothing", "", {paste("8495 127 4301")}, "____ ___ ___", "            ", 1},
        {"cut blanks the selection", "8495 127 430", {select(0, 4), press(Qt::Key_X, Qt::ControlModifier)}, "____ 127 430", "     127 430", 0},
        {"keys that would delete a word change nothing", "8495 127 430",
         {press(Qt::Key_End), press(Qt::Key_Backspace, Qt::ControlModifier), press(Qt::Key_Z, Qt::ControlModifier)},
         "8495 127 430", "8495 127 430", 0},
        {"input method text is typed", "", {commitFromInputMethod("849")}, "849_ ___ ___", "849         ", 0},
        {"refused input method text enters nothing", "", {commitFromInputMethod("84ф")}, "____ ___ ___", "            ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        // Setting the text also replaces what the case before left in the shared box.
        box.setText(QString::fromUtf8(c.start));
        for (const Act& key : c.keys)
            key(box);
        EXPECT_EQ(box.displayText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(box.text(), QString::fromUtf8(c.read));
        EXPECT_EQ(beeps(), c.beeps) << dialogs.describe().toStdString();
        // The total must equal the beeps, so a message or question would fail the case too.
        EXPECT_EQ(int(dialogs.events().size()), c.beeps) << "only beeps";
    }
    box.setText(QStringLiteral("8495 127 430"));
    box.setSelection(0, 4);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "8495");
}

TEST_F(MaskEditTest, TextsPutInAreFittedIntoTheGroups)
{
    struct Case {
        const char* text;
        const char* shown;
        const char* read;
    };
    // With spaces in the text, each part goes to its own group and is cut to the group's width:
    // "84951 1234 5" gives 8495, 123 and 5. A character that a position can't take leaves a blank
    // there: "(495)" is cut to "(49" and shows as "_49". Without spaces the positions fill in
    // order, so "849512743099" loses its last two digits.
    const Case cases[] = {
        {"", "____ ___ ___", "            "},
        {"8495 127 430", "8495 127 430", "8495 127 430"},
        {"12   345    ", "12__ 345 ___", "12   345    "},  // a partly typed phone comes back as it was
        {"8495 1", "8495 1__ ___", "8495 1      "},
        {"8495127430", "8495 127 430", "8495 127 430"},  // no spaces: the positions in order
        {"849512743099", "8495 127 430", "8495 127 430"},
        {"12 345", "12__ 345 ___", "12   345    "},
        {"84951 1234 5", "8495 123 5__", "8495 123 5  "},
        {"1 2 3", "1___ 2__ 3__", "1    2   3  "},
        {"+7 (495) 1234567", "+7__ _49 123", "+7    49 123"},
        {"ab", "____ ___ ___", "            "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        box.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(box.displayText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(box.text(), QString::fromUtf8(c.read));
        // Text put in by the program does not count as a change by the user; the click test below
        // shows that typing does.
        EXPECT_FALSE(box.isModified());
    }
    // Unlike a refused key, text that doesn't fit is dropped without a beep.
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();

    // Without a mask the box is a plain one; a new mask fits the text in.
    box.setEditMask(QString());
    box.setText(QStringLiteral("8495127430"));
    EXPECT_EQ(box.text(), "8495127430");
    box.setEditMask(kPhoneMask);
    EXPECT_EQ(box.text(), "8495 127 430");
}

TEST_F(MaskEditTest, AClickPastWhatWasTypedPutsTheCaretAtItsEnd)
{
    box.resize(200, 30);
    box.show();
    box.setText(QStringLiteral("8495 12"));
    // The point lies near the right edge, well past the seven characters put in.
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(195, 15));
    // Index 7 is the first blank after "8495 12", so the 7 typed next completes the middle group
    // instead of landing in the last one.
    EXPECT_EQ(box.cursorPosition(), 7);
    typeText(&box, QStringLiteral("7"));
    EXPECT_EQ(box.text(), "8495 127    ");
    EXPECT_TRUE(box.isModified());
}
