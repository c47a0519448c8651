#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace bench {

// Prints "shown" and quits once the window is exposed on the screen (offscreen or X),
// so the benchmark times the start-up up to a visible main window. Gives up after 10 s.
inline void reportWhenShown(QWidget& window)
{
    auto* poll = new QTimer(&window);
    poll->setInterval(0);
    const int deadline = 10000;
    auto* giveUp = new QTimer(&window);
    giveUp->setSingleShot(true);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
        const QWindow* handle = window.windowHandle();
        if (!handle || !handle->isExposed())
            return;
        poll->stop();
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    QObject::connect(giveUp, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    poll->start();
    giveUp->start(deadline);
}

}  // namespace bench
