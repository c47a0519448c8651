#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// Real input through the X server (XTEST) by xdotool, with the program's event loop running
// meanwhile, so the program sees exactly what a user's keyboard and mouse would send.
namespace xdo {

// Runs xdotool, at most 10 seconds; false (with xdotool's complaint in `error`) when it failed.
inline bool tryRun(const QStringList& arguments, QString* error = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    const bool finished =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    if (error)
        *error = finished ? QString::fromLocal8Bit(process.readAllStandardError()) : QStringLiteral("timed out");
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline void run(const QStringList& arguments)
{
    QString error;
    EXPECT_TRUE(tryRun(arguments, &error))
        << "xdotool " << arguments.join(' ').toStdString() << ": " << error.toStdString();
}

inline void key(const char* keys)
{
    run({QStringLiteral("key"), QString::fromLatin1(keys)});
}

inline void type(const QString& text)
{
    run({QStringLiteral("type"), text});
}

inline void click(QWidget* widget, QPoint pos)
{
    const QPoint global = widget->mapToGlobal(pos);
    run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
         QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Makes `window` the active window through the window manager, retrying while the window
// manager is still starting.
inline bool activate(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window, 10000))
        return false;
    return QTest::qWaitFor(
        [&] {
            return tryRun({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                           QString::number(window->window()->winId())}) &&
                   QTest::qWaitForWindowActive(window, 2000);
        },
        15000);
}

}  // namespace xdo
