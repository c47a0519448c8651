#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Keys and clicks as the window system delivers them: to a top-level window, which hands them
// to its focused widget (or to the open popup) after a shortcut-override round. Sending a key
// straight to a child widget skips the routing that the real platform goes through.
namespace input {

inline QWindow* keyboardWindow(QWidget* window)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    return window->window()->windowHandle();
}

inline void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyboardWindow(window), key, modifiers);
}

inline void type(QWidget* window, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(keyboardWindow(window), *c);
}

// A click at `pos` of `widget`, delivered to the widget's top-level window.
inline void click(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), button, Qt::NoModifier, widget->mapTo(top, pos));
}

}  // namespace input
