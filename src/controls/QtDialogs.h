#pragma once

#include "Dialogs.h"

namespace controls {

// The real dialogs: QMessageBox, QInputDialog, QApplication::beep and QDialog::exec.
class QtDialogs : public Dialogs {
public:
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    void beep() override;
    int showModal(QDialog& window) override;
    std::optional<QString> askPassword(const QString& caption, const QString& label) override;
};

}  // namespace controls
