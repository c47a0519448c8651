#pragma once

#include <QDialog>

namespace controls {

// The small modal of a server call that takes long: «Ожидание сервера…» and «Отмена». Shown
// application-modal, so that while the call's wait lets events through, the windows repaint
// but take no input; «Отмена» (or Esc, or closing it) gives the call up.
class ServerWaitDialog : public QDialog {
public:
    explicit ServerWaitDialog(QWidget* parent);
    bool cancelled() const { return cancelled_; }

private:
    void reject() override;
    bool cancelled_ = false;
};

}  // namespace controls
