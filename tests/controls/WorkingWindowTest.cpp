/*
 * Sends keys and show or close calls to a small dialog and counts what reaches its handlers. The
 * window's show and close hooks and its button signals feed four counters, and the tests read
 * these after driving the edit box or the window itself. Key tests put the focus in the edit box
 * first, so that a key takes the same way as one typed by a user.
 */
#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "controls/WorkingWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with an edit box and three buttons, counting its showings, closings and clicks.
class CountingWindow : public controls::WorkingWindow {
public:
    CountingWindow()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        first = new QPushButton(QStringLiteral("Обновить"), this);
        ok = new QPushButton(QStringLiteral("OK"), this);
        layout->addWidget(edit);
        layout->addWidget(first);
        layout->addWidget(ok);
        connect(first, &QPushButton::clicked, this, [this] { ++firstClicks; });
        connect(ok, &QPushButton::clicked, this, [this] {
            ++okClicks;
            accept();
        });
    }
    QLineEdit* edit;
    QPushButton* first;
    QPushButton* ok;
    int shows = 0, closes = 0, firstClicks = 0, okClicks = 0;

protected:
    void formShow() override { ++shows; }
    void formClose() override { ++closes; }
};

void showAndFocusEdit(CountingWindow& window)
{
    // Focus takes effect in an active window, so activation comes before setFocus(), and the
    // pending events are run before the caller sends a key.
    window.show();
    QApplication::setActiveWindow(&window);
    window.edit->setFocus();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(WorkingWindow, EscapeLeavesTheWindowOpen)
{
    CountingWindow window;
    showAndFocusEdit(window);
    QTest::keyClick(window.edit, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isOpen());
    EXPECT_EQ(window.closes, 0);
    window.close();  // the frame still closes it
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closes, 1);
}

TEST(WorkingWindow, EnterInAnEditBoxPressesOnlyTheNamedDefaultButton)
{
    struct Case {
        const char* name;
        bool nameDefault;
        bool defaultEnabled;
        int okClicks;
    };
    // With OK disabled, Enter must press nothing at all: okClicks stays 0, and firstClicks is 0 in
    // all three cases, so the key does not fall through to the other button.
    const Case cases[] = {
        {"no default button", false, true, 0},
        {"the OK button named default", true, true, 1},
        {"the default button disabled", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingWindow window;
        if (c.nameDefault)
            window.setDefaultButton(window.ok);
        window.ok->setEnabled(c.defaultEnabled);
        showAndFocusEdit(window);
        // Qt turns autoDefault on for push buttons inside a dialog and would let Enter press one
        // of them; the window has to have switched that off by the time it is shown.
        EXPECT_FALSE(window.first->isDefault());
        EXPECT_FALSE(window.first->autoDefault());
        QTest::keyClick(window.edit, Qt::Key_Return);
        EXPECT_EQ(window.firstClicks, 0);
        EXPECT_EQ(window.okClicks, c.okClicks);
        window.close();
    }
}

TEST(WorkingWindow, EachShowingAndClosingRunsItsHandlerOnce)
{
    CountingWindow window;
    // The same object is shown twice, so a handler tied to the first showing alone, or run twice
    // for one done(), breaks the equality: after round 2 both counters must be 2.
    for (int i = 1; i <= 2; ++i) {
        window.show();
        QCoreApplication::processEvents();
        window.done(QDialog::Accepted);
        EXPECT_EQ(window.shows, i);
        EXPECT_EQ(window.closes, i);
    }
}
