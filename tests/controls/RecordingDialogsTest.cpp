#include "controls/Application.h"
#include "controls/RecordingDialogs.h"

#include <QDialog>
#include <gtest/gtest.h>

using controls::RecordingDialogs;
using Event = RecordingDialogs::Event;

namespace {

// Counts show events, since showModal() has already hidden the window by the time it returns and
// isVisible() alone could not tell that it was ever shown.
class CountingDialog : public QDialog {
public:
    int shown = 0;

protected:
    void showEvent(QShowEvent* e) override
    {
        ++shown;
        QDialog::showEvent(e);
    }
};

}  // namespace

TEST(RecordingDialogsTest, AnswersFromTheScriptThenNoAndCancel)
{
    RecordingDialogs dialogs;
    dialogs.scriptAnswer(true);
    dialogs.scriptAnswer(false);
    dialogs.scriptPassword(QStringLiteral("qwerty"));

    EXPECT_TRUE(dialogs.askYesNo("T", "first?"));
    dialogs.beep();
    EXPECT_FALSE(dialogs.askYesNo("T", "second?"));
    // Both scripted answers are used up, so this falls back to no instead of waiting or failing.
    EXPECT_FALSE(dialogs.askYesNo("T", "unscripted?"));
    EXPECT_EQ(dialogs.askPassword("Enter password", "Password:"), std::optional<QString>("qwerty"));
    EXPECT_EQ(dialogs.askPassword("Enter password", "Password:"), std::nullopt);
    dialogs.showMessage("done");

    // One list for all kinds of calls, in the order they were made: the beep sits between the two
    // questions.
    const std::vector<Event> expected = {
        {Event::Question, "T", "first?", "Yes"},
        {Event::Beep, {}, {}, {}},
        {Event::Question, "T", "second?", "No"},
        {Event::Question, "T", "unscripted?", "No"},
        {Event::Password, "Enter password", "Password:", "qwerty"},
        {Event::Password, "Enter password", "Password:", {}},
        {Event::Message, controls::Application::instance().title(), "done", {}},
    };
    EXPECT_EQ(dialogs.events(), expected) << dialogs.describe().toStdString();
    EXPECT_EQ(dialogs.messages(), QStringList{"done"});
    // Event 5 is the second password request, which had no script. A null answer marks the cancel;
    // comparing with an empty string would not tell the two apart.
    EXPECT_TRUE(dialogs.events()[5].answer.isNull());  // a cancel, not an empty password
    EXPECT_TRUE(dialogs.describe().contains("-> cancel"));

    dialogs.clear();
    EXPECT_TRUE(dialogs.events().empty());
}

TEST(RecordingDialogsTest, ModalShowingShowsRunsTheScriptAndClosesTheWindow)
{
    struct Case {
        const char* name;
        std::function<void(QDialog&)> script;
        int result;
    };
    // The first script is an empty function, so showModal() must cope with having nothing to call.
    // A window that isn't accepted ends as Rejected, even if its script leaves it open.
    const Case cases[] = {
        {"no script", {}, QDialog::Rejected},
        {"script accepts", [](QDialog& w) { w.accept(); }, QDialog::Accepted},
        {"script leaves it open", [](QDialog& w) { EXPECT_TRUE(w.isVisible()); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDialogs dialogs;
        CountingDialog window;
        window.setWindowTitle(QStringLiteral("  Клиенты"));
        dialogs.setModalScript(c.script);
        EXPECT_EQ(dialogs.showModal(window), c.result);
        EXPECT_EQ(window.shown, 1);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(dialogs.events(), (std::vector<Event>{{Event::Modal, "  Клиенты", {}, {}}}));
    }
}
