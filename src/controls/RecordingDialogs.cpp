/*
 * Stands in for real dialogs by appending an event for each one shown and answering at once,
 * without waiting for a user. Questions and passwords take their answers from the front of queues
 * filled beforehand, while a modal window is driven by a script. The events stay in call order,
 * and messages and describe read them back.
 */
#include "RecordingDialogs.h"

#include "Application.h"

#include <QDialog>
#include <ostream>

namespace controls {

void RecordingDialogs::showMessage(const QString& text)
{
    events_.push_back({Event::Message, Application::instance().title(), text, {}});
}

void RecordingDialogs::showMessage(const QString& text, const QString& details)
{
    // Empty details give an event equal to that of the overload without details.
    events_.push_back({Event::Message, Application::instance().title(), text, {}, details});
}

bool RecordingDialogs::askYesNo(const QString& title, const QString& text)
{
    bool yes = false;
    if (!answers_.empty()) {
        yes = answers_.front();
        answers_.pop_front();
    }
    events_.push_back({Event::Question, title, text, yes ? QStringLiteral("Yes") : QStringLiteral("No")});
    return yes;
}

void RecordingDialogs::beep()
{
    events_.push_back({Event::Beep, {}, {}, {}});
}

int RecordingDialogs::showModal(QDialog& window)
{
    // Recorded before the script runs, so events of dialogs opened inside it follow this one.
    events_.push_back({Event::Modal, window.windowTitle(), {}, {}});
    // Shown without exec, so no event loop starts here and the call returns once the script does.
    window.show();
    if (modalScript_) {
        // A copy: the script may set another script for a nested window.
        const auto script = modalScript_;
        // A nested showModal runs whatever modalScript_ holds by then, so a script that sets no
        // other is entered again for the inner window.
        script(window);
    }
    // A window the script accepted or rejected is already hidden and keeps its result; closing a
    // visible QDialog rejects it by default.
    if (window.isVisible())
        window.close();
    return window.result();
}

std::optional<QString> RecordingDialogs::askPassword(const QString& caption, const QString& label)
{
    std::optional<QString> password;
    if (!passwords_.empty()) {
        password = passwords_.front();
        passwords_.pop_front();
    }
    // Cancelling is stored as a null string, which describeEvent tells from an empty password:
    // null prints cancel, empty but not null prints a pair of quotes.
    events_.push_back({Event::Password, caption, label, password.value_or(QString())});
    return password;
}

void RecordingDialogs::serverWaitBegan(const QString& location)
{
    serverWaitShowing_ = true;
    events_.push_back({Event::ServerWait, location, QStringLiteral("Ожидание сервера…"), {}});
}

bool RecordingDialogs::serverWaitCancelled()
{
    if (!cancelServerWaits_)
        return false;
    // Other events may have been recorded since the wait began, so the search runs backwards and
    // marks the latest wait only.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        if (it->kind == Event::ServerWait) {
            it->answer = QStringLiteral("Отмена");
            break;
        }
    }
    return true;
}

void RecordingDialogs::serverWaitEnded()
{
    serverWaitShowing_ = false;
}

QStringList RecordingDialogs::messages() const
{
    QStringList texts;
    for (const Event& e : events_)
        if (e.kind == Event::Message)
            texts << e.text;
    return texts;
}

QString RecordingDialogs::describe() const
{
    QString text = QStringLiteral("%1 dialog events:\n").arg(events_.size());
    for (const Event& e : events_)
        text += QStringLiteral("  ") + describeEvent(e) + QLatin1Char('\n');
    return text;
}

QString describeEvent(const RecordingDialogs::Event& e)
{
    const auto quoted = [](const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); };
    switch (e.kind) {
    case RecordingDialogs::Event::Message:
        return QStringLiteral("Message ") + quoted(e.title) + QLatin1Char(' ') + quoted(e.text) +
               (e.details.isEmpty() ? QString() : QStringLiteral(" details ") + quoted(e.details));
    case RecordingDialogs::Event::Question:
        return QStringLiteral("Question ") + quoted(e.title) + QLatin1Char(' ') + quoted(e.text) +
               QStringLiteral(" -> ") + e.answer;
    case RecordingDialogs::Event::Password:
        return QStringLiteral("Password ") + quoted(e.title) + QLatin1Char(' ') + quoted(e.text) +
               QStringLiteral(" -> ") + (e.answer.isNull() ? QStringLiteral("cancel") : quoted(e.answer));
    case RecordingDialogs::Event::Beep:
        return QStringLiteral("Beep");
    case RecordingDialogs::Event::Modal:
        return QStringLiteral("Modal ") + quoted(e.title);
    case RecordingDialogs::Event::ServerWait:
        return QStringLiteral("ServerWait ") + quoted(e.title) + QLatin1Char(' ') + quoted(e.text) +
               (e.answer.isEmpty() ? QString() : QStringLiteral(" -> ") + e.answer);
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new kind lacks a case.
    return QStringLiteral("?");
}

void PrintTo(const RecordingDialogs::Event& event, std::ostream* out)
{
    *out << describeEvent(event).toStdString();
}

}  // namespace controls
