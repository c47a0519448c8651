#include "controls/Application.h"
#include "controls/QtDialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct BoxCase {
    const char* name;
    bool question;
    QString title;  // a question's title; a message is titled with the application's title
    QString text;
};

// Shows the box and returns its width and whether its text label fits it.
struct ShownBox {
    int width = 0;
    QString title;
    bool textWhole = false;
};

ShownBox show(const BoxCase& c)
{
    ShownBox shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown.width = box->width();
        shown.title = box->windowTitle();
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == c.text)
                shown.textWhole = label->width() >= label->sizeHint().width() || label->wordWrap();
        box->done(QMessageBox::No);
    });
    poll.start(10);
    controls::QtDialogs dialogs;
    if (c.question)
        dialogs.askYesNo(c.title, c.text);
    else
        dialogs.showMessage(c.text);
    return shown;
}

}  // namespace

// A window frame shows the title beside an icon and three buttons: the box leaves room for
// them, so the title is not elided for a short message, and the text stays whole.
TEST(MessageBoxWidthTest, TitleAndTextFitTheBox)
{
    controls::Application::instance().setTitle(QStringLiteral("Лорвак"));
    const BoxCase cases[] = {
        {"short message", false, {}, QStringLiteral("Таблица существует")},
        {"one character", false, {}, QStringLiteral("1")},
        {"long title", true, QStringLiteral("Удалить или нет лекарство из обоих списков?"), QStringLiteral("Да?")},
        {"long question", true, QStringLiteral("Это лекарство можно добавить в список лекарств склада"),
         QStringLiteral("Лекарство с таким индексом: 5 нет в списке на складе! Добавить ?")},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownBox shown = show(c);
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const QFontMetrics metrics(titleFont);
        const int frameButtons = 4 * metrics.height();
        EXPECT_EQ(shown.title, c.question ? c.title : QStringLiteral("Лорвак"));
        EXPECT_GE(shown.width, metrics.horizontalAdvance(shown.title) + frameButtons);
        EXPECT_TRUE(shown.textWhole);
    }
}
