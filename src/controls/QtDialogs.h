#pragma once

#include "Dialogs.h"

#include <memory>

namespace controls {

class ServerWaitDialog;

// The real dialogs: QMessageBox, QInputDialog, QApplication::beep, QDialog::exec and
// ServerWaitDialog.
class QtDialogs : public Dialogs {
public:
    QtDialogs();
    ~QtDialogs() override;
    void showMessage(const QString& text) override;
    void showMessage(const QString& text, const QString& details) override;
    bool askYesNo(const QString& title, const QString& text) override;
    void beep() override;
    int showModal(QDialog& window) override;
    std::optional<QString> askPassword(const QString& caption, const QString& label) override;
    void serverWaitBegan(const QString& location) override;
    // Lets the events through for a moment: paints, and the modal's own button.
    bool serverWaitCancelled() override;
    void serverWaitEnded() override;

private:
    std::unique_ptr<ServerWaitDialog> waitDialog_;
    int waits_ = 0;  // a wait let through may start another: one modal for both
};

}  // namespace controls
