#include "MenuBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace controls {

namespace {

// The application's style, with the menu bar's own keyboard handling switched on (Qt then
// enters the bar on a lone Alt and lets arrows, Enter and Esc work in it) and the item the
// keyboard is on drawn highlighted: some styles, Fusion among them, highlight a bar's item only
// while its menu is open, so a user who pressed Alt saw nothing happen.
class KeyboardMenuBarStyle : public QProxyStyle {
public:
    KeyboardMenuBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The bar has the focus only while the keyboard is in it (a mouse never gives it).
        const bool keyboardItem = element == CE_MenuBarItem && widget && widget->hasFocus() &&
                                  (option->state & State_Selected) && !(option->state & State_Sunken);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (keyboardItem && item) {
            QStyleOptionMenuItem highlighted(*item);
            highlighted.state |= State_Sunken;  // drawn as an item whose menu is open
            QProxyStyle::drawControl(element, &highlighted, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QAction* firstVisibleItem(const QMenuBar* bar)
{
    for (QAction* action : bar->actions()) {
        if (action->isVisible() && !action->isSeparator())
            return action;
    }
    return nullptr;
}

// Qt has no public call that puts a menu bar in its keyboard mode; the bar enters it when the
// key events of a lone Alt reach its window, so F10 hands it exactly those. A key event of
// Alt itself reports Alt among its modifiers only when made without it.
void enterKeyboardMode(QMenuBar* bar)
{
    QWidget* window = bar->window();
    QKeyEvent altDown(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &altDown);
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &altUp);
}

void openFromKeyboard(QMenuBar* bar)
{
    QAction* first = firstVisibleItem(bar);
    if (!first || !bar->isVisible())
        return;
    if (bar->activeAction() == nullptr)
        enterKeyboardMode(bar);
    if (first->menu() && first->isEnabled())
        bar->setActiveAction(first);
}

}  // namespace

void enableMenuBarKeys(QMenuBar* bar)
{
    auto* style = new KeyboardMenuBarStyle;
    style->setParent(bar);
    bar->setStyle(style);
    QWidget* window = bar->window();
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, bar, [bar] { openFromKeyboard(bar); });
}

}  // namespace controls
