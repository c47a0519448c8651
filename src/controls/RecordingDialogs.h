#pragma once

#include "Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

namespace controls {

// The dialogs of tests: records every call in order and answers from scripted queues.
// Questions answer No and password prompts cancel once their queue is empty.
class RecordingDialogs : public Dialogs {
public:
    struct Event {
        enum Kind { Message, Question, Password, Beep, Modal, ServerWait } kind;
        QString title;   // Message: the application's title; Modal: the window's title;
                         // ServerWait: the server's location
        QString text;    // Message, Question: the text; Password: the label
        QString answer;  // Question: "Yes" or "No"; Password: the password, null for cancel;
                         // ServerWait: «Отмена» when given up, empty when the call ended by itself
        QString details{};  // Message: what the box shows behind its details button

        bool operator==(const Event&) const = default;
    };

    void showMessage(const QString& text) override;
    void showMessage(const QString& text, const QString& details) override;
    bool askYesNo(const QString& title, const QString& text) override;
    void beep() override;
    // Records the title, shows the window (its show handling runs), runs the modal script,
    // closes the window if it is still visible and returns its result.
    int showModal(QDialog& window) override;
    std::optional<QString> askPassword(const QString& caption, const QString& label) override;
    // Records «Ожидание сервера…»; gives up at the first asking when so scripted.
    void serverWaitBegan(const QString& location) override;
    bool serverWaitCancelled() override;
    void serverWaitEnded() override;

    // --- Scripting ----------------------------------------------------------------------
    void scriptAnswer(bool yes) { answers_.push_back(yes); }
    void scriptPassword(std::optional<QString> password) { passwords_.push_back(std::move(password)); }
    // Runs while a window is shown modally: the test drives the window there.
    void setModalScript(std::function<void(QDialog&)> script) { modalScript_ = std::move(script); }
    // Whether the next server waits are given up («Отмена») as soon as they show.
    void scriptServerWaitCancel(bool cancel) { cancelServerWaits_ = cancel; }
    // Whether a server wait is showing now.
    bool serverWaitShowing() const { return serverWaitShowing_; }

    // --- What happened ------------------------------------------------------------------
    const std::vector<Event>& events() const { return events_; }
    QStringList messages() const;  // texts of the Message events
    // Forgets the events (scripted answers stay queued).
    void clear() { events_.clear(); }
    // The sequence, one line per event, for test failure output.
    QString describe() const;

private:
    std::vector<Event> events_;
    std::deque<bool> answers_;
    std::deque<std::optional<QString>> passwords_;
    std::function<void(QDialog&)> modalScript_;
    bool cancelServerWaits_ = false;
    bool serverWaitShowing_ = false;
};

QString describeEvent(const RecordingDialogs::Event& event);
// Lets test frameworks print events in failure output.
void PrintTo(const RecordingDialogs::Event& event, std::ostream* out);

}  // namespace controls
