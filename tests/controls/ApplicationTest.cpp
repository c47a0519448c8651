/*
 * Checks what becomes of an exception thrown by a user interface handler, whether it runs through
 * Application::run, a connected button or action, or the delivery of an event. One list of cases
 * pairs each handler with the dialogs it should cause, and two of the tests go through that same
 * list, so both routes must report alike. The fixture swaps in a recorder for the real dialogs and
 * sets a known title, and the tests compare the recorded events. The recorder is emptied before
 * each case, so one case's dialogs don't count for the next.
 */
#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "engine/dataset/EngineError.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using controls::Application;
using Event = controls::RecordingDialogs::Event;

namespace {

// Application is one shared instance that outlives each test, so the fixture saves the dialogs and
// title it finds and puts both back afterwards.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = &app().dialogs();
        app().setDialogs(&dialogs);
        savedTitle_ = app().title();
        app().setTitle(QStringLiteral("Аптека"));
    }
    void TearDown() override
    {
        app().setTitle(savedTitle_);
        // The application holds a pointer to the dialogs member, which dies with the fixture, so
        // the former dialogs must be back before then.
        app().setDialogs(previous_);
    }
    static Application& app() { return Application::instance(); }

    controls::RecordingDialogs dialogs;

private:
    controls::Dialogs* previous_ = nullptr;
    QString savedTitle_;
};

// A widget whose event handler throws, as a handler of a window might.
class ThrowingWidget : public QWidget {
public:
    std::function<void()> thrower;
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            // Counted before the throw, since nothing after thrower() runs when it throws.
            ++handled;
            thrower();
        }
        return QWidget::event(e);
    }
};

struct ThrowCase {
    const char* name;
    std::function<void()> handler;
    // The expected result of run(): true only where the handler returns without throwing.
    bool finished;
    // Expected dialogs in order, empty where nothing may be shown. The fourth value of an event is
    // the answer, blank for a message, and the fifth is the details text.
    std::vector<Event> events;
};

std::vector<ThrowCase> throwCases()
{
    using Kind = engine::EngineError::Kind;
    // Must match the title that SetUp() gives the application, as it is compared with the recorded
    // one.
    const QString title = QStringLiteral("Аптека");
    // The closing advice shared by the server failures. Their events carry the Russian account as
    // text and the engine's wording as details, while other errors have their own wording as the
    // text and no details.
    const QString kWhatToDo =
        QStringLiteral("Попробуйте ещё раз. Если это повторяется, проверьте сеть или обратитесь к администратору сервера.");
    return {
        {"nothing thrown", [] {}, true, {}},
        {"silent abort", [] { throw engine::Abort(); }, false, {}},
        {"engine error",
         [] { throw engine::EngineError(QStringLiteral("tabUsers: Dataset not in edit or insert mode")); },
         false,
         {{Event::Message, title, "tabUsers: Dataset not in edit or insert mode", {}}}},
        {"standard exception in UTF-8", [] { throw std::runtime_error("Ошибка записи"); }, false,
         {{Event::Message, title, "Ошибка записи", {}}}},
        {"something that is no exception", [] { throw 42; }, false,
         {{Event::Message, title, "Неизвестная ошибка", {}}}},
        // A server that failed the call: a Russian account, the engine's text as the details.
        {"a server past its deadline",
         [] { throw engine::EngineError(Kind::ServerTimeout, QStringLiteral("The database server s did not answer within 2 s")); },
         false,
         {{Event::Message, title, "Сервер базы данных не ответил вовремя, и действие прервано.\n\n" + kWhatToDo, {},
           "The database server s did not answer within 2 s"}}},
        {"a lost connection not made again",
         [] { throw engine::EngineError(Kind::ConnectionLost, QStringLiteral("The connection was lost, and a new one cannot be made")); },
         false,
         {{Event::Message, title, "Связь с сервером базы данных прервалась, и действие не выполнено.\n\n" + kWhatToDo, {},
           "The connection was lost, and a new one cannot be made"}}},
        {"a server not reached",
         [] { throw engine::EngineError(Kind::ServerUnreachable, QStringLiteral("Alias 'apteka': Cannot connect")); },
         false,
         {{Event::Message, title, "Не удаётся соединиться с сервером базы данных.\n\n" + kWhatToDo, {},
           "Alias 'apteka': Cannot connect"}}},
        {"a save whose fate is not known",
         [] { throw engine::EngineError(Kind::SaveUnknown, QStringLiteral("whether the change was saved is not known")); },
         false,
         {{Event::Message, title,
           "Связь с сервером базы данных прервалась во время сохранения, и неизвестно, сохранено ли изменение.\n\n"
           "Прежде чем вводить его снова, проверьте, нет ли его уже в таблице. " + kWhatToDo, {},
           "whether the change was saved is not known"}}},
        {"a given up wait",
         [] { throw engine::EngineError(Kind::ServerCallCancelled, QStringLiteral("cancelled by the user")); },
         false,
         {{Event::Message, title, "Ожидание сервера базы данных отменено, и действие прервано.\n\n" + kWhatToDo, {},
           "cancelled by the user"}}},
        // Any other kind keeps the engine's text.
        {"a locked record", [] { throw engine::EngineError(Kind::RecordLocked, QStringLiteral("Record is locked by another user: x")); },
         false,
         {{Event::Message, title, "Record is locked by another user: x", {}}}},
    };
}

}  // namespace

TEST_F(ApplicationTest, RunShowsEveryErrorButTheSilentAbortAndGoesOn)
{
    for (const ThrowCase& c : throwCases()) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        EXPECT_EQ(app().run(c.handler), c.finished);
        EXPECT_EQ(dialogs.events(), c.events) << dialogs.describe().toStdString();
        // The program goes on: the next handler runs as usual.
        bool ran = false;
        // A plain handler after each failure shows that the earlier exception left nothing behind
        // that stops or fails the next run.
        EXPECT_TRUE(app().run([&] { ran = true; }));
        EXPECT_TRUE(ran);
    }
}

TEST_F(ApplicationTest, ConnectedButtonsAndActionsRunTheirHandlersGuarded)
{
    QPushButton button;
    int clicks = 0;
    Application::onClicked(&button, [&] {
        ++clicks;
        throw engine::EngineError(QStringLiteral("Key violation"));
    });
    QAction action;
    Application::onTriggered(&action, [] { throw engine::Abort(); });

    // The first throw must not break the connection: two clicks, one by mouse event and one by
    // call, have to give clicks == 2 and two messages. The action's Abort adds no third.
    QTest::mouseClick(&button, Qt::LeftButton);
    button.click();
    action.trigger();

    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialogs.messages(), (QStringList{"Key violation", "Key violation"}));
}

TEST_F(ApplicationTest, ExceptionsEscapingEventHandlersAreReportedByTheApplicationObject)
{
    ThrowingWidget widget;
    for (const ThrowCase& c : throwCases()) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        widget.thrower = c.handler;
        QEvent event(QEvent::User);
        // sendEvent() passes through the application object's notify(), which is where the
        // exception has to be caught. Control then returns here normally and the loop goes on.
        QCoreApplication::sendEvent(&widget, &event);
        EXPECT_EQ(dialogs.events(), c.events) << dialogs.describe().toStdString();
    }
    // Each case must have reached the handler exactly once, including those that show no dialog
    // and would otherwise pass unnoticed.
    EXPECT_EQ(widget.handled, int(throwCases().size()));
}
