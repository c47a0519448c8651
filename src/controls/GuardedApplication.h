#pragma once

#include <QApplication>

namespace controls {

// The program's QApplication: an exception escaping any event handler gets the default
// error report here instead of crossing Qt's event loop.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace controls
