#pragma once

#include <QString>
#include <optional>

namespace engine {

// Asks the user for a protected table's password. The engine calls it when the session
// holds no password that opens the table; the dialogs service of the program implements it.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    // nullopt when the user cancels.
    virtual std::optional<QString> askPassword(const QString& caption, const QString& label) = 0;
};

}  // namespace engine
