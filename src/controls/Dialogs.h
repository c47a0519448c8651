#pragma once

#include "engine/dataset/PasswordPrompt.h"
#include "engine/dataset/ServerWait.h"

#include <QString>

class QDialog;

namespace controls {

// Everything that talks to the user in a modal way: message box, question box, password
// prompt, beep, modal showing of windows and the modal of a server call that takes long
// (Application installs the current dialogs as the engine's ServerWait). The program uses QtDialogs; tests swap in
// RecordingDialogs through Application::setDialogs.
class Dialogs : public engine::PasswordPrompt, public engine::ServerWait {
public:
    // A modal box with the text and an OK button, titled with the application's title.
    virtual void showMessage(const QString& text) = 0;
    // The same with `details` (the engine's own English text) behind the box's details button.
    virtual void showMessage(const QString& text, const QString& details) = 0;
    // A modal box with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    // The system's default sound.
    virtual void beep() = 0;
    // Shows the window modally until it closes; returns its result (QDialog::Accepted...).
    virtual int showModal(QDialog& window) = 0;
};

}  // namespace controls
