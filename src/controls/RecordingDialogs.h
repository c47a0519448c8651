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
        enum Kind { Message, Question, Password, Beep, Modal } kind;
        QString title;   // Message: the application's title; Modal: the window's title
        QString text;    // Message, Question: the text; Password: the label
        QString answer;  // Question: "Yes" or "No"; Password: the password, null for cancel

        bool operator==(const Event&) const = default;
    };

    void showMessage(const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    void beep() override;
    // Records the title, shows the window (its show handling runs), runs the modal script,
    // closes the window if it is still visible and returns its result.
    int showModal(QDialog& window) override;
    std::optional<QString> askPassword(const QString& caption, const QString& label) override;

    // --- Scripting ----------------------------------------------------------------------
    void scriptAnswer(bool yes) { answers_.push_back(yes); }
    void scriptPassword(std::optional<QString> password) { passwords_.push_back(std::move(password)); }
    // Runs while a window is shown modally: the test drives the window there.
    void setModalScript(std::function<void(QDialog&)> script) { modalScript_ = std::move(script); }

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
};

QString describeEvent(const RecordingDialogs::Event& event);
// Lets test frameworks print events in failure output.
void PrintTo(const RecordingDialogs::Event& event, std::ostream* out);

}  // namespace controls
