#include "QtDialogs.h"

#include "Application.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace controls {

void QtDialogs::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, Application::instance().title(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool QtDialogs::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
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

}  // namespace controls
