#pragma once

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "engine/dataset/PasswordPrompt.h"

// Hands the engine's password requests to whatever dialogs service the application uses
// at the moment of the request (tests replace it after the data module exists).
class ApplicationPasswordPrompt : public engine::PasswordPrompt {
public:
    std::optional<QString> askPassword(const QString& caption, const QString& label) override
    {
        return controls::Application::instance().dialogs().askPassword(caption, label);
    }
};
