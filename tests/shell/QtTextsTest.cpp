/*
 * Checks that the texts Qt supplies itself, on standard buttons and in the edit menu, appear in
 * Russian once the translation is installed. Modal dialogs block the test while they are open, so
 * a timer inspects and closes them from within their own event loop. The edit menu needs no such
 * help and is read without being shown.
 */
#include "controls/QtDialogs.h"
#include "controls/QtTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString caption(const QAbstractButton* button)
{
    // A missing button yields a text that fails the comparison readably, instead of a null pointer
    // being dereferenced.
    return button ? button->text().remove(QLatin1Char('&')) : QStringLiteral("(no button)");
}

// Runs `inspect` on the modal dialog that `show` opens, once it is up; `inspect` closes it.
template <typename Dialog>
void whileShown(const std::function<void()>& show, const std::function<void(Dialog&)>& inspect)
{
    // Keeps later ticks from inspecting the dialog again, and stays false if no dialog of the
    // expected type came up.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()); dialog && !seen) {
            seen = true;
            inspect(*dialog);
        }
    });
    poll.start(10);
    // Returns only after `inspect` has closed the dialog, so an `inspect` that leaves it open
    // would hang the test.
    show();
    EXPECT_TRUE(seen);
}

}  // namespace

// Qt's own texts follow the Russian interface, also for a user whose locale is English.
TEST(QtTextsTest, StandardButtonsAndEditMenusAreRussian)
{
    // Set before the translation is installed, so that Russian texts cannot come from the
    // machine's own locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto translation = controls::installRussianQtTranslation();
    if (!translation)
        GTEST_SKIP() << "Qt's Russian translations are not installed";
    controls::QtDialogs dialogs;

    whileShown<QMessageBox>([&] { EXPECT_FALSE(dialogs.askYesNo("Вопрос", "Удалить запись?")); },
                            [](QMessageBox& box) {
                                EXPECT_EQ(caption(box.button(QMessageBox::Yes)), "Да");
                                EXPECT_EQ(caption(box.button(QMessageBox::No)), "Нет");
                                box.button(QMessageBox::No)->click();
                            });

    whileShown<QDialog>([&] { EXPECT_FALSE(dialogs.askPassword("Пароль", "Пароль:").has_value()); },
                        [](QDialog& dialog) {
                            auto* buttons = dialog.findChild<QDialogButtonBox*>();
                            ASSERT_NE(buttons, nullptr);
                            // Qt's Russian keeps "OK" for the OK button.
                            EXPECT_EQ(caption(buttons->button(QDialogButtonBox::Cancel)), "Отмена");
                            // Rejecting the dialog is what makes askPassword return no value.
                            dialog.reject();
                        });

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList captions;
    // Strips the accelerator mark and the shortcut after the tab, so that "&Вырезать\tCtrl+X" is
    // compared as "Вырезать".
    for (const QAction* action : menu->actions())
        captions << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(captions.contains("Вырезать")) << captions.join(", ").toStdString();
    EXPECT_TRUE(captions.contains("Вставить")) << captions.join(", ").toStdString();
    QLocale::setDefault(QLocale::system());
}
