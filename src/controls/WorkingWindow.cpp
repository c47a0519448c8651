#include "WorkingWindow.h"

#include "Application.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace controls {

WorkingWindow::WorkingWindow(QWidget* parent) : QDialog(parent) {}

void WorkingWindow::setDefaultButton(QPushButton* button)
{
    if (defaultButton_)
        defaultButton_->setDefault(false);
    defaultButton_ = button;
    disarmOtherButtons();
}

// QDialog makes every push button an auto-default one and, when shown, the first of them
// the default button; only the named default button may be one here.
void WorkingWindow::disarmOtherButtons()
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const bool isDefault = button == defaultButton_;
        button->setAutoDefault(isDefault);
        button->setDefault(isDefault);
    }
}

void WorkingWindow::setVisible(bool visible)
{
    if (visible)
        disarmOtherButtons();  // also buttons added after setDefaultButton()
    QDialog::setVisible(visible);
}

void WorkingWindow::setOuterSize(const QSize& size)
{
    outerSize_ = size;
    outerSizeFitted_ = false;
    resize(size);
}

void WorkingWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous() || open_)
        return;  // shown again after being minimised: not a new showing
    open_ = true;
    if (!centred_) {
        centred_ = true;
        centre();
    }
    if (outerSize_.isValid() && !outerSizeFitted_ && windowHandle())
        windowHandle()->installEventFilter(this);
    Application::instance().run([this] { formShow(); });
}

void WorkingWindow::centre()
{
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
}

bool WorkingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        fitOuterSize();
    }
    return QDialog::eventFilter(watched, event);
}

void WorkingWindow::fitOuterSize()
{
    outerSizeFitted_ = true;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;  // no frame (no window manager): the inside is the whole window
    resize(outerSize_.shrunkBy(frame));
    centre();
}

void WorkingWindow::done(int result)
{
    if (open_) {
        open_ = false;
        Application::instance().run([this] { formClose(); });
    }
    QDialog::done(result);
}

void WorkingWindow::keyPressEvent(QKeyEvent* event)
{
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (event->modifiers() == Qt::NoModifier) {
            event->accept();  // the focused control had its chance; the window stays
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) {
            if (defaultButton_ && defaultButton_->isEnabled() && defaultButton_->isVisible())
                defaultButton_->click();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace controls
