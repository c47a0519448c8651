/*
 * Builds the waiting window and remembers that the user gave up, for the waiting code to poll.
 */
#include "ServerWaitDialog.h"

#include "Application.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace controls {

ServerWaitDialog::ServerWaitDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Application::instance().title());
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Ожидание сервера…"), this));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &ServerWaitDialog::reject);
    layout->addWidget(buttons);
}

// Does not call QDialog's version, which would hide the window: it only sets the flag, and the
// window stays up until its owner removes it.
void ServerWaitDialog::reject()
{
    cancelled_ = true;
}

}  // namespace controls
