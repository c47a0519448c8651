#include "QtDialogs.h"

#include "Application.h"
#include "ServerWaitDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>

namespace controls {

namespace {

// A box sizes itself to its text only, and the window manager elides a title that does not
// fit its frame ("Л... к" for a short message). Keep the box wide enough for the title in a
// bold face plus the frame's icon and three buttons, within the screen.
void makeRoomForTitle(QMessageBox& box)
{
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int frameButtons = 6 * metrics.height();
    int width = metrics.horizontalAdvance(box.windowTitle()) + frameButtons;
    if (const QScreen* screen = box.screen())
        width = qMin(width, screen->availableGeometry().width() * 9 / 10);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

}  // namespace

QtDialogs::QtDialogs() = default;
QtDialogs::~QtDialogs() = default;

void QtDialogs::showMessage(const QString& text)
{
    showMessage(text, QString());
}

void QtDialogs::showMessage(const QString& text, const QString& details)
{
    QMessageBox box(QMessageBox::NoIcon, Application::instance().title(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    if (!details.isEmpty())
        box.setDetailedText(details);
    makeRoomForTitle(box);
    box.exec();
}

bool QtDialogs::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    makeRoomForTitle(box);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::beep()
{
    QApplication::beep();
}

int QtDialogs::showModal(QDialog& window)
{
    return window.exec();
}

std::optional<QString> QtDialogs::askPassword(const QString& caption, const QString& label)
{
    bool ok = false;
    const QString password =
        QInputDialog::getText(QApplication::activeWindow(), caption, label, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return password;
}

void QtDialogs::serverWaitBegan(const QString&)
{
    if (waits_++ > 0)
        return;
    waitDialog_ = std::make_unique<ServerWaitDialog>(QApplication::activeWindow());
    waitDialog_->show();
}

bool QtDialogs::serverWaitCancelled()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return waitDialog_ && waitDialog_->cancelled();
}

void QtDialogs::serverWaitEnded()
{
    if (--waits_ == 0)
        waitDialog_.reset();
}

}  // namespace controls
